#!/usr/bin/env bash
# Checks what make dist left in dist/ as a sysop would use it: each package
# unpacked, its sample board copied out and run with the program it
# carries (the Linux one, zephr.exe under wine, ZEPHR.EXE in DOSBox). Every
# run must end with 0 and leave the same files, byte for byte, as the Linux
# run: the clock of the notices is pinned so that the dated ones agree too.
#
# Usage: check-dist.sh [--install]
# --install also installs the .deb for real with apt-get, runs the installed
# program on a copy of /usr/share/doc/zephr/examples/board and removes the
# package again, which must leave nothing behind: for a throwaway machine
# such as CI's.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
install=no
[[ ${1:-} == --install ]] && install=yes

version=$(sed -n 's/^project([a-z]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$(ls dist/zephr_"$version"_*.deb)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zephr-dist-XXXXXX")
# wine's server goes on a few seconds after the last program, writing in its prefix.
# One that has ended already is no failure: the scratch goes either way.
trap '{ wineserver -k && wineserver -w; } 2>/dev/null; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"  # DOSBox runs as nobody when we are root
export ZEPHR_TEST_CLOCK="2026-12-23 21:45" WINEDEBUG=-all WINEPREFIX=$scratch/wine

fail() { echo "check-dist: $*" >&2; exit 1; }

# What a run of the sample board leaves, as one line per file with its sum;
# the programs and documents that an archive keeps beside the board are not
# the board's.
outcome() {
    (cd "$1" && find . -type f ! -iname '*.exe' ! -name '*.DOC' ! -name '*.TXT' ! -name EVENT.BAT ! -name FILE_ID.DIZ |
        LC_ALL=C sort | xargs md5sum)
}

run() {  # label, board, command...: runs the command in the board, wants 0 and the bulletins
    local label=$1 board=$2 status=0
    shift 2
    (cd "$board" && "$@" </dev/null >"$scratch/$label.out" 2>"$scratch/$label.err") || status=$?
    [[ $status == 0 ]] || { cat "$scratch/$label.out" "$scratch/$label.err" >&2; fail "$label: status $status"; }
    [[ -s $board/LASTCALL.BBS && -s $board/LASTCALL.ANS ]] || fail "$label: no bulletins written"
    if [[ -n ${reference:-} ]]; then
        diff <(echo "$reference") <(outcome "$board") >&2 || fail "$label: files differ from the Linux run"
    else
        reference=$(outcome "$board")
    fi
    echo "$label: status 0, $(echo "$reference" | wc -l) files as the Linux run"
}

echo "== $deb"
dpkg-deb -x "$deb" "$scratch/deb"
for f in usr/bin/zephr usr/share/man/man1/zephr.1.gz usr/share/doc/zephr/copyright \
         usr/share/doc/zephr/changelog.Debian.gz usr/share/doc/zephr/changelog.gz \
         usr/share/doc/zephr/examples/board/ZEPHR.CFG usr/share/doc/zephr/docs/bulletin.png; do
    [[ -e $scratch/deb/$f ]] || fail "$deb holds no $f"
done
# Every picture the README shows is there beside it.
for picture in $(zcat "$scratch/deb/usr/share/doc/zephr/README.md.gz" | sed -n 's/^!\[[^]]*\](\([^)]*\))$/\1/p'); do
    [[ -f $scratch/deb/usr/share/doc/zephr/$picture ]] || fail "the README shows $picture, which $deb does not hold"
done
# The board is documentation, copied before it is run: nothing in the
# package is a folder a run writes into.
[[ ! -e $scratch/deb/usr/share/doc/zephr/examples/board/BBS/DISPLAY ]] ||
    fail "$deb holds the board's DISPLAY folder, which a run writes into"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "$deb is not version $version"
if readelf -S "$scratch/deb/usr/bin/zephr" | grep -q '\.symtab'; then fail "usr/bin/zephr is not stripped"; fi
[[ $("$scratch/deb/usr/bin/zephr" --version) == "zephr $version" ]] || fail "usr/bin/zephr --version is not zephr $version"
# As the manual says: copy the board, make its DISPLAY folder, run it.
try_board() {  # from, to
    cp -R "$1" "$2"
    mkdir "$2/BBS/DISPLAY"
}
try_board "$scratch/deb/usr/share/doc/zephr/examples/board" "$scratch/linux"
run linux "$scratch/linux" "$scratch/deb/usr/bin/zephr"

if [[ $install == yes ]]; then
    apt-get install -y --no-install-recommends "./$deb" >/dev/null
    [[ $(man -w zephr) == /usr/share/man/man1/zephr.1.gz ]] || fail "man finds no zephr(1)"
    try_board /usr/share/doc/zephr/examples/board "$scratch/installed"
    run installed "$scratch/installed" zephr
    apt-get remove -y zephr >/dev/null
    [[ ! -e /usr/bin/zephr ]] || fail "apt-get remove left /usr/bin/zephr"
    [[ ! -e /usr/share/doc/zephr ]] || fail "apt-get remove left /usr/share/doc/zephr"
fi

for bits in 64 32; do
    name=zephr-$version-win$bits
    echo "== dist/$name.zip"
    unzip -q "dist/$name.zip" -d "$scratch/win$bits"
    run "win$bits" "$scratch/win$bits/$name/board" wine "$scratch/win$bits/$name/zephr.exe"
done

echo "== dist/ZEPHR-$version-DOS.ZIP"
# Unpacked into a folder of its own, C:\DOORS\ZEPHR, so that nothing may
# count on the C:\ZEPHR the manual names.
dosc=$scratch/dosc
dos=$dosc/DOORS/ZEPHR
mkdir -p "$dos"
unzip -q "dist/ZEPHR-$version-DOS.ZIP" -d "$dos"
for f in ZEPHR.DOC README.TXT LICENSE.TXT CHANGES.TXT FILE_ID.DIZ EVENT.BAT; do
    [[ -f $dos/$f ]] || fail "the DOS zip holds no $f"
    [[ $(grep -vc $'\r$' "$dos/$f") == 0 ]] || fail "$f has a line without CR LF"
    # 79 characters at most, so that TYPE does not wrap a line on 80 columns.
    if tr -d '\r' <"$dos/$f" | LC_ALL=C grep -q '^.\{80,\}'; then fail "$f has a line over 79 characters"; fi
done
if tr -d '\r' <"$dos/FILE_ID.DIZ" | LC_ALL=C grep -q '^.\{46,\}' || (($(wc -l <"$dos/FILE_ID.DIZ") > 10)); then
    fail "FILE_ID.DIZ is more than 10 lines of 45 characters"
fi
# ZEPHR.DOC is the DOS manual in code page 437, not the Linux man page.
if grep -q -e 'User Commands' -e crontab -e systemd -e /usr/share "$dos/ZEPHR.DOC"; then
    fail "ZEPHR.DOC speaks of Linux"
fi
for words in 'CALL EVENT.BAT' 'C:\ZEPHR' ERRORLEVEL SHARE 386 "needs $(od -An -tu2 -j2 -N12 "$dos/ZEPHR.EXE" | awk '{
        file = $1 == 0 ? $2 * 512 : ($2 - 1) * 512 + $1
        print int((16 + int((file - $4 * 16 + 15) / 16) + $6 + 63) / 64) }') KB"; do
    grep -qF "$words" "$dos/ZEPHR.DOC" || fail "ZEPHR.DOC does not say $words"
