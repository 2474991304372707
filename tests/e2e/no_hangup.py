#!/usr/bin/env python3
"""Runs a program on this terminal where the terminal's hang-up signal cannot
reach it: in a session of its own, so that a terminal closed under it only
reads as ended (the way it does under su and the like). This wrapper ignores
the hang-up itself and stays to write, once the program has ended,
"STATUS CPU_SECONDS" to RESULT (the program's id goes to RESULT.pid first).

Usage: no_hangup.py RESULT PROGRAM [ARG...]
"""
import os
import signal
import sys


def main():
    result, argv = sys.argv[1], sys.argv[2:]
    # tmux ends a closed pane's processes with SIGHUP and SIGTERM.
    for number in (signal.SIGHUP, signal.SIGTERM):
        signal.signal(number, signal.SIG_IGN)
    pid = os.fork()
    if pid == 0:
        os.setsid()
        for number in (signal.SIGHUP, signal.SIGTERM):
            signal.signal(number, signal.SIG_DFL)
        os.execv(argv[0], argv)
    with open(result + ".pid.tmp", "w") as out:
        out.write("%d\n" % pid)
    os.rename(result + ".pid.tmp", result + ".pid")
    _, status, usage = os.wait4(pid, 0)
    with open(result + ".tmp", "w") as out:
        out.write("%d %.3f\n" % (os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime))
    os.rename(result + ".tmp", result)


main()
