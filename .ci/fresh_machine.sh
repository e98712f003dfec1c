#!/usr/bin/env bash
# The README on a fresh Debian 12 machine, as a new user would run it: a root file
# system bootstrapped from the archive this machine's apt already uses (no address of
# our own), holding the base system and nothing else, and in a chroot of it, verbatim
# from the README: both set-up commands (the demo under a virtual display, ended with
# Esc), the recording examples, the song and model tools, both install commands (then
# the installed program from another folder) and the web build with its browser tests.
#
# usage: .ci/fresh_machine.sh [root] [user]     (default: both, one after the other)
#   root  as root, with the source in /root (mode 700, as Debian makes it)
#   user  as a user with sudo, with the source in their home
#
# Each run gets a copy of the pristine root, which is kept in /var/cache/galvorine-ci
# (or $GALVORINE_FRESH_CACHE) and made again when it is missing or older than a week;
# the packages the commands download are kept there too, so only the first run fetches
# them. Must run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/readme.sh
[ "$(id -u)" = 0 ] || fail "the fresh machine is made as root"
export DEBIAN_FRONTEND=noninteractive

suite=bookworm
cache=${GALVORINE_FRESH_CACHE:-/var/cache/galvorine-ci}
pristine=$cache/$suite-root
archives=$cache/archives
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(root user)

work=""
rootfs=""
xvfb_pid=""
demo_pid=""