done
iconv -f CP437 -t UTF-8 "$dos/ZEPHR.DOC" | grep -q '═' || fail "ZEPHR.DOC is not in code page 437"

# ZEPHR /? answers and touches nothing.
(cd "$dos" && bash "$here/tests/dos/run-in-dosbox.sh" ZEPHR.EXE /? </dev/null >"$scratch/usage.txt") ||
    fail "ZEPHR /? did not end with 0"
grep -q "^ZEPHR $version " "$scratch/usage.txt" || fail "ZEPHR /? printed no usage"
[[ ! -e $dos/TEMP2.ZPH ]] || fail "ZEPHR /? ran the board"

# As the board's event batch does it: CALL EVENT.BAT in that folder, and
# the batch goes on to its next line. DOSBox runs as nobody when we are
# root, as for the tests, so that read-only means read-only.
dos_event() {
    printf '%s\r\n' '@ECHO OFF' "SET ZEPHR_TEST_CLOCK=$ZEPHR_TEST_CLOCK" 'C:' 'CD \DOORS\ZEPHR' \
        'CALL EVENT.BAT' 'ECHO back>C:\BACK.TXT' >"$dosc/BOARD.BAT"
    local as_user=()
    if [[ $(id -u) == 0 ]]; then
        chown -R nobody:"$(id -gn nobody)" "$dosc"
        as_user=(setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups)
    fi
    printf '[sdl]\nusescancodes=false\n[mixer]\nnosound=true\n[dos]\nxms=false\nems=false\n' >"$scratch/dosbox.conf"
    HOME=$scratch SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 "${as_user[@]}" \
        dosbox -conf "$scratch/dosbox.conf" -c "mount c \"$dosc\"" -c 'call c:\BOARD.BAT' -c exit \
        >"$scratch/dosbox.log" 2>&1
    [[ $(id -u) == 0 ]] && chown -R 0:0 "$dosc"
    [[ -f $dosc/BACK.TXT ]] || { cat "$scratch/dosbox.log" >&2; fail "after CALL EVENT.BAT the board's batch did not go on"; }
    [[ ! -e $dosc/DOORS/ZEPHR/ERRORS.TXT ]] || fail "EVENT.BAT wrote: $(cat "$dosc/DOORS/ZEPHR/ERRORS.TXT")"
}
run dos "$dos" dos_event
echo "dist: every package ran its sample board"
