#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Fails when a tracked source, header, script or CMake file lacks the licence
# line in its first two lines (the second after a shebang).
#
#   spdx_check.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"
tag='SPDX-License-Identifier: Apache-2.0 OR MIT'

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files)
else
  # A source tree without git (a release tarball): every file but the build.
  mapfile -t files < <(find . -path ./build -prune -o -type f -print | sed 's|^\./||')
fi

missing=0
checked=0
for f in "${files[@]}"; do
  case "$f" in
    *.c|*.h|*.cpp|*.hpp|*.in|*.cmake|*CMakeLists.txt|*.sh|*.py|*.pyi|*.toml|.ci/*|dev.sh) ;;
    cli/completion/*|python/*.cfg) ;;
    *) continue ;;
  esac
  [ -f "$f" ] || continue
  checked=$((checked + 1))
  if ! head -n 2 "$f" | grep -qF "$tag"; then
    echo "$f: no '$tag' line at the top"
    missing=$((missing + 1))
  fi
done
echo "$checked files checked, $missing without the licence line"
[ "$missing" -eq 0 ]
