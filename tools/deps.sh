#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, quietly and only
# those that are missing. Needs root (or sudo) when something is missing.
# With --panel, only those the panel in the browser needs.
set -euo pipefail

# What the panel in the browser needs (tools/run.sh: deps.sh --panel) ...
packages=(
  cmake make g++ pkg-config
  libcairo2-dev libpng-dev libgif-dev libfreetype-dev libfontconfig-dev fonts-liberation
  nlohmann-json3-dev libcpp-httplib-dev libssl-dev libdeflate-dev libqrencode-dev
)
# ... and what the tests, the benchmark, the fuzzers and the Windows
# deliverables add, with the programs the tests run (tools/prerequisites.txt):
# ImageMagick's identify is the independent reader the artwork tests check
# our BMP and PNG files against.
if [ "${1:-}" = "--panel" ]; then
  shift
else
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
    g++-mingw-w64-i686 binutils-mingw-w64-i686 binutils gcc
    clang clang-format libclang-rt-14-dev
    imagemagick jq curl time iproute2 util-linux
  )
fi
# Extra packages a caller asks for (e.g. the browser tests' chromium).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The flight dynamics program, which no Debian package installs alone.
bash "$(dirname "$0")/jsbsim.sh"
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
