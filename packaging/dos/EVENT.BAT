@ECHO OFF
REM Runs Zephrandolin after a call. Call it from the board's event batch
REM file; change C: and \BBS\ZEPHR to where ZEPHR.EXE and ZEPHR.CFG are.
C:
CD \BBS\ZEPHR
ZEPHR.EXE
REM IF ERRORLEVEL n is true for n or more: the highest first.
IF ERRORLEVEL 255 GOTO BROKEN
IF ERRORLEVEL 1 GOTO FAILED
GOTO DONE
:BROKEN
ECHO Zephrandolin was broken off >> ERRORS.TXT
GOTO DONE
:FAILED
ECHO Zephrandolin did not finish: see ZEPHR.DOC, EXIT STATUS >> ERRORS.TXT
:DONE
CD \BBS
