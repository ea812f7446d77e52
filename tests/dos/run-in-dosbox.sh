#!/usr/bin/env bash
# Runs a DOS program the way a board's batch file would, in DOSBox without a
# window: the current directory is drive C: and the current directory of the
# run, a copy of the program (and of SNAP.EXE beside it) is E:, and this
# script's scratch files (the batch file, the captured output, the status)
# live on D:, outside the board. The program's standard output comes out on ours, its exit status is
# ours. ZEPHR_* settings of our environment are set in the DOS one; a screen
# dump asked for in ZEPHR_SCREEN_DUMP is written on D: and copied there.
#
# Usage: run-in-dosbox.sh PROGRAM.EXE [WORD...]   (the words on its command line)
# ZEPHR_DOS_START_ROW: the row (1-25) the cursor starts on, on a blank screen.
# ZEPHR_DOS_VIDEO: a file for what the text screen shows after the run, as
# SNAP.EXE (beside the program) reads it from video memory.
# ZEPHR_DOS_LOADFIX: KB of conventional memory taken before the run, so
# that the program has that much less (DOSBox's LOADFIX).
# When run as root, DOSBox runs as an unprivileged user (ZEPHR_DOS_USER,
# default nobody), so that files without a write bit are read-only to it as
# they are to DOS. That user may not be able to enter the checkout (a home
# folder of mode 700), hence the copies on E:, in the scratch folder it owns.
set -uo pipefail

program=$(readlink -f "$1")
shift
words=${*:+ $*}
board=$(pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zephr-dosbox-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/E"
cp "$program" "$scratch/E/"
snap="$(dirname "$program")/SNAP.EXE"
[[ -f "$snap" ]] && cp "$snap" "$scratch/E/"
program="$scratch/E/$(basename "$program")"

. "$(dirname "$0")/dosbox-conf.sh"
dosbox_conf auto max >"$scratch/DOSBOX.CNF"

{
    echo "@echo off"
    while IFS='=' read -r name value; do
        case "$name" in
            ZEPHR_SCREEN_DUMP | ZEPHR_TEST_BINARY | ZEPHR_TEST_RUNNER | ZEPHR_TEST_PLATFORM | ZEPHR_DOS_*) ;;
            ZEPHR_*) echo "set $name=$value" ;;
        esac
    done < <(env)
    [[ -n "${ZEPHR_SCREEN_DUMP:-}" ]] && echo "set ZEPHR_SCREEN_DUMP=D:\\SCREEN.DMP"
    # A cleared screen: the cursor at the top left, light grey on black under it.
    echo "cls"
    for ((row = 1; row < ${ZEPHR_DOS_START_ROW:-1}; row++)); do echo "echo."; done
    echo "c:"
    [[ -n "${ZEPHR_DOS_LOADFIX:-}" ]] && echo "loadfix -${ZEPHR_DOS_LOADFIX}"
    echo "E:\\$(basename "$program")$words <NUL >D:\\OUT.TXT"
    # The status can only be read as "at least N": test from the top down.
    for ((n = 255; n >= 0; n--)); do echo "if errorlevel $n goto s$n"; done
    for ((n = 255; n >= 0; n--)); do printf ':s%d\necho %d >D:\\STATUS.TXT\ngoto done\n' "$n" "$n"; done
    echo ":done"
    [[ -n "${ZEPHR_DOS_VIDEO:-}" ]] && echo "E:\\SNAP.EXE >D:\\VIDEO.DMP"
} | sed 's/$/\r/' >"$scratch/RUN.BAT"

as_user=()
if [[ $(id -u) == 0 ]]; then
    user=${ZEPHR_DOS_USER:-nobody}
    group=$(id -gn "$user")
    chown -R "$user:$group" "$board" "$scratch"
    as_user=(setpriv --reuid="$user" --regid="$group" --clear-groups)
    for place in "$board" "$scratch"; do
        if ! "${as_user[@]}" test -w "$place" -a -x "$place"; then
            echo "run-in-dosbox: DOSBox runs as $user, who cannot enter $place (a folder above it is closed to others)" >&2
            chown -R 0:0 "$board"
            exit 125
        fi
    done
fi

HOME=$scratch SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "${ZEPHR_DOS_TIMEOUT:-120}" \
    "${as_user[@]}" dosbox -conf "$scratch/DOSBOX.CNF" \
    -c "mount c \"$board\"" -c "mount d \"$scratch\"" -c "mount e \"$(dirname "$program")\"" \
    -c "call d:\\RUN.BAT" -c "exit" >"$scratch/dosbox.log" 2>&1

[[ $(id -u) == 0 ]] && chown -R 0:0 "$board"
[[ -f "$scratch/OUT.TXT" ]] && cat "$scratch/OUT.TXT"
if [[ -n "${ZEPHR_SCREEN_DUMP:-}" && -f "$scratch/SCREEN.DMP" ]]; then
    cp "$scratch/SCREEN.DMP" "$ZEPHR_SCREEN_DUMP"
fi
if [[ -n "${ZEPHR_DOS_VIDEO:-}" && -f "$scratch/VIDEO.DMP" ]]; then
    cp "$scratch/VIDEO.DMP" "$ZEPHR_DOS_VIDEO"
fi
if [[ ! -f "$scratch/STATUS.TXT" ]]; then
    echo "run-in-dosbox: no exit status from DOSBox" >&2
    cat "$scratch/dosbox.log" >&2
    exit 125
fi
exit "$(tr -dc 0-9 <"$scratch/STATUS.TXT")"
