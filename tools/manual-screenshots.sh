#!/usr/bin/env bash
# Takes the manual's screenshots from the real program, once per interface language, into
# resources/manual/<en|zh_CN|zh_TW>/images/. Re-run it whenever a window changes:
#
#   tools/manual-screenshots.sh [BUILD_DIR]     (default: ./build)
#   TW_SHOTS_ONLY="viewer test" tools/manual-screenshots.sh   (only these pictures)
#
# It builds tarnwell, twzip and tarnwell-shell-register in BUILD_DIR, starts a private X
# server (xvfb-run), and for each shot starts the program with a fresh home, waits for the
# window, drives it with xdotool keys and photographs it with ImageMagick's import. A window
# that does not appear in time is reported and its old picture is kept.
# Needs: xvfb-run, xdotool, import (ImageMagick), rsvg-convert, and a Chinese font
# (fonts-wqy-microhei) for the Chinese pictures.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

if [ -z "${TW_SHOTS_IN_X:-}" ]; then
    for tool in xvfb-run xdotool import rsvg-convert; do
        command -v "$tool" >/dev/null || { echo "manual-screenshots: $tool is missing" >&2; exit 1; }
    done
    fc-list :lang=zh | grep -q . || echo "manual-screenshots: no Chinese font; the Chinese pictures will show boxes" >&2
    cmake --build "$build" --target tarnwell twzip tarnwell-shell-register
    # No key autorepeat: on a busy machine a key held a moment too long would type into the dialog.
    exec env TW_SHOTS_IN_X=1 xvfb-run -a -s "-screen 0 1280x960x24 -dpi 96 -ardelay 60000" "$0" "$build"
fi

bin=$build/bin
work=$(mktemp -d /tmp/tw-shots-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export QT_SCALE_FACTOR=1

# ---- helpers -------------------------------------------------------------------------------

# A fresh home with the given [Default] settings lines.
new_home() {
    home=$work/home-$RANDOM$RANDOM
    mkdir -p "$home/.config/VLM/tarnwell" "$home/.local/share" "$home/tmp"
    { echo "[Default]"; for line in "$@"; do echo "$line"; done; } >"$home/.config/VLM/tarnwell/tarnwell.ini"
    export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share TMPDIR=$home/tmp
}

# The visible windows of a process, as "area id name" lines, smallest first.
windows_of() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        echo "$((WIDTH * HEIGHT)) $id $(xdotool getwindowname "$id")"
    done | sort -n
}

# Waits (up to 20 s) for a visible window of the process whose name matches the pattern
# ("" for any; "largest" picks the biggest, otherwise the smallest is taken); prints its id.
wait_window() {
    local pid=$1 pattern=$2 pick=${3:-smallest} tries
    for tries in $(seq 80); do
        local list
        list=$(windows_of "$pid" | grep -E -- "^[0-9]+ [0-9]+ .*${pattern}" || true)
        if [ -n "$list" ]; then
            sleep 1 # let it paint
            list=$(windows_of "$pid" | grep -E -- "^[0-9]+ [0-9]+ .*${pattern}" || true)
            if [ "$pick" = largest ]; then echo "$list" | tail -1 | cut -d' ' -f2; else echo "$list" | head -1 | cut -d' ' -f2; fi
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.25
    done
    return 1
}

# Waits (up to 10 s) for a visible window of the process other than the given one and big
# enough to be a dialog (menus and tool tips are not); prints the smallest such window's id.
wait_other_window() { # pid, id of the window to pass over
    local pid=$1 not=$2 tries
    local dialogs='$2 != not && $1 >= 20000'
    for tries in $(seq 40); do
        if windows_of "$pid" | awk -v not="$not" "$dialogs" | grep -q .; then
            sleep 1 # let it paint
            windows_of "$pid" | awk -v not="$not" "$dialogs { print \$2; exit }"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.25
    done
    return 1
}

shot() { # window id, picture name
    import -window "$1" -strip "$images/$2.png"
    echo "  $lang/images/$2.png"
}

