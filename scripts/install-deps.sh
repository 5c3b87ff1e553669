#!/usr/bin/env bash
# Installs what building and testing Tavlo needs on Debian 12. Skips apt when all is present.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-image-formats-plugins libgl-dev
    libopencv-video-dev libopencv-calib3d-dev libopencv-imgproc-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    libxml2-utils
    help2man librsvg2-bin desktop-file-utils dpkg-dev lintian
    libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd="sudo"
    fi
    $sudo_cmd apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
