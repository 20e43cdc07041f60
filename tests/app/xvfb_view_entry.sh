#!/usr/bin/env bash
# Views entries as a person would, on a real X server (Xvfb):
#   tarnwell a.zip; Alt+V shows the first row in the text viewer, Escape closes it and its
#   folder goes; a double-click hands the row to xdg-open (a fake editor that saves the file);
#   the question whether to update the archive is answered Yes; the program is closed.
# Then checks the archive with unzip and that no view folder is left.
#
# Usage: tests/app/xvfb_view_entry.sh TARNWELL [SCREENSHOT-FOLDER]
# Exits 0 when everything matched, 1 on a mismatch, 77 when a needed tool is missing.
set -euo pipefail

TARNWELL=$(realpath "$1")
SHOTS=${2:-}

for tool in xvfb-run xdotool unzip python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed" >&2
    exit 77
  fi
done

source "$(dirname "$0")/xvfb_support.sh"

# The view folders go into a runtime folder of the run's own.
export XDG_RUNTIME_DIR=$WORK/run
mkdir -p "$WORK/bin"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
python3 - "$WORK/a.zip" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("docs/alpha.txt", "".join("line %d of alpha\tend\n" % n for n in range(1, 200)))
    z.writestr("beta.txt", "beta\n")
EOF
ORIGINAL_BETA=$(unzip -p "$WORK/a.zip" beta.txt)

# The desktop's opener: an editor that saves the file it is given a moment later.
cat >"$WORK/bin/xdg-open" <<'EOF'
#!/bin/sh
# The paths of this script need no unquoting.
file=${1#file://}
echo "$file" >>"$WORK/opened"
sleep 1
printf 'saved by the editor\n' >"$file"
EOF
chmod +x "$WORK/bin/xdg-open"
export WORK PATH="$WORK/bin:$PATH"

view_folders() {
  find "$XDG_RUNTIME_DIR" -mindepth 2 -maxdepth 2 -name 'TW*' 2>/dev/null | wc -l
}

cd "$WORK"
"$TARNWELL" a.zip &
APP_PID=$!

MAIN=$(window "Tarnwell: - a.zip")
shot 1-opened

# The list is sorted by name: alpha.txt is the first row.
sleep 0.5
keys Home Down Up
shot 1b-selected
keys alt+v
VIEWER=$(window "View - alpha.txt")
# Without a window manager the dialog is centred on the smaller main window, partly off
# the screen: moved into sight for the picture.
xdotool windowmove "$VIEWER" 0 0 || true
sleep 0.5
shot 2-viewer
[ "$(view_folders)" -eq 1 ] || fail "no view folder while the viewer is open"
until_true '[ -f "$(find "$XDG_RUNTIME_DIR" -path "*/TW0010/alpha.txt" | head -1)" ]'
keys Escape
gone "View - alpha.txt"
until_true '[ "$(view_folders)" -eq 0 ]'

# A double-click on the first row opens it with the desktop's program.
window "Tarnwell: - a.zip" >/dev/null
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
LIST_X=$((WIDTH / 4))
# The first row lies just below the column header; the list starts below the tool bars.
for y in $(seq 100 12 260); do
  xdotool mousemove --window "$MAIN" "$LIST_X" "$y" click --repeat 2 --delay 80 1
  for _ in $(seq 1 30); do
    [ -s "$WORK/opened" ] && break 2
    sleep 0.1
  done
done
[ -s "$WORK/opened" ] || fail "the double-click opened nothing"
OPENED=$(head -1 "$WORK/opened")
case "$OPENED" in
  "$XDG_RUNTIME_DIR"/tarnwell-*/TW00??/*) ;;
  *) fail "opened $OPENED, not a file in the private folder" ;;
esac
NAME=$(basename "$OPENED")

# The editor saves; the program asks whether to update the archive; Yes.
QUESTION=$(window "Confirm")
sleep 0.3
shot 3-question
keys Return
gone "Confirm"
if [ "$NAME" = "alpha.txt" ]; then ENTRY=docs/alpha.txt; else ENTRY=$NAME; fi
until_true '[ "$(unzip -p "$WORK/a.zip" "$ENTRY" 2>/dev/null)" = "saved by the editor" ]'
shot 4-written-back

window "Tarnwell: - a.zip" >/dev/null
keys Escape
STATUS=0
wait "$APP_PID" || STATUS=$?
APP_PID=
[ "$STATUS" -eq 0 ] || fail "tarnwell ended with status $STATUS"

unzip -tq "$WORK/a.zip" >/dev/null || fail "unzip -t rejects the archive"
[ "$(unzip -Z1 "$WORK/a.zip" | sort | tr '\n' ' ')" = "beta.txt docs/alpha.txt " ] || fail "entries are $(unzip -Z1 "$WORK/a.zip")"
if [ "$ENTRY" != beta.txt ]; then
  [ "$(unzip -p "$WORK/a.zip" beta.txt)" = "$ORIGINAL_BETA" ] || fail "beta.txt changed"
fi
[ -z "$(find "$XDG_RUNTIME_DIR" -mindepth 1 2>/dev/null)" ] || fail "left behind: $(find "$XDG_RUNTIME_DIR" -mindepth 1)"
echo "ok: viewed alpha.txt; $ENTRY opened by xdg-open, saved and written back; unzip -t passes; no folder left"
