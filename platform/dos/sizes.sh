#!/usr/bin/env bash
# The sizes of a DOS program (ZEPHR.EXE) from its link map: the code
# segment, and the data segment with its constants and data, zeroed data
# and stack. With a second argument, also the README's table of them, in
# Markdown, into that file.
# Usage: sizes.sh ZEPHR.MAP [TABLE.md]
set -euo pipefail
map=$1
table=${2:-}
exe=${map%.MAP}.EXE
# An output section's line starts at the margin; the input sections the
# linker dropped are listed indented.
hex() { awk -v name="$1" 'index($0, name " ") == 1 && $2 ~ /^0x/ { print $3; exit }' "$map"; }
symbol() { awk -v name="$1" '$2 == name && $1 ~ /^0x/ { print $1; exit }' "$map"; }
code=$(($(hex .text)))
data=$(($(hex .data)))
zeroed=$(($(hex .bss)))
stack=$(($(symbol __stack_top) - $(symbol __stack_bottom)))
segment=$(($(symbol __stack_top)))
printf "%s: %d bytes; code %d of 65536; data segment %d of 65536 " "$(basename "$exe")" "$(stat -c %s "$exe")" "$code" "$segment"
printf '(constants and data %d, zeroed %d, stack %d)\n' "$data" "$zeroed" "$stack"
[ -n "$table" ] || exit 0
grouped() { printf '%d' "$1" | sed ':a; s/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/; ta'; }
{
    echo "Sizes of $(basename "$exe") as \`make dos\` built it:"
    echo
    echo "| | bytes |"
    echo "|---|---|"
    echo "| $(basename "$exe") | $(grouped "$(stat -c %s "$exe")") |"
    echo "| code segment | $(grouped "$code") of 65,536 |"
    echo "| data segment: constants and data | $(grouped "$data") |"
    echo "| data segment: zeroed data (text buffers, the screen model, user records) | $(grouped "$zeroed") |"
    echo "| data segment: stack (the rest of the segment; the build fails below 20 KiB) | $(grouped "$stack") |"
} >"$table"
