#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git zip unzip
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev zlib1g-dev libpng-dev libjpeg-dev libfreetype-dev
  libogg-dev libvorbis-dev libtheora-dev libflac-dev
  angelscript-dev libangelscript-addon2.35.1 libmcpp-dev libconcurrentqueue-dev libstb-dev
  libvulkan-dev mesa-vulkan-drivers glslang-tools libspirv-cross-c-shared-dev
  spirv-tools
  vulkan-validationlayers
  xvfb xauth libgl1-mesa-dri libegl-mesa0 libegl1 fonts-freefont-ttf fonts-dejavu-core xdotool
  tesseract-ocr
  fonts-terminus-otb
  libssl-dev libzip-dev libode-dev
  libtcod-dev libbullet-dev libboost-graph-dev
  libcairo2-dev
  python3 python3-pil
  stress-ng
  clang-14 libclang-rt-14-dev lld-14
)
if [[ "${ZUL_WINDOWS:-1}" == 1 ]]; then
  PACKAGES+=(mingw-w64 g++-mingw-w64-x86-64-posix wine64 nasm dpkg-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
