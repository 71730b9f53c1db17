#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Runs a command on a new pseudo-terminal (its controlling terminal, so that
# /dev/tty is that terminal) and types one answer at each prompt:
#
#   on_tty.py ANSWER... -- CMD [ARG...]
#
# A prompt is output that ends in ": " while the command waits. Prints what
# the terminal showed (echo included, if the command left it on) and exits
# with the command's status; 124 if it ran for more than 60 seconds.
import os
import pty
import select
import sys
import time


def main() -> int:
    sep = sys.argv.index("--")
    answers = sys.argv[1:sep]
    cmd = sys.argv[sep + 1:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(cmd[0], cmd)
    shown = b""
    pending = b""
    deadline = time.monotonic() + 60
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            sys.stdout.write(shown.decode(errors="replace"))
            return 124
        ready, _, _ = select.select([fd], [], [], min(left, 0.2))
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:  # the command closed the terminal (EIO)
                break
            if not chunk:
                break
            shown += chunk
            pending += chunk
        # Answer a prompt once the command shows it and has gone quiet.
        if not ready and answers and pending.endswith(b": "):
            os.write(fd, answers.pop(0).encode() + b"\n")
            pending = b""
    _, status = os.waitpid(pid, 0)
    sys.stdout.write(shown.decode(errors="replace"))
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
