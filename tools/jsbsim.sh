#!/usr/bin/env bash
# Installs the JSBSim program when it is missing. Debian has no JSBSim
# package of its own; its flightgear package carries the standalone program
# (needing only libexpat and zlib) among 1.3 GB of simulator data. Only the
# .deb is downloaded, and only usr/games/JSBSim goes to /usr/local/bin.
# Needs root (or sudo) when it installs.
set -euo pipefail

if command -v JSBSim >/dev/null 2>&1 || [ -x /usr/games/JSBSim ] || [ -x /usr/local/bin/JSBSim ]; then
  exit 0
fi
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
echo "installing: JSBSim (from Debian's flightgear package, the program alone)"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y -qq --no-install-recommends libexpat1 zlib1g >/dev/null
# apt downloads as its own user: it needs a folder it may write.
( cd "$work" && apt-get download -qq flightgear >/dev/null 2>&1 ) || {
  $SUDO apt-get update -qq
  ( cd "$work" && apt-get download -qq flightgear >/dev/null )
}
dpkg-deb -x "$work"/flightgear_*.deb "$work/x"
$SUDO install -m 755 "$work/x/usr/games/JSBSim" /usr/local/bin/JSBSim
/usr/local/bin/JSBSim --version >/dev/null
