#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libcurl4-openssl-dev libpcre2-dev libgumbo-dev nlohmann-json3-dev libssl-dev
    libminizip-dev zlib1g-dev libxlsxwriter-dev libsqlite3-dev
    libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev python3-openpyxl
    clang libclang-rt-14-dev
    tinyproxy
    qt6-base-dev qt6-base-private-dev qt6-webengine-dev libqt6webenginecore6-bin fonts-noto-cjk xvfb xauth libxcb1-dev openbox xdotool qt6-translations-l10n
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
fi
