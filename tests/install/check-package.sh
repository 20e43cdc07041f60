#!/usr/bin/env bash
# Makes the Debian package with CPack and checks it: lintian reports no error, the
# dependencies computed by dpkg-shlibdeps are there, apt would install it, and it holds the
# programs, the desktop entry and the manual.
# Usage: check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
for tool in cpack dpkg-deb dpkg-shlibdeps lintian fakeroot; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (scripts/ensure-packages.sh installs it)"; exit 77; }
done
out=$(mktemp -d /tmp/tw-package-XXXXXX)
trap 'rm -rf "$out"' EXIT
fail=0
problem() { echo "FAIL: $*"; fail=1; }

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/tarnwell_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$out/cpack.log"; echo "FAIL: no tarnwell_*.deb"; exit 1; }
case $(basename "$deb") in
tarnwell_"$version"_*.deb) ;;
*) problem "package name $(basename "$deb") does not carry version $version" ;;
esac

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libssl3 zlib1g libc6 libstdc++6 shared-mime-info; do
    [[ $depends == *"$lib"* ]] || problem "Depends lacks $lib: $depends"
done
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/tarnwell ./usr/bin/twzip ./usr/bin/tarnwell-shell-register \
    ./usr/share/applications/tarnwell.desktop ./usr/share/tarnwell/manual/en/index.html \
    ./usr/share/icons/hicolor/256x256/apps/tarnwell.png; do
    grep -q " $file\$" <<<"$contents" || problem "the package lacks $file"
done
# Everything belongs to root, as dpkg will install it.
if grep -v ' root/root ' <<<"$contents" | grep -q .; then
    problem "files not owned by root: $(grep -v ' root/root ' <<<"$contents" | head -3)"
fi

# lintian: errors fail the test; warnings are shown.
if ! lintian --fail-on error --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1; then
    problem "lintian:"
    cat "$out/lintian.log"
elif [ -s "$out/lintian.log" ]; then
    cat "$out/lintian.log"
fi

# apt resolves it on this system (a simulation: nothing is installed).
if command -v apt-get >/dev/null; then
    apt-get install --simulate --no-install-recommends "$deb" >"$out/apt.log" 2>&1 ||
        { problem "apt-get install --simulate:"; cat "$out/apt.log"; }
fi

[ $fail -eq 0 ] && echo "$(basename "$deb"): lintian clean of errors, dependencies $depends"
exit $fail
