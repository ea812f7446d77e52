#!/usr/bin/env bash
# The benchmark: the program on boards with callers logs of 1 MiB, 100 MiB
# and 1 GiB, beside `cat LOG >/dev/null` and `grep -F -c "logged off" LOG | cat`.
#
#   bash bench/run.sh <zephr binary>
#
# BENCH_RUNS (default 7, at least 5) sets the timed runs per command,
# BENCH_DIR the work directory (default: /dev/shm/zephr-bench when /dev/shm
# can hold the boards, else a directory on disk), BENCH_SIZES the log sizes
# in bytes. Boards are generated once and kept there.
set -eu

binary=$(realpath "${1:-build/zephr}")
here=$(dirname "$(realpath "$0")")
build=$(dirname "$binary")
runs=${BENCH_RUNS:-7}
[ "$runs" -ge 5 ] || runs=5
sizes=${BENCH_SIZES:-"1048576 104857600 1073741824"}

command -v python3 >/dev/null || { echo "the benchmark needs python3" >&2; exit 1; }
cmake --build "$build" --target zephr_loggen zephr_runstat >/dev/null
loggen="$build/bench/zephr_loggen"
runstat="$build/bench/zephr_runstat"

# The logs, the biggest run's two work files (about 60 % of its log) and the
# boards' other files, with some room to spare.
needed_kib=0
biggest=0
for size in $sizes; do
  needed_kib=$((needed_kib + size / 1024 + 2048))
  [ "$size" -gt "$biggest" ] && biggest=$size
done
needed_kib=$((needed_kib + biggest / 1024 * 7 / 10))

free_kib() { df -Pk "$1" | awk 'NR == 2 { print $4 }'; }
# Space of the directory itself plus what the kept boards in it already hold.
room_kib() {
  local have=0
  [ -d "$1" ] && have=$(du -sk "$1" | awk '{ print $1 }')
  echo $(($(free_kib "$(dirname "$1")") + have))
}

if [ -n "${BENCH_DIR:-}" ]; then
  work=$BENCH_DIR
  where="BENCH_DIR"
elif [ -d /dev/shm ] && [ "$(room_kib /dev/shm/zephr-bench)" -ge "$needed_kib" ]; then
  work=/dev/shm/zephr-bench
  where="/dev/shm (memory)"
else
  work="$build/bench-work"
  where="disk: /dev/shm missing or too small for $((needed_kib / 1024)) MiB, so the disk takes part"
fi
mkdir -p "$work"

echo "Machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(free -g | awk '/^Mem:/ { print $2 }') GiB RAM"
echo "Work directory: $work ($where)"
echo "Free memory and space before the runs:"
free -g | sed 's/^/  /'
df -h "$work" | sed 's/^/  /'

python3 "$here/measure.py" "$binary" "$loggen" "$runstat" "$work" "$runs" $sizes
