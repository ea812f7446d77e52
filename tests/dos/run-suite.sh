#!/usr/bin/env bash
# The end-to-end suite against the DOS build, each run in DOSBox: the tests
# split into shards that run side by side, one DOSBox each at a time.
# Usage: run-suite.sh E2E_TESTS ZEPHR.EXE [SHARDS]
set -uo pipefail
suite=$1
binary=$(readlink -f "$2")
shards=${3:-4}
export ZEPHR_TEST_BINARY=$binary ZEPHR_TEST_RUNNER=$(readlink -f "$(dirname "$0")")/run-in-dosbox.sh
export ZEPHR_TEST_PLATFORM=dos GTEST_TOTAL_SHARDS=$shards
logs=$(mktemp -d "${TMPDIR:-/tmp}/zephr-dos-suite-XXXXXX")
trap 'rm -rf "$logs"' EXIT
pids=()
for ((i = 0; i < shards; i++)); do
    GTEST_SHARD_INDEX=$i "$suite" --gtest_brief=1 >"$logs/$i.log" 2>&1 &
    pids+=($!)
done
status=0
for ((i = 0; i < shards; i++)); do
    wait "${pids[$i]}" || status=1
    grep -v -e '^Running main()' -e '^\[  PASSED  \]' -e '^\[  SKIPPED \]' -e '^\[==========\]' "$logs/$i.log"
done
# Summed from the shards' closing lines, "[  PASSED  ] 4 tests." and the like.
count() {
    grep -h "^\[ *$1 *\] [0-9]" "$logs"/*.log | sed 's/^[^]]*\] \([0-9]*\).*/\1/' | awk '{ n += $1 } END { print n + 0 }'
}
# The brief output has no closing line for failures, only one line for each failed test.
failed() { cat "$logs"/*.log | grep -c '^\[  FAILED  \] [A-Za-z_]'; }
echo "DOS suite: $(count PASSED) passed, $(count SKIPPED) skipped, $(failed) failed"
exit $status
