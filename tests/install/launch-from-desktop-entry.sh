#!/usr/bin/env bash
# Installs the build into a temporary prefix and, on a virtual X server, starts the installed
# program from its installed desktop entry with an archive (as a menu or a file manager does,
# through "gio launch"), waits for the archive window and photographs it. The machine is made
# one without an icon theme (XDG_DATA_DIRS holds only the prefix), so the tool bar must show
# Tarnwell's own pictures: the Open button's folder colours are looked for in the picture.
# Usage: launch-from-desktop-entry.sh BUILD_DIR [PICTURE]   (default BUILD_DIR/desktop-launch.png)
set -euo pipefail
build=$(cd "$1" && pwd)
picture=${2:-$build/desktop-launch.png}
for tool in xvfb-run xauth gio xdotool import; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (scripts/ensure-packages.sh installs it)"; exit 77; }
done

if [ -z "${TW_LAUNCH_IN_X:-}" ]; then
    exec env TW_LAUNCH_IN_X=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d /tmp/tw-launch-XXXXXX)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_DATA_DIRS=$prefix/share TMPDIR=$work/tmp PATH=$prefix/bin:$PATH
unset QT_QPA_PLATFORM WAYLAND_DISPLAY XDG_CURRENT_DESKTOP
mkdir -p "$XDG_CONFIG_HOME/VLM/tarnwell" "$XDG_DATA_HOME" "$TMPDIR"
printf '[Default]\nPromptAssociate=2\nShowTipsAtStartup=0\n' >"$XDG_CONFIG_HOME/VLM/tarnwell/tarnwell.ini"
printf 'Launched from the desktop entry.\n' >"$work/readme.txt"
(cd "$work" && "$prefix/bin/twzip" add "$work/Launched.zip" readme.txt >/dev/null)

gio launch "$prefix/share/applications/tarnwell.desktop" "$work/Launched.zip" &
id=""
for _ in $(seq 120); do
    id=$(xdotool search --onlyvisible --name 'Launched\.zip' 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.25
done
if [ -z "$id" ]; then
    echo "FAIL: no window showing Launched.zip appeared"
    exit 1
fi
pid=$(xdotool getwindowpid "$id" 2>/dev/null || true)
sleep 1
import -window "$id" "$picture"
echo "window $(xdotool getwindowname "$id") photographed: $picture"

# The started program is the installed one.
if [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe")" != "$prefix/bin/tarnwell" ]; then
    echo "FAIL: the window belongs to $(readlink "/proc/$pid/exe"), not the installed program"
    exit 1
fi
# The Open button's picture: the compiled-in folder (its front #F7D06F, its back #E0A93A).
colours=$(convert "$picture" -crop 600x90+0+0 -unique-colors txt:- 2>/dev/null || true)
if ! grep -qi '#F7D06F' <<<"$colours" || ! grep -qi '#E0A93A' <<<"$colours"; then
    echo "FAIL: the tool bar shows no picture of Tarnwell's own set (no folder colours in its top 90 rows)"
    exit 1
fi
echo "the tool bar shows its pictures"
