#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# debian_mirror.sh: the Debian mirror that debootstrap should install from:
# MIRROR if set, else the host's first Debian source that is not the security
# archive (one-line or deb822 form), else nothing (debootstrap's own default).
set -euo pipefail
if [ -n "${MIRROR:-}" ]; then
  echo "$MIRROR"
  exit 0
fi
{ grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | awk '{ print $2 }'
  grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{ print $2 }'; } |
  grep -v security | head -n 1 || true
