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

. "$(dirname "$0")/xvfb_support.sh"
cp "$FIXTURE" "$WORK/a.zip"
chmod u+w "$WORK/a.zip" # the fixture may be read-only; a read-only archive is refused
printf 'added by the Add command\n' > "$WORK/new.txt"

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
