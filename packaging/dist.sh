#!/usr/bin/env bash
# make dist: builds the program for each target in build-dist/ and packs
# dist/zephr_VERSION_ARCH.deb, dist/zephr-VERSION-win64.zip,
# dist/zephr-VERSION-win32.zip and dist/ZEPHR-VERSION-DOS.ZIP.
#
# VERSION is CMake's PROJECT_VERSION; the newest entry of CHANGELOG.md must
# name it, and its date is the time stamp of every file in every archive,
# so that the same sources give the same archives.
#
# Needs: cmake, g++, g++-multilib, g++-mingw-w64-x86-64, g++-mingw-w64-i686,
# dpkg-dev, groff-base, zip.
#
# lintian finds no error and no warning in the .deb. Of its info tags, two
# are left on purpose:
# - hardening-no-fortify-functions: it is built with _FORTIFY_SOURCE=2
#   (open is fortified), but no other call it makes has a buffer whose size
#   the compiler knows.
# - spelling-error-in-binary "attemp": the status text "Incorrect password
#   attemp" is 25 characters, cut so on purpose, and shown exactly so.
# Other choices made for it: the Debian changelog is changelog.Debian.gz
# and CHANGELOG.md goes beside it as changelog.gz, as for a packaged
# upstream release, and the version has no Debian revision so that package,
# program and archives carry the same one; LICENSE is left out of
# /usr/share/doc/zephr, the copyright file holding the same licence; the
# program is built with dpkg-buildflags' flags with every hardening on, and
# stripped of .comment and .note, as a Debian build does; the sample board is
# an example in /usr/share/doc/zephr/examples, copied before it is run, and
# the package holds nothing a run writes into (no DISPLAY folder either).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
work=build-dist
out=dist

rm -rf "$work/stage" "$out"
mkdir -p "$work/stage" "$out"
stage=$(realpath "$work/stage")

# --- the four builds -------------------------------------------------------

configure() {  # directory, cmake arguments...
    local dir=$1
    shift
    cmake --no-warn-unused-cli -S . -B "$work/$dir" -DZEPHR_TESTS=OFF "$@" >/dev/null
    cmake --build "$work/$dir" -j "$jobs" >/dev/null
}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
configure linux -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
# A PE file holds the time of its link unless told not to.
configure win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_EXE_LINKER_FLAGS_RELWITHDEBINFO=-Wl,--no-insert-timestamp
configure win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
    -DCMAKE_EXE_LINKER_FLAGS_RELWITHDEBINFO=-Wl,--no-insert-timestamp
configure dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos.cmake -DCMAKE_BUILD_TYPE=MinSizeRel

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/linux/CMakeCache.txt")
[[ -n $version ]] || { echo "dist: no PROJECT_VERSION in $work/linux" >&2; exit 1; }
release=$(sed -n 's/^## \([0-9][0-9.]*\) (\([0-9-]*\))$/\1 \2/p' CHANGELOG.md | head -n 1)
if [[ ${release% *} != "$version" ]]; then
    echo "dist: the newest entry of CHANGELOG.md is '${release% *}', the version is $version" >&2
    exit 1
fi
SOURCE_DATE_EPOCH=$(date -u -d "${release#* }" +%s)
export SOURCE_DATE_EPOCH TZ=UTC  # zip keeps local times: UTC ones are the same everywhere

# --- helpers ---------------------------------------------------------------

crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }  # LF text to DOS text
manual() { groff -ww -man -Tascii -P-cbou docs/zephr.1; }  # the man page as plain ASCII
fill() { sed "s/@VERSION@/$version/g; s/@ARCH@/$2/g" "$1"; }

# A zip of what the folder $1 holds, in $2: sorted entries, directories
# included, one time stamp, no owners or Unix times; $3... are zip options.
pack() {
    local tree=$1 archive
    archive=$(realpath -m "$2")
    shift 2
    find "$tree" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
    find "$tree" -type f -iname '*.exe' -exec chmod 755 {} +
    find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    rm -f "$archive"
    (cd "$tree" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | zip -X -q "$@" "$archive" -@)
}

# The sample board, without git's placeholder for the empty DISPLAY folder.
board() {  # destination
    mkdir -p "$1"
    cp -R examples/board/. "$1"
    find "$1" -name .keep -delete
}

# --- the Debian package ----------------------------------------------------

