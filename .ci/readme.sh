# What CI's scripts share: their step lines, how they fail, the README's commands, and
# the demo watched under a virtual display. Sourced, from the folder of the source.

started=${started:-$(date +%s)}
step() { echo "== $* ($(($(date +%s) - started)) s)"; }
fail() {
  echo "CI FAILED: $*" >&2
  exit 1
}

# README code blocks (lines indented by four spaces) by section heading and number.
readme_block() {
  awk -v want="$1" -v n="$2" '
    /^## / { section = substr($0, 4); block = 0; inside = 0; next }
    /^    / { if (!inside) { block++; inside = 1 }
              if (section == want && block == n) print substr($0, 5); next }
    { inside = 0 }' README.md
}
readme_blocks() { # SECTION EXPECTED: every command of the section is run by CI
  local count
  count=$(awk -v want="$1" '
    /^## / { section = substr($0, 4); inside = 0; next }
    /^    / { if (!inside && section == want) count++; inside = 1; next }
    { inside = 0 } END { print count + 0 }' README.md)
  [ "$count" = "$2" ] || fail "README section '$1' shows $count commands; CI runs $2"
}
# A command the README gives inline, between backquotes, in a section's text.
readme_inline() { # SECTION TEXT: TEXT is there, verbatim
  awk -v want="$1" '/^## / { section = substr($0, 4); next } section == want' README.md |
    tr '\n' ' ' | grep -qF "\`$2\`" || fail "README section '$1' no longer says \`$2\`"
  printf '%s\n' "$2"
}
setup_section="Set-up on a fresh Debian 12 machine"
banner_line="▄███▄ ▄███▄ ██    ██ ██ ▄███▄ ████▄ ██ █▄ ██ █████"

# A private X server on a free display; sets DISPLAY and xvfb_pid.
start_xvfb() { # SCRATCH_FOLDER
  Xvfb -displayfd 3 -screen 0 1280x960x24 -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$1/display" ] && break
    sleep 0.1
  done
  [ -s "$1/display" ] || fail "Xvfb did not start: $(cat "$1/xvfb.log")"
  export DISPLAY=":$(head -1 "$1/display")"
}

# Runs a command that builds and starts the demo (in a session of its own, so that the
# whole of it can be ended if it hangs), waits for its window, lets it play a few dozen
# frames and ends it with Esc as a user would; then expects exit code 0 and the banner
# in its standard output. Needs DISPLAY and xdotool.
watch_demo_and_escape() { # SCRATCH_FOLDER COMMAND...
  local scratch=$1 window="" code=0
  shift
  setsid "$@" </dev/null >"$scratch/demo.out" 2>"$scratch/demo.err" &
  demo_pid=$!
  # The command installs and builds first; the demo's window comes when that is done.
  for _ in $(seq 1 3600); do
    window=$(xdotool search --onlyvisible --name '^GALVORINE$' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.5
  done
  [ -n "$window" ] || fail "the demo's window never showed: $(tail -20 "$scratch/demo.err")"
  sleep 3
  kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended by itself: $(tail -20 "$scratch/demo.err")"
  xdotool windowfocus --sync "$window" key Escape
  for _ in $(seq 1 60); do
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.5
  done
  kill -0 "$demo_pid" 2>/dev/null && fail "the demo did not end within 30 s of Esc"
  wait "$demo_pid" || code=$?
  demo_pid=""
  [ "$code" = 0 ] || fail "the demo ended with exit code $code: $(tail -20 "$scratch/demo.err")"
  grep -qF "$banner_line" "$scratch/demo.out" ||
    fail "no GALVORINE banner after Esc: $(tail -5 "$scratch/demo.out")"
}
