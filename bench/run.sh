#!/usr/bin/env bash
# The benchmark: the program on boards with callers logs of 1 MiB, 256 MiB
# and 1 GiB, in memory (/dev/shm) and on a disk folder, beside `cat LOG`,
# `grep -F -c "logged off" LOG | cat` and the bare file work of the run
# (bench/floor.cpp); and the notices on a user file of 1,000,000 records
# beside `cat USERS.DAT`.
#
#   bash bench/run.sh <zephr binary>
#
# BENCH_RUNS (default 7, at least 5) sets the timed rounds, BENCH_SIZES the
# log sizes in bytes, BENCH_MEMORY_DIR the folder in memory (default
# /dev/shm/zephr-bench), BENCH_DISK_DIR the one on disk (default
# bench-work beside the binary). Boards are generated once and kept there.
set -eu

binary=$(realpath "${1:-build/zephr}")
here=$(dirname "$(realpath "$0")")
build=$(dirname "$binary")
runs=${BENCH_RUNS:-7}
[ "$runs" -ge 5 ] || runs=5
sizes=${BENCH_SIZES:-"1048576 268435456 1073741824"}
memory=${BENCH_MEMORY_DIR:-/dev/shm/zephr-bench}
disk=${BENCH_DISK_DIR:-$build/bench-work}

command -v python3 >/dev/null || { echo "the benchmark needs python3" >&2; exit 1; }
cmake --build "$build" --target zephr_loggen zephr_runstat zephr_floor >/dev/null

# In each place: the logs, the notices board's user file, and for the
# biggest log its work files and the floor's (each about a third of it).
needed_kib=$((256 * 1024 + 4096))
biggest=0
for size in $sizes; do
  needed_kib=$((needed_kib + size / 1024 + 2048))
  [ "$size" -gt "$biggest" ] && biggest=$size
done
needed_kib=$((needed_kib + biggest / 1024 * 14 / 10))

free_kib() { df -Pk "$1" | awk 'NR == 2 { print $4 }'; }
# Space of the folder's file system plus what the kept boards in it already hold.
room_kib() {
  local dir=$1 have=0
  [ -d "$dir" ] && have=$(du -sk "$dir" | awk '{ print $1 }')
  while [ ! -d "$dir" ]; do dir=$(dirname "$dir"); done
  echo $(($(free_kib "$dir") + have))
}
for dir in "$memory" "$disk"; do
  if [ "$(room_kib "$dir")" -lt "$needed_kib" ]; then
    echo "$dir has room for less than $((needed_kib / 1024)) MiB; set BENCH_SIZES smaller" >&2
    exit 1
  fi
done
mkdir -p "$memory" "$disk"
fs_type() { df -PT "$1" | awk 'NR == 2 { print $2 " on " $1 }'; }

echo "Machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(free -g | awk '/^Mem:/ { print $2 }') GiB RAM, $(uname -sr)"
echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "Memory: $memory ($(fs_type "$memory"))"
echo "Disk: $disk ($(fs_type "$disk"))"
echo "Load before the runs: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 "$here/measure.py" "$binary" "$build/bench/zephr_loggen" "$build/bench/zephr_runstat" \
  "$build/bench/zephr_floor" "$runs" "$memory" "$disk" $sizes
echo "Load after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
