#!/usr/bin/env bash
# The end-to-end suite against zephr.exe under wine. No run may reach the
# terminal the suite runs in: wine builds its console on a terminal it finds
# among the standard handles and would draw the progress screen over the
# output. Wine's own messages (a new prefix, its first start) go to a log.
# Usage: run-suite.sh E2E_TESTS ZEPHR.EXE
set -uo pipefail
suite=$1
binary=$(readlink -f "$2")
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-/tmp/zephr-wine-$(id -u)}
export ZEPHR_TEST_BINARY=$binary ZEPHR_TEST_RUNNER=wine
logs=$(mktemp -d "${TMPDIR:-/tmp}/zephr-wine-suite-XXXXXX")
trap 'rm -rf "$logs"' EXIT

# The prefix is made (or brought up to date) here, once, not by the first test's run.
wine wineboot --init </dev/null >"$logs/wineboot.log" 2>&1

"$suite" --gtest_brief=1 </dev/null 2>"$logs/stderr.log" | tee "$logs/out.log" |
    grep -v -e '^Running main()' -e '^\[  PASSED  \]' -e '^\[  SKIPPED \]' -e '^\[==========\]'
status=${PIPESTATUS[0]}
# What the tests themselves wrote to standard error, without wine's lines.
grep -v -e '^wine: ' -e '^wineserver: ' -e '^[0-9a-f]*:\(fixme\|err\|warn\):' "$logs/stderr.log" >&2
count() { grep -h "^\[ *$1 *\] [0-9]" "$logs/out.log" | sed 's/^[^]]*\] \([0-9]*\).*/\1/' | awk '{ n += $1 } END { print n + 0 }'; }
failed() { grep -c '^\[  FAILED  \] [A-Za-z_]' "$logs/out.log"; }
echo "wine suite: $(count PASSED) passed, $(count SKIPPED) skipped, $(failed) failed"
exit "$status"
