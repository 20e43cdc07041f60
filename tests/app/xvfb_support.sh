# Shared part of the scripts that drive the program by keys on a real X server (Xvfb); sourced
# by them after they have set SHOTS (a folder for screenshots, or empty). Skips (exit 77) when a
# tool is missing, starts the calling script again inside xvfb-run, and gives it a scratch
# folder WORK with its own home and settings (no association question, no tip of the day),
# removed at exit together with the program started as APP_PID.
set -euo pipefail

for tool in xvfb-run xdotool unzip; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed" >&2
    exit 77
  fi
done

# Without a display of our own, start again inside Xvfb.
if [ -z "${TW_XVFB_INNER:-}" ]; then
  export TW_XVFB_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/twxvfbXXXXXX")
APP_PID=
cleanup() {
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
    kill "$APP_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data TMPDIR=$WORK/tmp
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_DATA_HOME" "$TMPDIR" "$XDG_CONFIG_HOME/VLM/tarnwell"
printf '[Default]\nPromptAssociate=2\nShowTipsAtStartup=0\n' > "$XDG_CONFIG_HOME/VLM/tarnwell/tarnwell.ini"

fail() {
  echo "FAILED: $*" >&2
  shot failure
  exit 1
}
shot() {
  if [ -n "$SHOTS" ] && command -v import >/dev/null; then
    mkdir -p "$SHOTS"
    import -window root "$SHOTS/$1.png" || true
  fi
}
# Waits until a window with this exact title exists and has the keyboard; prints its id.
window() {
  local id
  for _ in $(seq 1 300); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | tail -1 || true)
    if [ -n "$id" ]; then
      xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id" 2>/dev/null || true
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  fail "no window titled '$1'"
}
# Waits until a window with this title is gone.
gone() {
  for _ in $(seq 1 600); do
    xdotool search --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the window '$1' stayed open"
}
# Waits until a condition (a shell command) holds.
until_true() {
  for _ in $(seq 1 600); do
    if eval "$1"; then
      return 0
    fi
    sleep 0.1
  done
  fail "timed out waiting for: $1"
}
keys() {
  xdotool key --clearmodifiers --delay 60 "$@"
}
