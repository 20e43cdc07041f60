#!/usr/bin/env bash
# Drives the archive window as a person would, on a real X server (Xvfb), with keys only:
#   tarnwell a.zip; select two rows; Extract them into a folder; Delete one row; Add a file;
# then checks the results with independent tools (unzip -t, unzip -Z1, and Python's zipfile and
# 7zz when present).
#
# Usage: tests/app/xvfb_archive_window.sh TARNWELL FIXTURE.zip [SCREENSHOT-FOLDER]
# Exits 0 when everything matched, 1 on a mismatch, 77 when a needed tool is missing.
set -euo pipefail

TARNWELL=$(realpath "$1")
FIXTURE=$(realpath "$2")
SHOTS=${3:-}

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
# No association question and no tip of the day: the window itself is under test.
printf '[Default]\nPromptAssociate=2\nShowTipsAtStartup=0\n' > "$XDG_CONFIG_HOME/VLM/tarnwell/tarnwell.ini"
cp "$FIXTURE" "$WORK/a.zip"
chmod u+w "$WORK/a.zip" # the fixture may be read-only; a read-only archive is refused
printf 'added by the Add command\n' > "$WORK/new.txt"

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
names() {
  unzip -Z1 "$WORK/a.zip" | sort | tr '\n' ' '
}

cd "$WORK"
"$TARNWELL" a.zip &
APP_PID=$!

MAIN=$(window "Tarnwell: - a.zip")
until_true '[ -n "$(xdotool getwindowname "$MAIN")" ]'
shot 1-opened
BEFORE=$(names)

# The list has the keyboard: the first two rows of the name-sorted list.
keys Home shift+Down
shot 2-two-rows
keys alt+e
window "Extract to ..." >/dev/null
shot 3a-extract-dialog
keys ctrl+a
xdotool type --delay 20 "$WORK/out"
keys alt+x
gone "Extract to ..."
until_true '[ "$(find "$WORK/out" -type f 2>/dev/null | wc -l)" -eq 2 ]'
shot 3-extracted

# Delete the first row.
window "Tarnwell: - a.zip" >/dev/null
keys Home Delete
window "Delete files:" >/dev/null
shot 4a-delete-dialog
keys Return
gone "Delete files:"
until_true '[ "$(unzip -Z1 "$WORK/a.zip" | wc -l)" -lt "$(echo "$BEFORE" | wc -w)" ]'
shot 4-deleted

# Add new.txt through the file dialog.
window "Tarnwell: - a.zip" >/dev/null
keys alt+a
window "Add Files ..." >/dev/null
sleep 0.5
shot 5a-add-dialog
keys ctrl+a
xdotool type --delay 20 "$WORK/new.txt"
keys Return
gone "Add Files ..."
until_true 'unzip -Z1 "$WORK/a.zip" | grep -qx new.txt'
shot 5-added

# Close the window (Esc ends the program), which must end cleanly.
window "Tarnwell: - a.zip" >/dev/null
keys Escape
STATUS=0
wait "$APP_PID" || STATUS=$?
APP_PID=
[ "$STATUS" -eq 0 ] || fail "tarnwell ended with status $STATUS"

unzip -tq "$WORK/a.zip" >/dev/null || fail "unzip -t rejects the archive"
if command -v python3 >/dev/null; then
  python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' "$WORK/a.zip" ||
    fail "Python's zipfile finds a damaged entry"
fi
if command -v 7zz >/dev/null; then
  7zz t "$WORK/a.zip" >/dev/null || fail "7zz t rejects the archive"
fi
# Expected: the fixture's entries without the deleted (first listed) one, plus new.txt. The
# list shows file names sorted without their folders; folder entries are not listed.
read -r -a EXTRACTED <<<"$(cd "$WORK/out" && find . -type f -printf '%P\n' | sort | tr '\n' ' ')"
FIRST=$(unzip -Z1 "$FIXTURE" | grep -v '/$' | awk -F/ '{print $NF "\t" $0}' | sort | head -1 | cut -f2)
EXPECTED=$( (unzip -Z1 "$FIXTURE" | grep -vx "$FIRST"; echo new.txt) | sort | tr '\n' ' ')
[ "$(names)" = "$EXPECTED" ] || fail "entries are '$(names)', expected '$EXPECTED'"
[ "${#EXTRACTED[@]}" -eq 2 ] || fail "extracted ${EXTRACTED[*]}"
for f in "${EXTRACTED[@]}"; do
  unzip -p "$FIXTURE" "$f" | cmp -s - "$WORK/out/$f" || fail "extracted $f differs from the archive's"
done
echo "ok: extracted ${EXTRACTED[*]}; deleted $FIRST; added new.txt; the archive tests clean"
