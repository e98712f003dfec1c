#!/usr/bin/env bash
# The installed program: `cmake --install` into a fresh prefix puts every file where
# Linux looks for it, and the program started from any folder finds its song there,
# a song in the current folder first; a song missing from both ends with the same
# report and exit code as ever, and standard error names where it looked.
# Usage: installed_program.sh BUILD_FOLDER
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/galvorine share/galvorine/breath.MTP share/galvorine/breath.MTI \
            share/galvorine/breath.song share/man/man6/galvorine.6.gz \
            share/applications/galvorine.desktop share/doc/galvorine/copyright; do
  [ -s "$prefix/$file" ] || fail "cmake --install puts no $file"
done
for size in 16 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/galvorine.png
  [ -s "$icon" ] || fail "no ${size}x${size} icon"
  # The PNG header's width and height, big-endian at bytes 16 and 20.
  [ "$(od -An -tu4 --endian=big -j16 -N8 "$icon" | tr -s ' ')" = " $size $size" ] ||
    fail "the ${size}x${size} icon has another size"
done
gzip -t "$prefix/share/man/man6/galvorine.6.gz" || fail "the manual page is no gzip file"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/galvorine.desktop"
fi
grep -q "GNU LGPL 2.1" "$prefix/share/doc/galvorine/copyright" || fail "no notice of AdPlug's licence"

home=$tmp/home
mkdir "$home"
cd "$home"
run() {
  set +e
  "$prefix/bin/galvorine" "$@" </dev/null >"$tmp/out" 2>"$tmp/err"
  code=$?
  set -e
}

# From a folder without a song: the installed one.
run --output last.png --frames 3
[ "$code" = 0 ] || fail "an offline render from another folder exits $code: $(cat "$tmp/err")"
[ -s last.png ] || fail "the render wrote no frame"

# The current folder comes first, even with a broken song in it.
printf 'x' >breath.MTP
run --output last.png --frames 3
[ "$code" = 1 ] || fail "a broken song in the current folder exits $code"
[ "$(cat "$tmp/out")" = $'\nBad file mode in module GALVORINE at address 0A00:0020' ] ||
  fail "a broken song in the current folder reports: $(cat "$tmp/out")"
rm breath.MTP

# Missing from both places: the report as ever, and one line of where it looked.
mv "$prefix/share/galvorine/breath.MTI" "$tmp/"
run --output last.png --frames 3
[ "$code" = 1 ] || fail "a missing song exits $code"
[ "$(cat "$tmp/out")" = $'\nFile not found in module GALVORINE at address 0A00:0010' ] ||
  fail "a missing song reports: $(cat "$tmp/out")"
expected="galvorine: looked for 'breath.MTI' in the current folder '$home' and in '$prefix/share/galvorine'"
[ "$(cat "$tmp/err")" = "$expected" ] || fail "standard error says: $(cat "$tmp/err")"
echo "installed program: every file in place, its song found, its reports unchanged"
