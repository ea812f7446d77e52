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
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"  # DOSBox runs as nobody when we are root
export ZEPHR_TEST_CLOCK="2026-12-23 21:45" WINEDEBUG=-all WINEPREFIX=$scratch/wine

fail() { echo "check-dist: $*" >&2; exit 1; }

# What a run of the sample board leaves, as one line per file with its sum;
# the programs and documents that an archive keeps beside the board are not
# the board's.
outcome() {
    (cd "$1" && find . -type f ! -iname '*.exe' ! -name '*.DOC' ! -name '*.TXT' ! -name EVENT.BAT |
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
unzip -q "dist/ZEPHR-$version-DOS.ZIP" -d "$scratch/dos"
for f in ZEPHR.DOC README.TXT LICENSE.TXT EVENT.BAT; do
    [[ $(grep -vc $'\r$' "$scratch/dos/$f") == 0 ]] || fail "$f has a line without CR LF"
done
run dos "$scratch/dos" bash "$here/tests/dos/run-in-dosbox.sh" ZEPHR.EXE
echo "dist: every package ran its sample board"