arch=$(dpkg --print-architecture)
root=$stage/deb
DESTDIR=$root cmake --install "$work/linux" --prefix /usr --strip >/dev/null
strip --remove-section=.comment --remove-section=.note "$root/usr/bin/zephr"
doc=$root/usr/share/doc/zephr
rm "$doc/LICENSE"
gzip -9n "$root/usr/share/man/man1/zephr.1" "$doc/README.md"
gzip -9nc CHANGELOG.md >"$doc/changelog.gz"
sed "s/@VERSION@/$version/; s/@DATE@/$(date -u -R -d "@$SOURCE_DATE_EPOCH")/" \
    packaging/debian/changelog | gzip -9n >"$doc/changelog.Debian.gz"
{
    cat packaging/debian/copyright.head
    sed -n '/^Permission/,$p' LICENSE | sed 's/^$/./; s/^/ /'
} >"$doc/copyright"

# Depends: what the program's shared libraries come from, as dpkg-shlibdeps
# reads them, which wants a debian/control to stand in.
mkdir -p "$stage/shlibs/debian"
printf 'Source: zephr\n\nPackage: zephr\nArchitecture: any\n' >"$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O -e"$root/usr/bin/zephr" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || { echo "dist: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

find "$root" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
chmod 755 "$root/usr/bin/zephr"
mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
sed "s/@VERSION@/$version/; s/@ARCH@/$arch/; s/@DEPENDS@/$depends/; s/@SIZE@/$(du -sk "$root/usr" | cut -f1)/" \
    packaging/debian/control.in >"$root/DEBIAN/control"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz --build "$root" "$out/zephr_${version}_$arch.deb" >/dev/null

# --- the Windows zips ------------------------------------------------------

manual >"$stage/manual.txt"
for bits in 64 32; do
    name=zephr-$version-win$bits
    tree=$stage/win$bits/$name
    DESTDIR=$stage/win$bits-install cmake --install "$work/win$bits" --prefix / --strip >/dev/null
    mkdir -p "$tree"
    cp "$stage/win$bits-install/bin/zephr.exe" "$tree/zephr.exe"
    fill packaging/windows/README.txt "$bits-bit" >"$stage/readme.txt"
    crlf "$stage/readme.txt" "$tree/README.txt"
    crlf LICENSE "$tree/LICENSE.txt"
    crlf "$stage/manual.txt" "$tree/zephr.txt"
    board "$tree/board"
    pack "$stage/win$bits" "$out/$name.zip"
done

# --- the DOS zip -------------------------------------------------------------

# The board itself at the top, where ZEPHR.EXE runs: every name 8.3, in
# capitals, stored as made under DOS (zip -k). The DOS documents are their
# own (ZEPHR.DOC is written for DOS, not made from the man page), in code
# page 437 with CR LF, and say how much memory this ZEPHR.EXE needs.
tree=$stage/dos
board "$tree"
cp "$work/dos/ZEPHR.EXE" "$tree/ZEPHR.EXE"
# In KiB rounded up, as the start-up counts it: the PSP, the image and the
# most memory its MZ header asks for beyond it (the whole data segment).
memory=$(od -An -tu2 -j2 -N12 "$tree/ZEPHR.EXE" | awk '{
    file = $1 == 0 ? $2 * 512 : ($2 - 1) * 512 + $1
    print int((16 + int((file - $4 * 16 + 15) / 16) + $6 + 63) / 64) }')
dos_text() {  # source, destination: filled in, CP437, CR LF
    sed "s/@VERSION@/$version/g; s/@MEMORY@/$memory/g" "$1" | iconv -f UTF-8 -t CP437 >"$stage/text"
    crlf "$stage/text" "$2"
}
dos_text packaging/dos/ZEPHR.DOC "$tree/ZEPHR.DOC"
dos_text packaging/dos/README.TXT "$tree/README.TXT"
dos_text packaging/dos/FILE_ID.DIZ "$tree/FILE_ID.DIZ"
dos_text CHANGELOG.md "$tree/CHANGES.TXT"
crlf LICENSE "$tree/LICENSE.TXT"
crlf packaging/dos/EVENT.BAT "$tree/EVENT.BAT"
# A description for a board's file area: at most 10 lines of 45 characters.
if (($(wc -l <"$tree/FILE_ID.DIZ") > 10)) || tr -d '\r' <"$tree/FILE_ID.DIZ" | grep -q '^.\{46,\}'; then
    echo "dist: FILE_ID.DIZ holds more than 10 lines of 45 characters" >&2
    exit 1
fi
if find "$tree" -mindepth 1 | sed "s|^$tree/||" | tr / '\n' | grep -Ev '^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$'; then
    echo "dist: names above are not DOS 8.3 names" >&2
    exit 1
fi
pack "$tree" "$out/ZEPHR-$version-DOS.ZIP" -k

(cd "$out" && ls -l)
