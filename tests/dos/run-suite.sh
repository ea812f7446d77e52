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
# As root, DOSBox runs as an unprivileged user, in folders made where the
# boards and the runner's scratch files are: that user must be able to enter them.
if [[ $(id -u) == 0 ]]; then
    user=${ZEPHR_DOS_USER:-nobody}
    for place in "${TEST_TMPDIR:-/tmp}" "${TMPDIR:-/tmp}"; do
        probe=$(mktemp -d "$place/zephr-dos-probe-XXXXXX")
        chown "$user" "$probe"
        if ! setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups test -w "$probe" -a -x "$probe"; then
            rmdir "$probe"
            echo "DOS suite: not run: DOSBox runs as $user, who cannot enter $place (set TMPDIR and TEST_TMPDIR to a folder others can enter)"
            exit 1
        fi
        rmdir "$probe"
    done
fi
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
