#!/usr/bin/env bash
# Builds GALVORINE for the web: one folder of static files (index.html, the program's
# .js and .wasm, the FM chip's .wasm, the song) that any static web server can serve,
# `python3 -m http.server` included; no server-side code, no extra response headers.
#
# usage: web/build.sh [--tests] [BUILD_DIR]      (default: build-web; the site is BUILD_DIR/site)
#   --tests   also sets up the browser tests (headless Chromium driven by playwright-core)
#             and registers them for `ctest --test-dir BUILD_DIR`; they compare the page
#             with the desktop program's offline render, so build/galvorine (or the program
#             named in GALVORINE_NATIVE) must exist
#
# What it installs when missing (apt-get, through sudo unless run as root):
#   emscripten  the compiler (it brings clang, lld, binaryen and nodejs)
#   dpkg-dev    to unpack Debian's AdPlug source package
#   the desktop's build packages (the README's set-up): the build makes the desktop
#               program in BUILD_DIR/desktop, which draws the site's icons and its
#               link preview
#   chromium, npm, and npm's playwright-core (into BUILD_DIR/npm), for --tests only
#
# The FM chip emulators are the desktop's: AdPlug's, compiled from Debian's source
# package (`apt-get source adplug`) into BUILD_DIR at build time. If apt has no
# source entries, the source side of the archives it uses for the system's suite is
# added first (the same addresses and keys, deb-src) as
# /etc/apt/sources.list.d/galvorine-deb-src.sources.
#
# The build is the project's one CMake tree as the preset "page" configures it
# (`emcmake cmake --preset page`, CMakePresets.json), into BUILD_DIR; afterwards
# `cmake --build BUILD_DIR` rebuilds it. Where the site will be served from and where
# its source can be read come from the environment, for link previews and the page's
# credit line (unset, the build says so: the preview is named relative to the page,
# the credit line links nothing):
#   GALVORINE_SITE_URL=https://example.org/galvorine/  GALVORINE_SOURCE_URL=https://...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

tests=false
build=""
for arg in "$@"; do
  case "$arg" in
    --tests) tests=true ;;
    -h | --help) sed -n '2,32p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "web/build.sh: unknown option '$arg'" >&2; exit 2 ;;
    *) build="$arg" ;;
  esac
done
build=$(realpath -m "${build:-$root/build-web}")
mkdir -p "$build"
started=$SECONDS

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "web/build.sh: installing ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
  fi
}

install_missing emscripten dpkg-dev cmake make g++ pkg-config libsdl2-dev libpng-dev \
  libadplug-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
if $tests; then
  install_missing chromium
  command -v npm >/dev/null || install_missing npm
fi

# --- AdPlug's source, from Debian -------------------------------------------------------
adplug="$build/adplug-src"
if [ ! -f "$adplug/src/nukedopl.c" ]; then
  download="$build/adplug-download"
  rm -rf "$download" "$adplug"
  mkdir -p "$download"
  # As root, apt would hand the download to its sandbox user, who cannot write here.
  source_get=(apt-get source --download-only -qq)
  [ "$(id -u)" -eq 0 ] && source_get+=(-o APT::Sandbox::User=root)
  if ! (cd "$download" && "${source_get[@]}" adplug >/dev/null 2>&1); then
    # The source side of the archives apt already uses for this system's suite.
    . /etc/os-release
    entry=/etc/apt/sources.list.d/galvorine-deb-src.sources
    if ! entries=$("$root/tools/apt_entries.sh" "${VERSION_CODENAME:-bookworm}" deb-src); then
      echo "web/build.sh: apt has no entry for Debian ${VERSION_CODENAME:-bookworm} to fetch" \
        "AdPlug's source from: add a deb-src line for it" >&2
      exit 1
    fi
    echo "web/build.sh: apt knows no source packages; adding $entry (deb-src beside the" \
      "deb entries for ${VERSION_CODENAME:-bookworm}) to fetch AdPlug's source"
    printf '%s\n' "$entries" | $SUDO tee "$entry" >/dev/null
    $SUDO apt-get update -qq
    (cd "$download" && "${source_get[@]}" adplug >/dev/null)
  fi
  dpkg-source --no-check -x "$download"/adplug_*.dsc "$adplug" >/dev/null
fi

# --- the browser tests' tools --------------------------------------------------------------
test_options=()
if $tests; then
  playwright="$build/npm"
  # The newest playwright-core that still runs on Debian 12's Node.js 18.
  playwright_version=1.61.1
  if ! grep -qs "\"version\": \"$playwright_version\"" \
    "$playwright/node_modules/playwright-core/package.json"; then
    mkdir -p "$playwright"
    # playwright-core has no dependencies and never downloads a browser by itself.
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --prefix "$playwright" --no-save \
      --no-audit --no-fund --loglevel=error "playwright-core@$playwright_version"
  fi
  native=$(realpath -m "${GALVORINE_NATIVE:-$root/build/galvorine}")
  if [ ! -x "$native" ]; then
    echo "web/build.sh: the browser tests compare the page with the desktop program, and" \
      "$native is not there: build it first (the README's set-up command), or name it in" \
      "GALVORINE_NATIVE" >&2
    exit 1
  fi
  test_options=(-DPLAYWRIGHT_DIR="$playwright" -DGALVORINE_NATIVE_BINARY="$native"
                -DCHROMIUM=/usr/bin/chromium)
fi

# --- the build ---------------------------------------------------------------------------
# Warnings are errors where the desktop build makes them so (CI, developers).
werror=${GALVORINE_WERROR:-OFF}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
# The project's one tree, as the preset "page" configures it (CMakePresets.json),
# into this build folder.
if ! (cd "$root" && emcmake cmake --preset page -B "$build" -DADPLUG_SOURCE_DIR="$adplug" \
  -DGALVORINE_WERROR="$werror" -DGALVORINE_SITE_URL="${GALVORINE_SITE_URL:-}" \
  -DGALVORINE_SOURCE_URL="${GALVORINE_SOURCE_URL:-}" "${test_options[@]}") \
  >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  exit 1
fi
grep -h "is not set:" "$build/configure.log" | sed 's/^-- /web\/build.sh: /' || true
cmake --build "$build" -j"$jobs"

# --- what a visitor downloads --------------------------------------------------------------
# The link preview is fetched by link previews alone: not in the visitor's total.
site="$build/site"
echo
echo "The site: $site  (built in $((SECONDS - started)) s)"
total=0
total_gzip=0
printf '  %-20s %9s %9s\n' file bytes gzip
for f in "$site"/*; do
  bytes=$(stat -c %s "$f")
  gz=$(gzip -9 -c "$f" | wc -c)
  printf '  %-20s %9d %9d\n' "$(basename "$f")" "$bytes" "$gz"
  [ "$(basename "$f")" = preview.png ] && continue
  total=$((total + bytes))
  total_gzip=$((total_gzip + gz))
done
printf '  %-20s %9d %9d   (all but preview.png)\n' total "$total" "$total_gzip"
echo
echo "Serve it with:  python3 -m http.server --directory $site 8000"
echo "and open http://localhost:8000/"
