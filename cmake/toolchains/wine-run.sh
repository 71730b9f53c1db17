#!/bin/sh
# SPDX-License-Identifier: Apache-2.0 OR MIT
# wine-run.sh WINE PREFIX DLLDIR... -- PROGRAM [ARGS...]
# The emulator of the MinGW-w64 cross build (x86_64-w64-mingw32.cmake): runs
# PROGRAM under WINE with its own prefix PREFIX (made at the first run), the
# DLLDIRs on the DLL search path and wine's diagnostics off.
set -eu
wine=$1 prefix=$2
shift 2
path=
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  path=${path:+$path;}$1
  shift
done
[ "$#" -gt 0 ] && shift
mkdir -p "$prefix"
WINEPREFIX=$prefix WINEPATH=$path WINEDEBUG=-all exec "$wine" "$@"
