#!/usr/bin/env bash
# Checks that every C++ source is laid out as .clang-format says; with --fix,
# lays them out. Uses Debian's clang-format so every machine agrees.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || bash tools/deps.sh clang-format
# New files count too, before they are added.
mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
else
  clang-format --dry-run --Werror "${sources[@]}"
fi
