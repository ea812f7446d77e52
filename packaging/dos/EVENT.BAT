@ECHO OFF
REM Zephrandolin after each call. From the board's event batch file, with
REM the directory of ZEPHR.EXE and ZEPHR.CFG current:
REM     CD \ZEPHR
REM     CALL EVENT.BAT
REM CALL, so that the board's batch file goes on after it. Nothing here
REM needs changing: it runs ZEPHR.EXE in the current directory, wherever
REM the archive was unpacked. See ZEPHR.DOC, section 4.
IF NOT EXIST ZEPHR.CFG GOTO NOCFG
ZEPHR.EXE
REM IF ERRORLEVEL n is true for n or more: the highest first.
IF ERRORLEVEL 255 GOTO BROKEN
IF ERRORLEVEL 8 GOTO MEMORY
IF ERRORLEVEL 1 GOTO FAILED
GOTO END
:NOCFG
ECHO EVENT.BAT: no ZEPHR.CFG here. CD to Zephrandolin's directory first.
GOTO END
:BROKEN
ECHO Zephrandolin was broken off >> ERRORS.TXT
GOTO END
:MEMORY
ECHO Zephrandolin had too little free memory: see ZEPHR.DOC, 2 >> ERRORS.TXT
GOTO END
:FAILED
ECHO Zephrandolin did not finish: see ZEPHR.DOC, 7 >> ERRORS.TXT
:END
