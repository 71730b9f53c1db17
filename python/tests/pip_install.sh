#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Builds the package the way a user does, without any download, and runs its
# tests against the installed copy:
#
#   python/tests/pip_install.sh BUILD_DIR [PYTHON]
#
# In a scratch virtual environment of PYTHON (default /usr/bin/python3; with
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

# step WHAT CMD...: CMD, announced first (pip prints nothing while its
# build compiles, some 10 s here) and timed.
step() {
  local what=$1 start=$SECONDS
  shift
  echo "pip_install.sh: $what ..."
  "$@"
  echo "pip_install.sh: done in $((SECONDS - start)) s"
}

"$python" -m venv --system-site-packages "$work/venv"
py="$work/venv/bin/python"
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1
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
