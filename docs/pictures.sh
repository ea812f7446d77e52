#!/usr/bin/env bash
# The README's pictures: one run of the sample board with the clock pinned,
# its ANSI bulletin, notices and personal messages, and its final progress
# screen, each rendered to PNG by ansilove in its code-page-437 font. The
# files are rendered as the run wrote them, the board's @-codes included.
# Usage: pictures.sh ZEPHR DIR            writes DIR/bulletin.png, notice.png, message.png, screen.png
#        pictures.sh --check ZEPHR DIR    renders them anew and compares them with those in DIR
set -euo pipefail
check=no
if [ "${1:-}" = --check ]; then check=yes; shift; fi
binary=$(realpath "$1")
out=$2
here=$(dirname "$(realpath "$0")")
names=(bulletin notice message screen)
command -v ansilove >/dev/null || { echo "pictures.sh: ansilove is not installed (apt-get install ansilove)" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zephr-pictures.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -R "$here/../examples/board" "$scratch/board"
# No terminal for the run (nothing is drawn here); the console model goes to a file.
(cd "$scratch/board" && ZEPHR_TEST_CLOCK="1995-03-03 21:05" ZEPHR_SCREEN_DUMP="$scratch/screen.dump" \
    setsid -w "$binary" </dev/null >"$scratch/stdout" 2>&1) ||
    { echo "pictures.sh: the run failed:" >&2; cat "$scratch/stdout" >&2; exit 1; }

# The console model: a head line, 25 rows of 80 glyph bytes, 25 rows of 80
# attributes in hex (blink, background, foreground). As ANSI: one SGR where
# the colours change, PC colour order mapped onto the ANSI one, bright as bold;
# no line ends, as a row of 80 columns wraps by itself.
LC_ALL=C awk '
    function hex(s) { return index("0123456789abcdef", substr(s, 1, 1)) * 16 + index("0123456789abcdef", substr(s, 2, 1)) - 17 }
    BEGIN { split("0 4 2 6 1 5 3 7", pc, " ") }
    NR >= 2 && NR <= 26 { glyphs[NR - 1] = $0 }
    NR >= 27 && NR <= 51 { attributes[NR - 26] = $0 }
    END {
        if (NR != 51) { print "screen dump of " NR " lines, not 51" > "/dev/stderr"; exit 1 }
        last = -1
        for (r = 1; r <= 25; r++) {
            for (c = 1; c <= 80; c++) {
                a = hex(substr(attributes[r], 2 * c - 1, 2))
                if (a != last) {
                    fg = a % 16; bg = int(a / 16) % 8
                    printf "\033[0;%s%d;%d%sm", (fg >= 8 ? "1;" : ""), 30 + pc[fg % 8 + 1], 40 + pc[bg + 1], (a >= 128 ? ";5" : "")
                    last = a
                }
                printf "%s", substr(glyphs[r], c, 1)
            }
        }
        printf "\033[0m"
    }' "$scratch/screen.dump" >"$scratch/screen.ans"

render() {  # ANSI file, picture
    ansilove -q -f 80x25 -o "$2" "$1" >/dev/null
}
mkdir -p "$scratch/out"
render "$scratch/board/LASTCALL.ANS" "$scratch/out/bulletin.png"
render "$scratch/board/NOTICE.ANS" "$scratch/out/notice.png"
render "$scratch/board/BBS/DISPLAY/17.ANS" "$scratch/out/message.png"
render "$scratch/screen.ans" "$scratch/out/screen.png"

if [ $check = no ]; then
    mkdir -p "$out"
    for name in "${names[@]}"; do cp "$scratch/out/$name.png" "$out/$name.png"; done
    echo "pictures: ${names[*]/%/.png} in $out"
    exit 0
fi
stale=()
for name in "${names[@]}"; do cmp -s "$scratch/out/$name.png" "$out/$name.png" || stale+=("$out/$name.png"); done
if [ ${#stale[@]} -gt 0 ]; then
    echo "pictures.sh: not what the program draws now: ${stale[*]} (make pictures renews them)" >&2
    exit 1
fi
echo "pictures: ${names[*]/%/.png} in $out are current"
