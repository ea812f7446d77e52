#!/usr/bin/env bash
# The sizes of a DOS program (ZEPHR.EXE) from its link map: the code
# segment, and the data segment with its constants and data, zeroed data
# and stack.
set -euo pipefail
map=$1
exe=${map%.MAP}.EXE
hex() { awk -v name="$1" '$1 == name && $2 ~ /^0x/ { print $3; exit }' "$map"; }
symbol() { awk -v name="$1" '$2 == name && $1 ~ /^0x/ { print $1; exit }' "$map"; }
code=$(($(hex .text)))
data=$(($(hex .data)))
zeroed=$(($(hex .bss)))
stack=$(($(symbol __stack_top) - $(symbol __stack_bottom)))
segment=$(($(symbol __stack_top)))
printf "%s: %d bytes; code %d of 65536; data segment %d of 65536 " "$(basename "$exe")" "$(stat -c %s "$exe")" "$code" "$segment"
printf '(constants and data %d, zeroed %d, stack %d)\n' "$data" "$zeroed" "$stack"
