#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what lands there: every file the
# program needs, nothing outside its places, desktop-file-validate on every desktop file,
# appstreamcli on the metainfo, icon sizes, and the installed programs finding their data.
# Usage: check-install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
for tool in desktop-file-validate appstreamcli python3; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (scripts/ensure-packages.sh installs it)"; exit 77; }
done
dest=$(mktemp -d /tmp/tw-install-XXXXXX)
trap 'rm -rf "$dest"' EXIT
fail=0
problem() { echo "FAIL: $*"; fail=1; }
# desktop-file-validate must neither fail nor complain (some of its errors keep status 0).
validate() {
    local said
    said=$(desktop-file-validate "$1" 2>&1) && [ -z "$said" ] || problem "desktop-file-validate $1: $said"
}

DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
usr=$dest/usr

# Every file the program needs.
required=(
    bin/tarnwell bin/twzip bin/tarnwell-shell-register
    share/applications/tarnwell.desktop
    share/metainfo/org.example.tarnwell.metainfo.xml
    share/icons/hicolor/scalable/apps/tarnwell.svg
    share/man/man1/tarnwell.1.gz share/man/man1/twzip.1.gz share/man/man1/tarnwell-shell-register.1.gz
    share/doc/tarnwell/copyright share/doc/tarnwell/changelog.gz
    share/tarnwell/tarnwell.svg
    "share/tarnwell/Languages/English.lng" "share/tarnwell/Languages/Simplified Chinese.lng"
    "share/tarnwell/Languages/Traditional Chinese.lng"
    "share/tarnwell/Tips/English.txt" "share/tarnwell/Tips/Simplified Chinese.txt"
    "share/tarnwell/Tips/Traditional Chinese.txt"
    share/tarnwell/manual/style.css
    share/tarnwell/manual/en/index.html share/tarnwell/manual/zh_CN/index.html share/tarnwell/manual/zh_TW/index.html
)
for size in 16 22 24 32 48 64 128 256; do
    required+=("share/icons/hicolor/${size}x${size}/apps/tarnwell.png")
done
for file in "${required[@]}"; do
    [ -f "$usr/$file" ] || problem "not installed: $file"
done
for program in tarnwell twzip tarnwell-shell-register; do
    [ -x "$usr/bin/$program" ] || problem "not executable: bin/$program"
done

# Nothing outside those places.
while IFS= read -r file; do
    case ${file#"$dest"} in
    /usr/bin/tarnwell | /usr/bin/twzip | /usr/bin/tarnwell-shell-register) ;;
    /usr/share/tarnwell/* | /usr/share/applications/tarnwell.desktop | /usr/share/metainfo/org.example.tarnwell.metainfo.xml) ;;
    /usr/share/icons/hicolor/*/apps/tarnwell.png | /usr/share/icons/hicolor/scalable/apps/tarnwell.svg) ;;
    /usr/share/man/man1/*.1.gz | /usr/share/doc/tarnwell/*) ;;
    *) problem "unexpected file: ${file#"$dest"}" ;;
    esac
done < <(find "$dest" -type f -o -type l)

# The desktop files.
validate "$usr/share/applications/tarnwell.desktop"
grep -qx 'Exec=tarnwell %F' "$usr/share/applications/tarnwell.desktop" || problem "the entry does not start tarnwell %F"
grep -q '^Name\[zh_CN\]=' "$usr/share/applications/tarnwell.desktop" || problem "no Simplified Chinese name"
grep -q '^Comment\[zh_TW\]=' "$usr/share/applications/tarnwell.desktop" || problem "no Traditional Chinese comment"
appstreamcli validate --no-net "$usr/share/metainfo/org.example.tarnwell.metainfo.xml" >/dev/null ||
    problem "appstreamcli validate: $(appstreamcli validate --no-net "$usr/share/metainfo/org.example.tarnwell.metainfo.xml" 2>&1)"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/org.example.tarnwell.metainfo.xml" ||
    problem "the metainfo has no release $version"

# Each picture has the size of its folder.
python3 - "$usr/share/icons/hicolor" <<'PY' || fail=1
import glob, os, struct, sys
for png in glob.glob(os.path.join(sys.argv[1], "*x*", "apps", "tarnwell.png")):
    size = os.path.basename(os.path.dirname(os.path.dirname(png)))
    with open(png, "rb") as f:
        head = f.read(24)
    width, height = struct.unpack(">II", head[16:24])
    if head[:8] != b"\x89PNG\r\n\x1a\n" or f"{width}x{height}" != size:
        print(f"FAIL: {png} is {width}x{height}, not {size}")
        sys.exit(1)
PY

# The installed programs run and find their data beside them.
"$usr/bin/tarnwell" --version | grep -qx "tarnwell $version" || problem "tarnwell --version"
"$usr/bin/twzip" --help >/dev/null || problem "twzip --help"
home=$dest/home
mkdir -p "$home"
HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_DATA_DIRS=/nonexistent \
    "$usr/bin/tarnwell-shell-register" "$usr/bin/tarnwell" || problem "tarnwell-shell-register"
menu=$home/data/kio/servicemenus/tarnwell-archive.desktop
grep -qx "Icon=$usr/share/tarnwell/tarnwell.svg" "$menu" || problem "service menu icon: $(grep '^Icon=' "$menu" | head -1)"
for file in "$home"/data/kio/servicemenus/*.desktop; do
    validate "$file"
done

[ $fail -eq 0 ] && echo "installed files, desktop entry, service menus and metainfo are in order"
exit $fail
