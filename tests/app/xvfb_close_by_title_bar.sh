#!/usr/bin/env bash
# Closes windows with the close button of their title bar, as a person would, on a real X
# server (Xvfb) with a window manager (openbox):
#   tarnwell a.zip; Batch > "Batch zip" (Ctrl+Alt+Z), the wizard closed by its title bar; the
#   archive window takes keys again (Alt+F, Return opens "New archive ...");
#   Alt+V views the entry, the viewer closed by its title bar: its folder goes; another program
#   rewrites the archive: the archive window asks whether to reload it.
#
# Usage: tests/app/xvfb_close_by_title_bar.sh TARNWELL [SCREENSHOT-FOLDER]
# Exits 0 when everything matched, 1 on a mismatch, 77 when a needed tool is missing.
set -euo pipefail

TARNWELL=$(realpath "$1")
SHOTS=${2:-}

for tool in xvfb-run xdotool openbox xprop xwininfo python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed" >&2
    exit 77
  fi
done

source "$(dirname "$0")/xvfb_support.sh"

export XDG_RUNTIME_DIR=$WORK/run
mkdir -m 0700 "$XDG_RUNTIME_DIR"
python3 - "$WORK/a.zip" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("notes.txt", "".join("line %d of the notes\n" % n for n in range(1, 100)))
EOF

WM_PID=
stop_wm() {
  if [ -n "$WM_PID" ]; then
    kill "$WM_PID" 2>/dev/null || true
  fi
  cleanup
}
trap stop_wm EXIT
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
until_true 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'

# Clicks the close button at the right end of the window's title bar (openbox's default
# layout), which the window manager turns into the window's close request.
close_by_title_bar() {
  local id=$1 x y width extents left right top bottom
  x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $4}')
  width=$(xwininfo -id "$id" | awk '/Width:/ {print $2}')
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //')
  IFS=', ' read -r left right top bottom <<<"$extents"
  [ -n "$top" ] && [ "$top" -gt 4 ] || fail "window $id has no title bar (extents: $extents)"
  xdotool mousemove $((x + width + right - top / 2 - 3)) $((y - top / 2)) click 1
}
view_folders() {
  find "$XDG_RUNTIME_DIR" -mindepth 2 -maxdepth 2 -name 'TW*' 2>/dev/null | wc -l
}

cd "$WORK"
"$TARNWELL" a.zip &
APP_PID=$!
MAIN_TITLE="Tarnwell: - a.zip"
MAIN=$(window "$MAIN_TITLE")
sleep 0.5
shot 1-opened

# The batch wizard, closed by its title bar: the archive window works again.
keys ctrl+alt+z
WIZARD=$(window "Tarnwell: Batch Zip")
sleep 0.3
shot 2-wizard
close_by_title_bar "$WIZARD"
gone "Tarnwell: Batch Zip"
window "$MAIN_TITLE" >/dev/null
sleep 0.3
keys alt+f
sleep 0.3
shot 3-file-menu
keys Return
window "Create new archive ..." >/dev/null
sleep 0.5
shot 4-new-archive-dialog
keys Escape
gone "Create new archive ..."

# The text viewer, closed by its title bar: its folder goes with it.
window "$MAIN_TITLE" >/dev/null
sleep 0.3
keys ctrl+a
keys alt+v
VIEWER=$(window "View - notes.txt")
sleep 0.5
shot 5-viewer
[ "$(view_folders)" -eq 1 ] || fail "no view folder while the viewer is open"
close_by_title_bar "$VIEWER"
gone "View - notes.txt"
until_true '[ "$(view_folders)" -eq 0 ]'

# Another program rewrites the archive: the window asks whether to reload it.
window "$MAIN_TITLE" >/dev/null
python3 - "$WORK/a.zip" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "a") as z:
    z.writestr("added.txt", "by another program\n")
EOF
window "Confirm" >/dev/null
sleep 0.3
shot 6-reload-question
keys Return
gone "Confirm"
sleep 0.3
shot 7-reloaded

window "$MAIN_TITLE" >/dev/null
keys Escape
STATUS=0
wait "$APP_PID" || STATUS=$?
APP_PID=
[ "$STATUS" -eq 0 ] || fail "tarnwell ended with status $STATUS"
[ -z "$(find "$XDG_RUNTIME_DIR" -name 'TW*' 2>/dev/null)" ] || fail "left behind: $(find "$XDG_RUNTIME_DIR" -name 'TW*')"
echo "ok: wizard and viewer closed by their title bars; the window took keys, the view folder went, the rewrite was asked about"
