#!/usr/bin/env bash
# make test: the build, the native tests, then the end-to-end suite under
# wine and in DOSBox where they can run here, each to its end whatever the
# others gave, then one verdict line for all of them; non-zero when any part
# failed. Everything any step prints goes to BUILD/test.log, which the
# verdict names.
#
# At a terminal the steps are quiet: one line for each suite as it ends,
# and a step that fails prints its failures in full (a failed build its
# whole output). Elsewhere (CI, a pipe) every line is shown as well.
# Usage: all.sh BUILD JOBS WINE_TESTS DOS_TESTS MAKE [QUIET]
# (yes runs a suite; QUIET is yes, no, or empty for "at a terminal")
set -uo pipefail
build=$1 jobs=$2 wine=$3 dos=$4 make=$5 quiet=${6:-}
[ -n "$quiet" ] || { [ -t 1 ] && quiet=yes || quiet=no; }
mkdir -p "$build"
log=$build/test.log
step=$(mktemp "${TMPDIR:-/tmp}/zephr-test-XXXXXX")
trap 'rm -f "$step"' EXIT
: >"$log"
passed=() failed=() skipped=()

# Runs a command into $step, and into the log; shown as it goes unless quiet.
record() {  # label, command...
    local label=$1 status
    shift
    echo "== $label" >>"$log"
    if [ "$quiet" = yes ]; then
        "$@" >"$step" 2>&1
        status=$?
    else
        "$@" 2>&1 | tee "$step"
        status=${PIPESTATUS[0]}
    fi
    cat "$step" >>"$log"
    return "$status"
}

# In quiet mode, what a failed step shows: its failures in full, or all of it.
show_failures() {  # what: ctest or all
    [ "$quiet" = yes ] || return 0
    case $1 in
        # ctest --output-on-failure: from each failed test's line to the next test's line.
        ctest) awk '/^ *Start +[0-9]+: / { next }
                    /^ *[0-9]+\/[0-9]+ Test +#/ { show = /\*\*\*(Failed|Exception|Timeout|Not Run)/ }
                    /^[0-9]+% tests passed/ { show = 1 }
                    /^The following tests did not run:/ { show = 0 }
                    /^The following tests FAILED:/ { show = 1 }
                    show' "$step" ;;
        *) cat "$step" ;;
    esac
}

# A suite's failed tests, run again alone: the brief output of a whole
# suite cannot tell one test's lines from another's, a run of the failed
# ones alone can. Into the log too; the build lines of the make are left out.
run_failed_again() {  # make target
    [ "$quiet" = yes ] || return 0
    local names
    names=$(sed -n 's/^\[  FAILED  \] \([A-Za-z_][A-Za-z0-9_./]*\).*/\1/p' "$step" | sort -u | paste -sd: -)
    [ -n "$names" ] || { cat "$step"; return 0; }
    echo "-- the failed tests, run again alone:"
    record "$1, the failed tests again" env GTEST_FILTER="$names" \
        "$make" --no-print-directory BUILD="$build" JOBS="$jobs" "$1"
    grep -v -e '^\[ *[0-9]*%\]' -e '^-- ' -e '^== ' -e '^Consolidate compiler' -e '^CMake Warning' \
        -e '^  Manually-specified' -e '^    CMAKE_TOOLCHAIN_FILE' -e '^$' -e '^make\[[0-9]*\]: \*\*\*' "$step"
}

say() { [ "$quiet" = yes ] && echo "$@"; }

if ! record build "$make" --no-print-directory BUILD="$build" JOBS="$jobs" build; then
    say "build: FAILED"
    show_failures all
    echo
    echo "make test: FAILED: the build (the whole log: $log)"
    exit 1
fi

[ "$quiet" = yes ] && printf 'native tests ... '
record native ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs"
status=$?
# ctest's exit status is the verdict; its summary line, "100% tests passed,
# 0 tests failed out of 260", only gives the counts for the verdict line.
total=$(sed -n 's/.* tests passed, [0-9]* tests failed out of \([0-9]*\)$/\1/p' "$step")
bad=$(sed -n 's/.* tests passed, \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$step")
if [ "$status" = 0 ]; then passed+=("native${total:+ $total}"); say "${total:-all} passed"
elif [ -n "$total" ] && [ "$bad" != 0 ]; then
    failed+=("native ($bad of $total failed)"); say "$bad of $total FAILED"; show_failures ctest
else failed+=("native (ctest ended with status $status)"); say "FAILED: ctest ended with status $status"; show_failures all
fi

# A suite's closing line, "wine suite: 95 passed, 12 skipped, 0 failed", read into a verdict.
suite() {  # label, what the closing line begins with, make target
    [ "$quiet" = yes ] && printf '%s suite ... ' "$1"
    record "$1" "$make" --no-print-directory BUILD="$build" JOBS="$jobs" "$3"
    local status=$? line p s f
    line=$(grep "^$2: [0-9]* passed, [0-9]* skipped, [0-9]* failed$" "$step" | tail -n 1)
    read -r p s f < <(sed 's/^[^:]*: \([0-9]*\) passed, \([0-9]*\) skipped, \([0-9]*\) failed$/\1 \2 \3/' <<<"$line")
    if [ -z "$line" ]; then
        failed+=("$1 (did not run to its end)")
        say "did not run to its end"
        show_failures all
    elif [ "$status" != 0 ] || [ "$f" != 0 ]; then
        failed+=("$1 ($f of $((p + s + f)) failed)")
        say "$f of $((p + s + f)) FAILED"
        run_failed_again "$3"
    elif [ "$s" != 0 ]; then passed+=("$1 $p + $s skipped"); say "$p passed, $s skipped"
    else passed+=("$1 $p"); say "$p passed"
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
    echo "make test: all passed ($(list "${passed[@]}"))$note (the whole log: $log)" | tee -a "$log"
    exit 0
fi
[ ${#passed[@]} -gt 0 ] && note="; passed: $(list "${passed[@]}")$note"
echo "make test: FAILED: $(list "${failed[@]}")$note (the whole log: $log)" | tee -a "$log"
exit 1