leave_copy() {
  [ -n "$work" ] || return 0
  # The copy's mounts live in namespaces of its own and end with its processes; never
  # delete through one that might still be there all the same (/dev is the machine's).
  if grep -qF " $work/" /proc/self/mounts; then
    echo "fresh machine: $work is still mounted on; left in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  rootfs=""
  work=""
}
cleanup() {
  [ -n "$demo_pid" ] && kill -- "-$demo_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  leave_copy
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for tool in debootstrap Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || fail "the fresh machine needs $tool"
done

# --- the pristine root ---------------------------------------------------------------
# The archives apt uses here for Debian 12: the main suite, its updates and security.
sources=""
for s in "$suite" "$suite-updates" "$suite-security"; do
  if entry=$(tools/apt_entries.sh "$s" deb); then
    sources+="$entry"$'\n\n'
  fi
done
mirror=$(tools/apt_entries.sh "$suite" deb | awk '/^URIs:/ { print $2; exit }') ||
  fail "apt here names no archive for Debian $suite"
if [ -z "$(find "$pristine/.made" -mtime -7 2>/dev/null)" ]; then
  step "bootstrapping Debian $suite from $mirror"
  rm -rf "$pristine.new"
  mkdir -p "$cache"
  debootstrap "$suite" "$pristine.new" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    fail "debootstrap: $(tail -5 "$cache/debootstrap.log")"
  rm -f "$pristine.new/etc/apt/sources.list"
  printf '%s' "$sources" >"$pristine.new/etc/apt/sources.list.d/debian.sources"
  touch "$pristine.new/.made"
  rm -rf "$pristine"
  mv "$pristine.new" "$pristine"
fi
mkdir -p "$archives/partial"

# A copy of the pristine root with the machine's kernel file systems, name service and
# package cache; services never start in it (there is no init to own them).
enter_copy() {
  work=$(mktemp -d /var/tmp/galvorine-fresh.XXXXXX)
  rootfs=$work/root
  cp -a "$pristine" "$rootfs"
  # This machine's own network set-up, as any new machine on its network has it: the
  # name service, and the certificate authorities it trusts beyond Debian's (taken in
  # when ca-certificates is installed), for apt and for npm.
  cp /etc/resolv.conf "$rootfs/etc/resolv.conf"
  if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$rootfs/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$rootfs/usr/local/share/ca-certificates/"
    echo "cafile=/etc/ssl/certs/ca-certificates.crt" >"$rootfs/etc/npmrc"
  fi
  printf '#!/bin/sh\nexit 101\n' >"$rootfs/usr/sbin/policy-rc.d"
  chmod 755 "$rootfs/usr/sbin/policy-rc.d"
  mkdir -p "$rootfs/.machine"
}

# Runs a command inside the copy: in a mount and process namespace of its own, with
# the machine's /proc, /sys, /dev, /dev/pts and the package cache mounted in, the copy
# made the root (pivot_root, then chroot into it), and everything unmounted and ended
# with its last process however the command ends. A plain chroot would do for most of
# it, but the kernel refuses user namespaces inside one, which browsers and the tests
# of a full disk use as a normal user does on any Debian 12.
inside() { # COMMAND...
  unshare --mount --pid --fork --kill-child --propagation private \
    bash -euc '
      r=$1 archives=$2
      shift 2
      mount --bind "$r" "$r"
      mount -t proc proc "$r/proc"
      mount --bind /sys "$r/sys"
      mount --bind /dev "$r/dev"
      mount --bind /dev/pts "$r/dev/pts"
      mount -t tmpfs -o mode=1777 shm "$r/dev/shm"
      mount --bind "$archives" "$r/var/cache/apt/archives"
      cd "$r"
      pivot_root . .machine
      umount -l /.machine
      exec chroot / "$@"' _ "$rootfs" "$archives" "$@"
}

# A command in a login shell of the person, in the folder of the source.
person=""
as_person() { # COMMAND
  inside /usr/bin/env -i TERM=dumb DISPLAY="${DISPLAY:-}" \
    /bin/su - "$person" -w DISPLAY -c "cd ~/galvorine && $1" </dev/null
}
in_copy() {
  inside /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"
}

# --- one run -------------------------------------------------------------------------
run_readme() { # root | user
  local who=$1 home
  enter_copy
  if [ "$who" = root ]; then
    person=root
    home=/root
  else
    person=galvorine-user
    home=/home/$person
    in_copy apt-get update -qq
    in_copy apt-get install -y -qq sudo >/dev/null
    in_copy useradd -m -s /bin/bash -G sudo "$person"
    echo "$person ALL=(ALL) NOPASSWD:ALL" >"$rootfs/etc/sudoers.d/$person"
  fi
  local source=$rootfs$home/galvorine scratch=$work/scratch
  mkdir -p "$scratch"
  git clone -q --no-hardlinks "$PWD" "$source"
  in_copy chown -R "$person:" "$home/galvorine"
  local log=$scratch/log
  run() { # WHAT COMMAND: the command as the person, its output kept for a failure
    step "$who: $1"
    printf '%s\n' "$2"
    as_person "$2" >"$log" 2>&1 || fail "$1, as $who: $(tail -30 "$log")"
  }

  step "$who: the README's run command, under a virtual display, ended with Esc"
  start_xvfb "$scratch"
  printf '%s\n' "$(readme_block "$setup_section" 1)"
  watch_demo_and_escape "$scratch" bash -c "$(declare -f inside as_person); \
    rootfs=$rootfs archives=$archives person=$person; as_person \"\$1\"" _ \
    "$(readme_block "$setup_section" 1)"
  kill "$xvfb_pid"
  xvfb_pid=""
  unset DISPLAY

  run "the README's test command" "$(readme_block "$setup_section" 2)"
  grep -q "tests passed, 0 tests failed" "$log" || fail "the tests, as $who: $(tail -30 "$log")"
  if grep -A100 "The following tests did not run" "$log" | grep -q "(Skipped)"; then
    fail "tests skipped on a fresh machine, as $who: $(grep -A20 'did not run' "$log")"
  fi

  run "the README's recording commands" "$(readme_block "Recording it" 1)"
  [ "$(find "$rootfs/tmp/frames" -name '*.png' | wc -l)" = 2232 ] ||
    fail "the recording has no 2232 frames, as $who"
  [ "$(in_copy ffprobe -v error -select_streams v:0 -show_entries stream=width,height \
    -of csv=p=0 /tmp/galvorine.mp4)" = "3200,2400" ] || fail "the video is not 3200x2400"
  run "the README's VGM player" "$(readme_block "Recording it" 2)"
  [ -s "$rootfs/tmp/galvorine-vgm.wav" ] || fail "the VGM player wrote no sound, as $who"

  run "the README's song tool commands" "$(readme_block "Editing the song" 1)"
  [ "$(head -c 4 "$rootfs/tmp/breath.vgm")" = "Vgm " ] || fail "the song tool wrote no VGM"
  run "the README's model tool command" "$(readme_block "Editing the song" 2)"
  for f in songs/breath.MTP songs/breath.MTI logo/model_data.cpp; do
    git show "HEAD:$f" | cmp -s - "$source/$f" || fail "$f is not what the tools write"
  done

  run "the README's install command" "$(readme_block "Installing it" 1)"
  # A new login shell, in another folder, as the README says it is found.
  local installed=galvorine
  [ "$who" = root ] && installed='~/.local/bin/galvorine'
  run "the installed program, from /tmp" \
    "cd /tmp && $installed --version && $installed --output /tmp/installed.png --frames 20"
  [ -s "$rootfs/tmp/installed.png" ] || fail "the installed program wrote no frame, as $who"

  if ! in_copy sh -c 'command -v dpkg-shlibdeps' >/dev/null; then
    step "$who: without dpkg-shlibdeps, CPack refuses the package in one line"
    if as_person "cd build && cpack -G DEB" >"$log" 2>&1; then
      fail "CPack built a package without dpkg-shlibdeps, as $who"
    fi
    grep -q "the Debian package needs dpkg-shlibdeps" "$log" ||
      fail "CPack's refusal does not say why: $(tail -5 "$log")"
    ! ls "$source"/build/galvorine_*.deb >/dev/null 2>&1 || fail "a package was left behind"
  fi
  run "the README's package command" "$(readme_block "Installing it" 2)"
  local depends
  depends=$(dpkg-deb -f "$source"/build/galvorine_*.deb Depends)
  echo "Depends: $depends"
  grep -q "libsdl2" <<<"$depends" || fail "the package does not depend on its libraries"
  ! grep -q -- "-dev" <<<"$depends" || fail "the package depends on development packages"
  run "the installed package, from the home folder" \
    "cd ~ && galvorine --version && galvorine --output /tmp/deb.png --frames 20"

  run "the README's web build" "$(readme_block "On a web page" 1)"
  [ -s "$source/build-web/site/index.html" ] || fail "the web build made no site, as $who"
  run "the README's browser tests" "$(readme_inline "Tests, benchmarks, hardening" \
    "web/build.sh --tests && ctest --test-dir build-web --output-on-failure")"
  leave_copy
}

for who in "${runs[@]}"; do
  case "$who" in
    root | user) run_readme "$who" ;;
    *) fail "usage: .ci/fresh_machine.sh [root] [user]" ;;
  esac
done
step "the README on a fresh machine: passed"
