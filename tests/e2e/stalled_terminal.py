#!/usr/bin/env python3
"""A terminal that stops reading stalls neither the radio nor the clients.

  stalled_terminal.py VELMARO PTY TRACE

Runs VELMARO on a pseudo-terminal of its own with the server on, waits for
the main screen, then never reads the terminal again while a client keeps
changing the frequency (each change redraws the block digits): far more
output than the terminal holds. Every answer must come within two seconds,
and the status poll must go on once a second. Then the terminal reads again:
the program answers its keys and ends.
"""

import fcntl
import os
import select
import socket
import struct
import subprocess
import sys
import termios
import time


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def read_until(master, text, seconds):
    seen = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                seen += os.read(master, 65536)
            except OSError:
                break
            if text in seen:
                return True
    return False


def polls(trace):
    with open(trace) as f:
        return [float(line.split()[0]) for line in f if line.split()[1:3] == [">", "IF;"]]


def main(velmaro, pty, trace):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    port = free_port()
    env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
    env.pop("NO_COLOR", None)
    program = subprocess.Popen(
        [velmaro, "--com1", pty, "--listen=%d" % port, "1"],
        stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True,
        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0), cwd=os.path.dirname(trace))
    os.close(slave)
    if not read_until(master, b"Clients: 0", 10):
        print("FAIL: the main screen did not come")
        program.kill()
        return 1

    # From here on nobody reads the terminal.
    client = socket.create_connection(("127.0.0.1", port), timeout=5)
    started = time.monotonic()
    worst = 0.0
    count = 0
    failures = 0
    while time.monotonic() - started < 12:
        frequency = 7000000 + (count % 500) * 1000
        request = time.monotonic()
        client.sendall(b"F %d\nf\n" % frequency)
        reply = b""
        while reply.count(b"\n") < 2:
            ready, _, _ = select.select([client], [], [], 2.0)
            if not ready:
                break
            reply += client.recv(4096)
        took = time.monotonic() - request
        worst = max(worst, took)
        if reply != b"RPRT 0\n%d\n" % frequency:
            failures += 1
            print("FAIL: F %d answered %r after %.2f s" % (frequency, reply, took))
            if failures > 3:
                break
        count += 1
    stall_polls = [t for t in polls(trace)]
    print("%d settings while the terminal did not read, the slowest answered in %.3f s" % (count, worst))
    gaps = [b - a for a, b in zip(stall_polls[-8:], stall_polls[-7:])]
    if not gaps or max(gaps) > 2.5:
        print("FAIL: the status poll did not go on: %r" % gaps)
        failures += 1
    if count < 200:
        print("FAIL: only %d settings in 12 s" % count)
        failures += 1

    # The terminal reads again: the program takes its keys and ends.
    read_until(master, b"\0", 1.0)
    os.write(master, b"\x1b")
    if not read_until(master, b"ARE YOU SURE", 10):
        print("FAIL: the exit question did not come once the terminal read again")
        failures += 1
    os.write(master, b"y")
    try:
        status = program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        program.kill()
        status = "killed"
    if status != 0:
        print("FAIL: the program ended with %r" % status)
        failures += 1
    client.close()
    os.close(master)
    print("PASS" if failures == 0 else "FAIL")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
