#!/usr/bin/env bash
# Runs the program on a scratch copy of the sample board and shows what it
# wrote, converted from code page 437 so that it reads as a caller sees it.
set -eu
binary=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zephr-demo.XXXXXX")
cp -R "$here/board/." "$scratch"
cd "$scratch"

show() {  # file, as a caller would see it
  printf '\n===== %s (%s bytes) =====\n' "$1" "$(wc -c <"$1")"
  iconv -f CP437 -t UTF-8 "$1"
  printf '\033[0m\n'  # an ANSI file may leave colours set
}

echo "Sample board copied to $scratch"
set +e
"$binary"
status=$?
set -e
printf '\nzephr exited with status %s\n' "$status"
echo "Files now in the board:"
find . -type f ! -name '.keep' | sort | sed 's|^\./|  |'
for f in LASTCALL.BBS LASTCALL.ANS NOTICE.BBS NOTICE.ANS; do [ -f "$f" ] && show "$f"; done
for f in BBS/DISPLAY/*.BBS BBS/DISPLAY/*.ANS; do [ -f "$f" ] && show "$f"; done
exit 0
