#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need (run as root), plus
# any further packages named as arguments.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config patch
    juce-modules-source fst-dev
    libx11-dev libxcb1-dev libx11-xcb-dev libxtst-dev xvfb xauth
    libflac-dev libvorbis-dev libogg-dev
    googletest libgtest-dev
    valgrind
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "== all build packages already installed"
    exit 0
fi

echo "== installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q "${missing[@]}"
