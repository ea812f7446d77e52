#!/usr/bin/env bash
# The DOS benchmark: ZEPHR.EXE in DOSBox at fixed cycles beside two bare
# loops, on scratch copies of the sample board whose callers log is its own
# repeated whole to each size. BREAD.EXE reads the log in 512-byte pieces
# with int 21h 3Fh, BSCAN.EXE also finds every CR in them with repne scasb;
# TICKS.EXE brackets every run with the BIOS tick count, read inside DOS.
# One DOSBox session per cycles setting runs every size and program in
# turn; each time is the smallest of the rounds. Prints a Markdown table.
# ZEPHR.EXE /F reads the whole log; "going on" is the run after a full read
# of the log without its last call, which reads that call alone (the
# selection file and the checkpoint put back before each round, not timed),
# held to a full run of the sample board in the same session.
#
#   bash bench/dos/run.sh <DOS build folder, build-dos>
#
# BENCH_DOS_RUNS (default 3) sets the rounds, BENCH_DOS_SIZES the least log
# sizes in bytes (default 64 KiB, 1 MiB, 4 MiB), BENCH_DOS_CYCLES the
# fixed cycles (default 3000 and 20000), BENCH_DOS_TIMEOUT the seconds one
# DOSBox session may take (default 1800). As root, DOSBox runs as
# ZEPHR_DOS_USER (default nobody), as in the tests.
set -euo pipefail

build=$(realpath "${1:-build-dos}")
here=$(dirname "$(realpath "$0")")
root=$(dirname "$(dirname "$here")")
runs=${BENCH_DOS_RUNS:-3}
sizes=${BENCH_DOS_SIZES:-"65536 1048576 4194304"}
cycles_list=${BENCH_DOS_CYCLES:-"3000 20000"}
timeout=${BENCH_DOS_TIMEOUT:-1800}
log=$root/examples/board/BBS/MWORK/CALLERS.LOG

fail() { echo "bench-dos: $*" >&2; exit 1; }
command -v dosbox >/dev/null || fail "DOSBox is not installed (apt-get install dosbox)"
[[ $runs =~ ^[1-9][0-9]*$ ]] || fail "BENCH_DOS_RUNS is $runs, not a number of rounds"
for size in $sizes; do [[ $size =~ ^[1-9][0-9]*$ ]] || fail "BENCH_DOS_SIZES holds $size, not a size in bytes"; done
for cycles in $cycles_list; do [[ $cycles =~ ^[1-9][0-9]*$ ]] || fail "BENCH_DOS_CYCLES holds $cycles, not a number of cycles"; done
cmake --build "$build" --target zephr zephr_bench_dos_read zephr_bench_dos_scan zephr_bench_dos_ticks >/dev/null
for program in ZEPHR BREAD BSCAN TICKS; do
  [[ -f $build/$program.EXE ]] || fail "$build/$program.EXE was not built"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zephr-bench-dos-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/E"
cp "$build"/{ZEPHR,BREAD,BSCAN,TICKS}.EXE "$scratch/E/"

# The sample log repeated whole, as few times as reach the size.
log_bytes=$(stat -c %s "$log")
copies() { echo $((($1 + log_bytes - 1) / log_bytes)); }
log_crs=$(tr -dc '\r' <"$log" | wc -c)
# The sample log's last call: from its last separator line on.
last_call_bytes=$(($(stat -c %s "$log") - $(grep -abo '^\*\{40\}' "$log" | tail -1 | cut -d: -f1)))

. "$here/../../tests/dos/dosbox-conf.sh"