finish() { # pid
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

missing() {
    echo "  $lang/images/$1.png: the window did not appear; the old picture stays" >&2
    missed+=("$lang/$1")
}
missed=()

# True when the picture is to be taken this run (TW_SHOTS_ONLY: names separated by spaces).
wanted() { # picture name
    [ -z "${TW_SHOTS_ONLY:-}" ] || [[ " $TW_SHOTS_ONLY " == *" $1 "* ]]
}

# Starts tarnwell with the arguments in the background; sets $pid.
start() {
    "$bin/tarnwell" "$@" >/dev/null 2>&1 &
    pid=$!
}

# Starts tarnwell with the arguments and photographs its smallest visible window (or the one
# whose name matches the pattern); a second try when the first one sees no window.
shoot_command() { # picture name, name pattern, arguments...
    local name=$1 pattern=$2 attempt id
    shift 2
    wanted "$name" || return 0
    for attempt in 1 2; do
        start "$@"
        if id=$(wait_window "$pid" "$pattern"); then
            shot "$id" "$name"
            finish "$pid"
            return 0
        fi
        finish "$pid"
    done
    missing "$name"
}

# A program started on a window takes these keys.
keys() { # window id, keys...
    local id=$1
    shift
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    xdotool key --window "$id" --delay 150 "$@"
}

# ---- sample archives -------------------------------------------------------------------------

make_samples() {
    samples=$work/samples
    rm -rf "$samples"
    mkdir -p "$samples/Project/docs" "$samples/Project/src" "$samples/Project/images"
    printf 'Project notes\n=============\n\nThe release is planned for March.\n' >"$samples/Project/README.txt"
    for i in 1 2 3; do
        seq 1 $((i * 400)) | sed "s/^/Chapter $i, line /" >"$samples/Project/docs/chapter$i.txt"
    done
    seq 1 2000 | awk '{ printf "%d;%d;%d\n", $1, $1 * 7 % 101, $1 * 13 % 97 }' >"$samples/Project/docs/measurements.csv"
    printf 'int main()\n{\n    return 0;\n}\n' >"$samples/Project/src/main.c"
    printf '#pragma once\n' >"$samples/Project/src/main.h"
    rsvg-convert -w 256 -h 256 "$root/resources/icons/tarnwell.svg" -o "$samples/Project/images/logo.png"
    (cd "$samples/Project" && "$bin/twzip" add -r -9 "$samples/Project.zip" README.txt docs src images >/dev/null)
    (cd "$samples/Project/docs" && "$bin/twzip" add -p secret "$samples/Letters.zip" chapter1.txt chapter2.txt >/dev/null)
    touch -d '2026-11-02 10:15' "$samples/Project.zip" "$samples/Letters.zip"
}

# ---- the shots ---------------------------------------------------------------------------------

shoot_language() { # folder, locale, overwrite caption, password caption
    lang=$1
    images=$root/resources/manual/$lang/images
    mkdir -p "$images"
    export LANG=$2
    echo "$lang:"
    rsvg-convert -w 64 -h 64 "$root/resources/icons/tarnwell.svg" -o "$images/tarnwell.png"

    # The archive window with an archive.
    new_home PromptAssociate=2 ShowTipsAtStartup=0
    make_samples
    if wanted main-window; then
        start "$samples/Project.zip"
        if id=$(wait_window "$pid" "Project.zip" largest); then
            xdotool windowsize "$id" 900 520
            xdotool windowmove "$id" 0 0
            keys "$id" Home Down Down
            sleep 1
            shot "$id" main-window
        else missing main-window; fi
        finish "$pid"
    fi

    # The association question at start.
    new_home PromptAssociate=0 ShowTipsAtStartup=0
    shoot_command association "" "$samples/Project.zip"

    # The tip of the day.
    new_home PromptAssociate=2 ShowTipsAtStartup=1
    shoot_command tip ""

    # The file-manager commands' dialogs.
    new_home PromptAssociate=2 ShowTipsAtStartup=0
    shoot_command add-to-archive "" -addto -files "$samples/Project/docs" "$samples/Project/README.txt"
    shoot_command extract "" -extractplus -files "$samples/Project.zip"
    shoot_command batch-extract "" -extractplus -files "$samples/Project.zip" "$samples/Letters.zip"

    # The password question, then the overwrite question on a second extraction.
    shoot_command password "$4" -extracthere -files "$samples/Letters.zip"
    ! wanted overwrite || "$bin/tarnwell" -extracthere -files "$samples/Project.zip" >/dev/null 2>&1 || true
    shoot_command overwrite "$3" -extracthere -files "$samples/Project.zip"

    # The archive window's own dialogs: Options > Password, Add, Comment, New, Delete, View,
    # the batch wizard.
    local name_key name key
    for name_key in "add-password:alt+o p" "add-files:alt+a" "comment:alt+c" "new-archive:ctrl+n" "test:alt+t" \
        "delete:Delete" "viewer:alt+v" "batch-wizard:ctrl+alt+z"; do
        name=${name_key%%:*}
        key=${name_key#*:}
        wanted "$name" || continue
        new_home PromptAssociate=2 ShowTipsAtStartup=0
        make_samples
        start "$samples/Project.zip"
        if main=$(wait_window "$pid" "Project.zip" largest); then
            xdotool windowsize "$main" 900 520
            # shellcheck disable=SC2086 # one key name per word
            keys "$main" Home Down $key
            if id=$(wait_other_window "$pid" "$main") && [ -n "$id" ]; then
                shot "$id" "$name"
            else missing "$name"; fi
        else missing "$name"; fi
        finish "$pid"
    done
}

shoot_language en en_US.UTF-8 "Overwrite file" "Password required"
shoot_language zh_CN zh_CN.UTF-8 "覆盖文件" "需要密码"
shoot_language zh_TW zh_TW.UTF-8 "覆寫檔案" "需要密碼"
[ ${#missed[@]} -eq 0 ] || echo "not photographed: ${missed[*]}" >&2
