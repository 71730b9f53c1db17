#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# The package on a fresh Debian 12: in a minimal chroot that holds only a
# compiler, the Python headers, pybind11 and pip, `pip install
# --no-build-isolation ./python` from a copy of the committed tree, then the
# README's Python example. Needs root; makes the chroot with debootstrap
# (from Debian's mirror) if CHROOT does not exist yet.
#
#   python/tests/chroot_install.sh CHROOT
set -euo pipefail
cd "$(dirname "$0")/../.."
root=${1:?usage: chroot_install.sh CHROOT}
if [ ! -x "$root/usr/bin/python3" ]; then
  debootstrap --variant=minbase --include=g++,python3-dev,python3-pybind11,python3-pip \
    bookworm "$root" http://deb.debian.org/debian
fi
rm -rf "$root/src" && mkdir -p "$root/src"
git archive HEAD | tar -x -C "$root/src"
# The README's example, as python/tests/test_readme.py extracts it.
python3 - "$root/src/example.py" <<'PY'
import re, sys
text = open("README.md").read()
marker = "<!-- python/tests/test_readme.py runs this example -->"
open(sys.argv[1], "w").write(re.match(r"\s*```python\n(.*?)\n```", text.split(marker, 1)[1], re.S)[1] + "\n")
PY
mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT
chroot "$root" /bin/sh -ec '
  cd /src
  python3 -m pip install --no-build-isolation --no-index --break-system-packages ./python
  python3 -m pip wheel -q --no-build-isolation --no-index ./python -w /tmp/wheels && ls /tmp/wheels
  cd / && python3 /src/example.py'