# The batch file of one session: every size, then every round, then the
# three programs, each between two tick lines "program size round ticks".
# A failed run notes itself in D:\FAILED.TXT, with its ERRORLEVEL.
batch() {
  echo "@echo off"
  echo "c:"
  # The state a full read of the log without its last call leaves.
  for size in $sizes; do
    echo "cd \\R$size"
    echo "E:\\ZEPHR.EXE /F <NUL >D:\\R$size.TXT"
    echo "if errorlevel 1 call D:\\STATUS.BAT before $size 0"
    echo "copy TEMP2.ZPH D:\\T$size.ZPH >NUL"
    echo "copy ZEPHRCHK.ZPH D:\\C$size.ZPH >NUL"
    echo "copy BBS\\MWORK\\CALLERS.NEW BBS\\MWORK\\CALLERS.LOG >NUL"
  done
  for size in $sizes sample; do
    for ((round = 1; round <= runs; round++)); do
      local programs="read scan zephr resumed"
      [[ $size == sample ]] && programs=zephr
      for program in $programs; do
        local words="$program $size $round"
        case $program in
          read) echo "cd \\S$size"
            command="E:\\BREAD.EXE BBS\\MWORK\\CALLERS.LOG >NUL" ;;
          scan) command="E:\\BSCAN.EXE BBS\\MWORK\\CALLERS.LOG >>D:\\CRS.TXT" ;;
          zephr) [[ $size == sample ]] && echo "cd \\SAMPLE"
            command="E:\\ZEPHR.EXE /F <NUL >D:\\Z$size.TXT"
            echo "if exist LASTCALL.BBS del LASTCALL.BBS" ;;
          resumed) echo "cd \\R$size"
            echo "copy D:\\T$size.ZPH TEMP2.ZPH >NUL"
            echo "copy D:\\C$size.ZPH ZEPHRCHK.ZPH >NUL"
            command="E:\\ZEPHR.EXE <NUL >D:\\G$size.TXT"
            echo "if exist LASTCALL.BBS del LASTCALL.BBS" ;;
        esac
        echo "E:\\TICKS.EXE $words >>D:\\TICKS.TXT"
        echo "$command"
        echo "if errorlevel 1 call D:\\STATUS.BAT $words"
        echo "E:\\TICKS.EXE $words >>D:\\TICKS.TXT"
        if [[ $program == zephr || $program == resumed ]]; then
          echo "if not exist LASTCALL.BBS echo $words: no LASTCALL.BBS >>D:\\FAILED.TXT"
        fi
      done
    done
  done
}

# The exit status read as "at least N", from the top down.
status_batch() {
  echo "@echo off"
  for ((n = 255; n >= 1; n--)); do echo "if errorlevel $n goto s$n"; done
  for ((n = 255; n >= 1; n--)); do printf ':s%d\necho %%1 %%2 %%3: ERRORLEVEL %d >>D:\\FAILED.TXT\ngoto done\n' "$n" "$n"; done
  echo ":done"
}

as_user=()
if [[ $(id -u) == 0 ]]; then
  user=${ZEPHR_DOS_USER:-nobody}
  as_user=(setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups)
  chown "$user:$(id -gn "$user")" "$scratch"
  "${as_user[@]}" test -w "$scratch" -a -x "$scratch" ||
    fail "DOSBox runs as $user, who cannot enter $scratch (a folder above it is closed to others; set TMPDIR)"
fi

