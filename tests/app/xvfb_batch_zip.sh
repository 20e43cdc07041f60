#!/usr/bin/env bash
# Drives Batch > "Batch zip" of the archive window as a person would, on a real X server
# (Xvfb), with keys only: Ctrl+Alt+Z; "Process files and folders"; two files of src/x added
# through the file dialog; the proposed archive src/src.zip; Start; Esc closes the wizard and
# then the program. Checks the archive with unzip (test, names, bytes) and that the wizard
# opened src/ with the desktop's opener (a stand-in xdg-open on PATH records it).
#
# Usage: tests/app/xvfb_batch_zip.sh TARNWELL [SCREENSHOT-FOLDER]
# Exits 0 when everything matched, 1 on a mismatch, 77 when a needed tool is missing.
set -euo pipefail

TARNWELL=$(realpath "$1")
SHOTS=${2:-}

. "$(dirname "$0")/xvfb_support.sh"
mkdir -p "$WORK/bin" "$WORK/src/x"
# The opener the desktop would start: records what it was asked to open.
cat > "$WORK/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\\n' "\${1#file://}" >> "$WORK/opened.txt"
EOF
chmod +x "$WORK/bin/xdg-open"
export PATH=$WORK/bin:$PATH
printf 'first file\n' > "$WORK/src/x/a.txt"
head -c 70000 /dev/urandom > "$WORK/src/x/b.bin"
printf 'not chosen\n' > "$WORK/src/x/c.txt"

cd "$WORK"
"$TARNWELL" &
APP_PID=$!
MAIN_TITLE="Tarnwell:  "
WIZARD="Tarnwell: Batch Zip"
window "$MAIN_TITLE" >/dev/null
shot 1-window

keys ctrl+alt+z
window "$WIZARD" >/dev/null
sleep 0.3
shot 2-process-mode
# "Process files and folders" is chosen: Enter is Next.
keys Return
sleep 0.3
shot 3-sources
# The focus is on "Add Files ...": its file dialog takes the folder, then the two names.
keys space
until_true 'xdotool search --name "^Open\$" >/dev/null 2>&1'
window "Open" >/dev/null
sleep 0.5
keys ctrl+a
xdotool type --delay 20 "$WORK/src/x/"
keys Return
sleep 0.5
xdotool type --delay 20 '"a.txt" "b.bin"'
shot 4a-file-dialog
keys Return
gone "Open"
window "$WIZARD" >/dev/null
sleep 0.3
shot 4-sources-added
keys Return
sleep 0.3
shot 5-zip-options
# The proposed archive: the parent of the files' folder, named after it.
keys Return
sleep 0.3
shot 6-start-now
keys Return
until_true '[ -f "$WORK/src/src.zip" ] && [ -f "$WORK/opened.txt" ]'
sleep 0.5
shot 7-complete
keys Escape
gone "$WIZARD"

window "$MAIN_TITLE" >/dev/null
keys Escape
STATUS=0
wait "$APP_PID" || STATUS=$?
APP_PID=
[ "$STATUS" -eq 0 ] || fail "tarnwell ended with status $STATUS"

ARCHIVE=$WORK/src/src.zip
unzip -tq "$ARCHIVE" >/dev/null || fail "unzip -t rejects the archive"
NAMES=$(unzip -Z1 "$ARCHIVE" | sort | tr '\n' ' ')
[ "$NAMES" = "a.txt b.bin " ] || fail "entries are '$NAMES', expected 'a.txt b.bin '"
for f in a.txt b.bin; do
  unzip -p "$ARCHIVE" "$f" | cmp -s - "$WORK/src/x/$f" || fail "$f in the archive differs from the file"
done
OPENED=$(cat "$WORK/opened.txt")
[ "${OPENED%/}" = "$WORK/src" ] || fail "opened '$OPENED', expected '$WORK/src'"
echo "ok: src/src.zip holds a.txt and b.bin as on disk; unzip -t passes; src/ opened"
