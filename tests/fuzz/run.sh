#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan), replays the
# regression inputs and the seed corpora, then fuzzes each target for a
# bounded time. Exits non-zero on any crash, leak, hang or broken invariant.
#
#   FUZZ_SECONDS  seconds per target, shared by the builds (default 60)
#   FUZZ_BUILD    build directory (default build-fuzz)
#   FUZZ_TARGETS  the targets to run (default: all)
#   FUZZ_BUFFERS  text buffer sizes, one build each (default "577 13": room
#                 for the block paths of the phases, and too little for them)
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
read -r -a targets <<<"${FUZZ_TARGETS:-config calllog caller_row user_file template whole_run}"
read -r -a buffers <<<"${FUZZ_BUFFERS:-577 13}"
seconds=$(( ${FUZZ_SECONDS:-60} / ${#buffers[@]} ))
[ "$seconds" -ge 1 ] || seconds=1
mkdir -p "${FUZZ_BUILD:-build-fuzz}"
base=$(cd "${FUZZ_BUILD:-build-fuzz}" && pwd)

for size in "${buffers[@]}"; do
  cmake -S tests/fuzz -B "$base/buffer-$size" -DCMAKE_CXX_COMPILER=clang++ \
    -DZEPHR_FUZZ_TEXT_BUFFER="$size" >/dev/null || exit 1
  cmake --build "$base/buffer-$size" -j "$(nproc)" || exit 1
done

# Larger inputs where the target reads in blocks: user records come 64 at a time.
max_len() {
  case $1 in
    user_file) echo 40000 ;;
    calllog | whole_run) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

failed=()
summary=()
for size in "${buffers[@]}"; do
  build=$base/buffer-$size
  for target in "${targets[@]}"; do
    name="$target, buffer $size"
    binary=$build/${target}_fuzz
    seeds=$root/tests/fuzz/corpus/$target
    regressions=$root/tests/fuzz/regressions/$target
    work=$build/corpus/$target
    log=$build/$target.log
    mkdir -p "$work" "$build/artifacts"
    echo "== $name: regressions and seeds"
    replay=("$seeds")
    [ -d "$regressions" ] && replay+=("$regressions")
    if ! "$binary" -runs=0 "${replay[@]}" >"$log" 2>&1; then
      tail -n 30 "$log"
      failed+=("$name (replay)")
      continue
    fi
    echo "== $name: fuzzing for ${seconds}s"
    if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$target")" \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$work" "$seeds" >"$log" 2>&1; then
      tail -n 40 "$log"
      failed+=("$name")
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    summary+=("$(printf '%-11s buffer %5s %10s executions in %ss' "$target" "$size" "${runs:-?}" "$seconds")")
  done
done

printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]} (inputs in $base/buffer-*/artifacts)"
  exit 1
fi
echo "fuzzing passed"
