#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the app need, only
# when something is missing. Run as root on Debian 12.
set -euo pipefail

packages=(
    cmake g++ make pkg-config ccache python3
    juce-modules-source libjack-jackd2-dev libasound2-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxcomposite-dev libxext-dev
    libgtest-dev
    clang libclang-rt-14-dev
    xvfb xauth openbox fonts-dejavu-core fonts-lato jackd2
    xdotool x11-apps x11-utils python3-xlib imagemagick strace
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
