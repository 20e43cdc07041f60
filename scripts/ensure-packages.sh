#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# apt-get runs as root, otherwise through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  zlib1g-dev libssl-dev libdeflate-dev libisal-dev
  qt6-base-dev qt6-base-dev-tools
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zip unzip 7zip python3 libarchive-tools time
  shared-mime-info
  clang clang-format libclang-rt-14-dev
  xvfb xauth
  librsvg2-bin
  desktop-file-utils appstream lintian fakeroot dpkg-dev
  libglib2.0-bin xdotool imagemagick openbox x11-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
