#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# The scheme test program writes each line as it ends, also into a pipe:
# its first line, "Positive test 0 complete", comes after the first of its
# key pairs, and its next one only after 999 more. Through a pipe a fully
# buffered program delivers nothing until it exits, and then everything at
# once; so once the first line is read, the next must not be there yet.
#
#   line_output_test.sh [EMULATOR...] SCHEMECHECK
set -uo pipefail
coproc PROGRAM { exec "$@"; }
pid=$PROGRAM_PID
status=0
if ! IFS= read -r -u "${PROGRAM[0]}" first; then
  echo "FAIL: the program printed no line"; status=1
elif [ "$first" != "Positive test 0 complete" ]; then
  echo "FAIL: the first line is '$first'"; status=1
elif read -r -t 0 -u "${PROGRAM[0]}"; then
  # Readable at once: more output, or the end of it, came with the first line.
  echo "FAIL: more output came with the first line: the program does not write line by line"; status=1
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ "$status" = 0 ] && echo "line by line: ok"
exit "$status"
