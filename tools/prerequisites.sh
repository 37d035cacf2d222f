#!/usr/bin/env bash
# Checks that every program the build and the tests call is present
# (tools/prerequisites.txt), so that a missing one stops the test command at
# once, with the package to install, instead of failing a test much later.
# Wine counts as present once tools/wine/setup.sh has made its prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=0
while read -r program package; do
  case "$program" in ''|'#'*) continue ;; esac
  if [ "$program" = wine ]; then
    [ -f build/wine/wineprefix/.orvane-ready ] && continue
  elif command -v "$program" >/dev/null 2>&1; then
    continue
  fi
  case "$package" in
    tools/*) echo "missing: $program (run: bash $package)" ;;
    *) echo "missing: $program (Debian package $package)" ;;
  esac
  missing=1
done <tools/prerequisites.txt
exit $missing
