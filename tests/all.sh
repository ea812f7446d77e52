#!/usr/bin/env bash
# make test: the native tests, then the end-to-end suite under wine and in
# DOSBox where they can run here, each to its end whatever the others gave,
# then one verdict line for all of them; non-zero when any part failed.
# Usage: all.sh BUILD JOBS WINE_TESTS DOS_TESTS MAKE   (yes runs a suite)
set -uo pipefail
build=$1 jobs=$2 wine=$3 dos=$4 make=$5
log=$(mktemp "${TMPDIR:-/tmp}/zephr-test-XXXXXX")
trap 'rm -f "$log"' EXIT
passed=() failed=() skipped=()

ctest --test-dir "$build" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
# "100% tests passed, 0 tests failed out of 260"
total=$(sed -n 's/.* tests passed, [0-9]* tests failed out of \([0-9]*\)$/\1/p' "$log")
bad=$(sed -n 's/.* tests passed, \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$log")
if [ -z "$total" ]; then failed+=("native (did not run to its end)")
elif [ "$status" = 0 ]; then passed+=("native $total")
else failed+=("native ($bad of $total failed)")
fi

# A suite's closing line, "wine suite: 95 passed, 12 skipped, 0 failed", read into a verdict.
suite() {  # label, what the closing line begins with, make target
    "$make" --no-print-directory BUILD="$build" "$3" 2>&1 | tee "$log"
    local status=${PIPESTATUS[0]} line p s f
    line=$(grep "^$2: [0-9]* passed, [0-9]* skipped, [0-9]* failed$" "$log" | tail -n 1)
    read -r p s f < <(sed 's/^[^:]*: \([0-9]*\) passed, \([0-9]*\) skipped, \([0-9]*\) failed$/\1 \2 \3/' <<<"$line")
    if [ -z "$line" ]; then failed+=("$1 (did not run to its end)")
    elif [ "$status" != 0 ] || [ "$f" != 0 ]; then failed+=("$1 ($f of $((p + s + f)) failed)")
    elif [ "$s" != 0 ]; then passed+=("$1 $p + $s skipped")
    else passed+=("$1 $p")
    fi
}
# Not found here (empty), or switched off (WINE_TESTS=no, as make asan does).
if [ "$wine" = yes ]; then suite wine "wine suite" test-windows
else skipped+=("wine ($([ -z "$wine" ] && echo 'needs wine and mingw-w64' || echo "WINE_TESTS=$wine"))"); fi
if [ "$dos" = yes ]; then suite DOSBox "DOS suite" test-dos
else skipped+=("DOSBox ($([ -z "$dos" ] && echo 'needs dosbox and g++-multilib' || echo "DOS_TESTS=$dos"))"); fi

list() { local first=$1 item; shift; printf '%s' "$first"; for item; do printf ', %s' "$item"; done; }
note=""
[ ${#skipped[@]} -gt 0 ] && note="; not run here: $(list "${skipped[@]}")"
echo
if [ ${#failed[@]} -eq 0 ]; then
    echo "make test: all passed ($(list "${passed[@]}"))$note"
    exit 0
fi
[ ${#passed[@]} -gt 0 ] && note="; passed: $(list "${passed[@]}")$note"
echo "make test: FAILED: $(list "${failed[@]}")$note"
exit 1
