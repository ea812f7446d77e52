#!/usr/bin/env bash
# Runs the program on a scratch copy of the sample board, tells what the run
# did, and ends with the ANSI bulletin in colour, converted from code page 437
# so that it reads as a caller sees it. The scratch copy is removed at the end.
# Usage: demo.sh ZEPHR [PICTURE_DIR]   (the bulletin's PNG goes there, with ansilove)
set -eu
binary=$(realpath "$1")
shown=${2:-.}
mkdir -p "$shown"
pictures=$(realpath "$shown")
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zephr-demo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM HUP
cp -R "$here/board/." "$scratch"
cd "$scratch"

# path size checksum, one line per file
snapshot() { find . -type f ! -name .keep -printf '%P\n' | LC_ALL=C sort | while read -r f; do
    printf '%s %s %s\n' "$f" "$(stat -c %s "$f")" "$(cksum <"$f" | cut -d' ' -f1)"; done; }
cp437() { iconv -f CP437 -t UTF-8; }
before=$(snapshot)

set +e
"$binary" </dev/null
status=$?
set -e
after=$(snapshot)

printf '\n%s\n' "zephr ran on a scratch copy of examples/board and ended with status $status$([ "$status" = 0 ] && echo ' (done)')."

# The most recent caller is row 01 of the ASCII bulletin: name, on, off, speed, six marks.
if [ -f LASTCALL.BBS ]; then
    LC_ALL=C awk -F '\263' '$2 == " 01 " {
        name = $3; gsub(/^ +| +$/, "", name)
        if (name == "") { print "Last caller:  none in row 01 (fewer than 15 calls in the log)"; exit }
        split("new user,download,upload,message,dropped carrier,chat", what, ",")
        marks = ""
        for (i = 1; i <= 6; i++) if ($(6 + i) == "\376") marks = marks (marks == "" ? "" : ", ") what[i]
        gsub(/ /, "", $4); gsub(/ /, "", $5); gsub(/ /, "", $6)
        printf "Last caller:  %s, on at %s, off at %s, %s baud%s\n", name, $4, $5, $6, marks == "" ? "" : "; " marks
    }' LASTCALL.BBS | cp437
fi

# The notices this run appended: the one sentence of each five-line block.
old_notice=$(awk '$1 == "NOTICE.BBS" { print $2 }' <<<"$before")
if [ -f NOTICE.BBS ]; then
    sentences=$(tail -c +"$((${old_notice:-0} + 1))" NOTICE.BBS | tr -d '\r' |
        LC_ALL=C grep -a -v -e '^@CLS@$' -e '^@MORE@$' -e 'Message from' -e $'^\304' || true)
    if [ -n "$sentences" ]; then
        echo "Events reported in the notices:"
        sed 's/^/  /' <<<"$sentences" | cp437
    else
        echo "Events reported in the notices: none"
    fi
fi

echo "Files the run changed:"
LC_ALL=C join -a 1 -a 2 -e - -o 0,1.2,1.3,2.2,2.3 <(sort <<<"$before") <(sort <<<"$after") |
    while read -r name was washash now nowhash; do
        [ "$washash" = "$nowhash" ] && continue
        case $name in
            LASTCALL.ANS) role="the ANSI bulletin" ;;
            LASTCALL.BBS) role="the ASCII bulletin" ;;
            LASTCALL.JSN) role="the same rows as JSON, for the board's web page" ;;
            NOTICE.ANS) role="the ANSI notices" ;;
            NOTICE.BBS) role="the ASCII notices" ;;
            TEMP2.ZPH) role="the selected calls, kept until the next run" ;;
            ZEPHRCHK.ZPH) role="where the next run goes on reading the callers log" ;;
            BBS/DISPLAY/*.ANS) role="the caller's personal ANSI messages" ;;
            BBS/DISPLAY/*.BBS) role="the caller's personal ASCII messages" ;;
            *) role="" ;;
        esac
        if [ "$now" = - ]; then how="removed"
        elif [ "$was" = - ]; then how="new, $now bytes"
        elif [ "$now" -gt "$was" ] && [ "$(head -c "$was" "$name" | cksum | cut -d' ' -f1)" = "$(awk -v f="$name" '$1 == f { print $3 }' <<<"$before")" ]; then
            how="+$((now - was)) bytes, $now in all"
        else how="rewritten, $now bytes"
        fi
        printf '  %-20s %-22s %s\n' "$name" "$how" "$role"
    done

if [ -f LASTCALL.ANS ] && command -v ansilove >/dev/null 2>&1; then
    ansilove -q -f 80x25 -o "$pictures/LASTCALL.png" LASTCALL.ANS >/dev/null
    echo "The bulletin's picture: $shown/LASTCALL.png"
fi

# Line 14 of the sample ZEPHR.CFG names the JSON file, UTF-8 already.
if [ -f LASTCALL.JSN ]; then
    printf '\n===== LASTCALL.JSN, beside the bulletin (line 14 of ZEPHR.CFG) =====\n'
    cat LASTCALL.JSN
fi

if [ -f LASTCALL.ANS ]; then
    printf '\n===== LASTCALL.ANS, in colour =====\n'
    cp437 <LASTCALL.ANS
    printf '\033[0m\n'  # an ANSI file may leave colours set
fi
exit 0
