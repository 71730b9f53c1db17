#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Builds the package the way a user does, without any download, and runs its
# tests against the installed copy:
#
#   python/tests/pip_install.sh BUILD_DIR [PYTHON]
#
# First the README's Python commands as they stand (its `apt-get` line left
# out), which make a plain virtual environment in ~ (here a scratch HOME)
# with PYTHON as `python3`, pip install ./python (a link to this folder) with
# pip's own build isolation, and run the README's example. Then in a scratch
# virtual environment of PYTHON (default /usr/bin/python3; with
# the system's packages, for pytest and numpy): `pip wheel` of ./python and of
# an sdist, and `pip install --no-build-isolation ./python`, then the tests with the C
# libraries and the tool of BUILD_DIR as references. Another CPython (>= 3.9)
# without pytest of its own runs Debian's (python3-pytest is pure Python;
# below 3.11 it also wants python3-exceptiongroup and python3-tomli), put on
# the path only after the package is built and installed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:?usage: pip_install.sh BUILD_DIR [PYTHON]}")
python=${2:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1

# step WHAT CMD...: CMD, announced first (pip prints nothing while its
# build compiles, some 10 s here) and timed.
step() {
  local what=$1 start=$SECONDS
  shift
  echo "pip_install.sh: $what ..."
  "$@"
  echo "pip_install.sh: done in $((SECONDS - start)) s"
}

# The README's commands and example, found by their marker lines.
block() {
  awk -v m="$1" '$0 == m { on = 1; next }
                 on == 1 && /^```/ { on = 2; next }
                 on == 2 && /^```/ { exit }
                 on == 2 { print }' README.md
}
mkdir -p "$work/readme/home" "$work/readme/bin" "$work/readme/run"
block '<!-- python: the commands before the example -->' | grep -v '^apt-get ' >"$work/readme/commands.sh"
block '<!-- python/tests/test_readme.py runs this example -->' >"$work/readme/run/example.py"
grep -q 'pip install' "$work/readme/commands.sh" || { echo "README.md: no pip install in the Python commands" >&2; exit 1; }
[ -s "$work/readme/run/example.py" ] || { echo "README.md: no Python example" >&2; exit 1; }
ln -s "$PWD/python" "$work/readme/run/python"
ln -s "$(command -v "$python")" "$work/readme/bin/python3"
echo "pip_install.sh: the README's Python commands (a venv and pip install ./python, some 15 s) ..."
t0=$SECONDS
out=$(cd "$work/readme/run" && HOME=$work/readme/home PATH=$work/readme/bin:$PATH sh -e "$work/readme/commands.sh")
printf '%s\n' "$out" | tail -n 3
echo "pip_install.sh: done in $((SECONDS - t0)) s"
case "$out" in
  *"a changed message does not verify") ;;
  *) echo "the README's Python commands did not end with the example's last line" >&2; exit 1 ;;
esac

"$python" -m venv --system-site-packages "$work/venv"
py="$work/venv/bin/python"
step "pip wheel ./python (compiles the library and the module, some 10 s)" \
  "$py" -m pip wheel -q --no-build-isolation ./python -w "$work/wheels"
ls "$work"/wheels/tamok_sign-*.whl
# An sdist (the backend's build_sdist) builds a wheel of its own, away from
# the repository.
sdist=$(cd python/build_backend && "$py" -c 'import sys, tamok_build; print(tamok_build.build_sdist(sys.argv[1]))' "$work")
step "pip wheel of the sdist (compiles again, some 10 s)" \
  env -C "$work" "$py" -m pip wheel -q --no-build-isolation "$work/$sdist" -w "$work/sdist-wheels"
ls "$work"/sdist-wheels/tamok_sign-*.whl
step "pip install ./python (compiles again, some 10 s)" "$py" -m pip install -q --no-build-isolation ./python
# The installed copy, not the tree's.
where=$(cd "$work" && "$py" -c 'import tamok_sign; print(tamok_sign.__file__)')
case "$where" in
  "$work/venv/"*) echo "installed: $where" ;;
  *) echo "tamok_sign imported from $where, not from the environment" >&2; exit 1 ;;
esac
# The version pip recorded is the module's, which is the library's.
(cd "$work" && "$py" -c '
import importlib.metadata, tamok_sign
v = importlib.metadata.version("tamok_sign")
assert v == tamok_sign.__version__, (v, tamok_sign.__version__)
print("version:", v)')
if ! "$py" -c 'import pytest' 2>/dev/null && [ -d /usr/lib/python3/dist-packages/pytest ]; then
  # After the environment's own folders: the installed tamok_sign stays first.
  site=$("$py" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')
  echo /usr/lib/python3/dist-packages >"$site/zz_debian_pytest.pth"
fi
export TAMOK_SIGN_LIB_DIR="$build" TAMOK_SIGN_TOOL="$build/cli/tamok-sign"
# What CMake compiles, for the check that pip's build compiles the same.
if [ -f "$build/python/library_sources.txt" ]; then
  export TAMOK_SIGN_CMAKE_SOURCES="$build/python/library_sources.txt"
fi
"$py" -m pytest -q -p no:cacheprovider python/tests
