#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# A scheme test program writes each line as it ends, also into a pipe. Its
# output is a few dozen lines, less than the C library's buffer: fully
# buffered, nothing would come through a pipe until the program exits, and
# then all of it with the end of the output. So once the first line is read,
# the lines there already are drained, and the end must not be among them
# (set C's run goes on for many seconds after its first line; the program
# is stopped once that is checked).
#
#   line_output_test.sh [EMULATOR...] SCHEMECHECK
set -uo pipefail
exec {fd}< <(exec "$@")
pid=$!
status=0
if ! IFS= read -r -u "$fd" first; then
  echo "FAIL: the program printed no line"; status=1
elif [ "$first" != "Positive test 0 complete" ]; then
  echo "FAIL: the first line is '$first'"; status=1
else
  # read -t 0 succeeds while a line or the end of the output is there.
  while read -r -t 0 -u "$fd"; do
    if ! IFS= read -r -u "$fd" line; then
      echo "FAIL: the whole output came with the first line: the program does not write line by line"
      status=1
      break
    fi
  done
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ "$status" = 0 ] && echo "line by line: ok"
exit "$status"