# One session: fresh boards, the batch, DOSBox, and the checks of its runs.
session() {
  local cycles=$1 size
  rm -rf "$scratch/C" "$scratch/D"
  mkdir "$scratch/C" "$scratch/D"
  for size in $sizes; do
    local board=$scratch/C/S$size
    cp -R "$root/examples/board/." "$board"
    rm -f "$board/BBS/DISPLAY/.keep"
    for ((copy = 0; copy < $(copies "$size"); copy++)); do cat "$log"; done >"$board/BBS/MWORK/CALLERS.LOG"
    # The same board, its log without the last call and, beside it, whole.
    local resumed=$scratch/C/R$size
    cp -R "$board" "$resumed"
    mv "$resumed/BBS/MWORK/CALLERS.LOG" "$resumed/BBS/MWORK/CALLERS.NEW"
    head -c "$(($(stat -c %s "$resumed/BBS/MWORK/CALLERS.NEW") - last_call_bytes))" \
      "$resumed/BBS/MWORK/CALLERS.NEW" >"$resumed/BBS/MWORK/CALLERS.LOG"
  done
  cp -R "$root/examples/board/." "$scratch/C/SAMPLE"
  rm -f "$scratch/C/SAMPLE/BBS/DISPLAY/.keep"
  dosbox_conf normal "fixed $cycles" >"$scratch/D/DOSBOX.CNF"
  batch | sed 's/$/\r/' >"$scratch/D/RUN.BAT"
  status_batch | sed 's/$/\r/' >"$scratch/D/STATUS.BAT"
  if [[ ${#as_user[@]} -gt 0 ]]; then chown -R "$user:$(id -gn "$user")" "$scratch"; fi

  echo "bench-dos: DOSBox at $cycles cycles, $runs rounds of $(wc -w <<<"$sizes") sizes..." >&2
  local status=0
  HOME=$scratch/D SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "$timeout" \
    "${as_user[@]}" dosbox -conf "$scratch/D/DOSBOX.CNF" \
    -c "mount c \"$scratch/C\"" -c "mount d \"$scratch/D\"" -c "mount e \"$scratch/E\"" \
    -c "call d:\\RUN.BAT" -c "exit" >"$scratch/dosbox-$cycles.log" 2>&1 || status=$?
  if [[ $status == 124 ]]; then
    fail "DOSBox at $cycles cycles did not finish within $timeout seconds (BENCH_DOS_TIMEOUT)"
  fi
  # DOSBox makes the file of a redirection even where the if is false.
  if [[ -s $scratch/D/FAILED.TXT ]]; then
    echo "bench-dos: at $cycles cycles these runs failed:" >&2
    tr -d '\r' <"$scratch/D/FAILED.TXT" | sed 's/^/  /' >&2
    for size in $sizes sample; do
      for said in Z G R; do
        [[ -s $scratch/D/$said$size.TXT ]] && { echo "  ZEPHR.EXE ($said) on $size said:"; tr -d '\r' <"$scratch/D/$said$size.TXT" | sed 's/^/    /'; } >&2
      done
    done
    exit 1
  fi
  local expected=$(($(wc -w <<<"$sizes") * runs * 4 * 2 + runs * 2))
  local got=0
  [[ -f $scratch/D/TICKS.TXT ]] && got=$(wc -l <"$scratch/D/TICKS.TXT")
  if [[ $got != "$expected" ]]; then
    echo "bench-dos: DOSBox at $cycles cycles ended (status $status) with $got of $expected tick lines; its log:" >&2
    cat "$scratch/dosbox-$cycles.log" >&2
    exit 1
  fi
  # BSCAN.EXE's count of CRs against the host's: the loop did its work.
  local size_list=($sizes) line=0
  while read -r word count; do
    local size=${size_list[$((line / runs))]}
    line=$((line + 1))
    [[ $word == CRs && $count == $(($(copies "$size") * log_crs)) ]] ||
      fail "BSCAN.EXE at $cycles cycles counted \"$word $count\" on S$size, not $(($(copies "$size") * log_crs)) CRs"
  done < <(tr -d '\r' <"$scratch/D/CRS.TXT")
  [[ $line == $(($(wc -w <<<"$sizes") * runs)) ]] || fail "BSCAN.EXE at $cycles cycles printed $line counts, not $(($(wc -w <<<"$sizes") * runs))"
  tr -d '\r' <"$scratch/D/TICKS.TXT" | sed "s/^/$cycles /" >>"$scratch/ticks.txt"
}

for cycles in $cycles_list; do session "$cycles"; done

echo "Machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(free -g | awk '/^Mem:/ { print $2 }') GiB RAM, $(uname -sr)"
echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "DOSBox: $(dosbox --version 2>&1 | grep -m1 -o 'DOSBox version [^,]*' || echo unknown), core=normal, fixed cycles"
echo "Times: BIOS ticks read inside DOS, the smallest of $runs rounds; one tick is 55 ms, so a ratio"
echo "to a time of a few ticks is rough. The sample log is $log_bytes bytes, repeated whole."
echo
# Lines "cycles program size round ticks", in pairs: before and after a run.
# The tick count starts again at midnight, after 1,573,040 ticks.
awk -v log_bytes="$log_bytes" '
  function grouped(n,   s) { s = sprintf("%d", n); while (s ~ /[0-9][0-9][0-9][0-9]/) sub(/[0-9][0-9][0-9]($|,)/, ",&", s); return s }
  {
    key = $1 " " $2 " " $3 " " $4
    if (!(key in start)) { start[key] = $5; next }
    took = $5 - start[key]; if (took < 0) took += 1573040
    run = $1 " " $2 " " $3
    if (!(run in best) || took < best[run]) best[run] = took
    if (!(($1 " " $3) in seen)) { seen[$1 " " $3] = 1; order[++rows] = $1 " " $3 }
  }
  END {
    per_second = 1193182 / 65536
    print "| cycles | log (bytes) | read | repne scasb | ZEPHR.EXE /F | ZEPHR.EXE /F / repne scasb | ZEPHR.EXE /F cycles a byte | going on | going on / sample board |"
    print "|---|---|---|---|---|---|---|---|---|"
    for (i = 1; i <= rows; i++) {
      split(order[i], part, " "); cycles = part[1]; size = part[2]
      if (size == "sample") continue
      bytes = int((size + log_bytes - 1) / log_bytes) * log_bytes
      read = best[cycles " read " size] / per_second
      scan = best[cycles " scan " size] / per_second
      zephr = best[cycles " zephr " size] / per_second
      going = best[cycles " resumed " size] / per_second
      sample = best[cycles " zephr sample"] / per_second
      ratio = scan > 0 ? sprintf("%.1f", zephr / scan) : "-"
      versus = sample > 0 ? sprintf("%.2f", going / sample) : "-"
      printf "| %s | %s | %.2f s | %.2f s | %.2f s | %s | %.0f | %.2f s | %s |\n", cycles, grouped(bytes), read, scan, zephr, ratio, zephr * cycles * 1000 / bytes, going, versus
    }
    for (i = 1; i <= rows; i++) {
      split(order[i], part, " ")
      if (part[2] == "sample") printf "| %s | the sample board, %s | | | %.2f s | | | | |\n", part[1], grouped(log_bytes), best[part[1] " zephr sample"] / per_second
    }
  }' "$scratch/ticks.txt"
