#!/usr/bin/env python3
"""A small client of the rigctld protocol for the end-to-end tests.

  rig_client.py ask PORT LINE...        sends each line, prints each answer as
                                        sent (one per line, escaped)
  rig_client.py hold PORT SECONDS LINE...
                                        sends the lines, prints their answers,
                                        stays connected SECONDS, then closes
  rig_client.py script PORT FILE OUT    sends FILE's lines one by one, writes
                                        "> line" and each answer to OUT
  rig_client.py advertised PORT         asks every level and function the
                                        server's "\\dump_caps" lists; fails
                                        naming those refused as lacking
  rig_client.py faults PORT PID         the robustness cases against a server
                                        whose process is PID

An answer is what arrives until the server has been quiet for a moment after
its first byte (the protocol has no end marker for every answer).
"""

import os
import select
import socket
import sys
import time

QUIET = 0.35


def connect(port, timeout=5.0):
    sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


def answer(sock, first_wait=10.0, quiet=QUIET):
    """Bytes until the server is quiet; b"" when nothing came; ends at EOF."""
    data = b""
    deadline = time.monotonic() + first_wait
    while True:
        wait = deadline - time.monotonic() if not data else quiet
        if wait <= 0:
            return data
        ready, _, _ = select.select([sock], [], [], wait)
        if not ready:
            return data
        try:
            chunk = sock.recv(65536)
        except (ConnectionResetError, socket.timeout):
            return data
        if not chunk:
            return data + b"<EOF>"
        data += chunk


def ask(sock, line, first_wait=10.0):
    sock.sendall(line.encode("latin-1") + b"\n")
    return answer(sock, first_wait)


def escaped(data):
    return data.decode("latin-1").encode("unicode_escape").decode("ascii")


def cmd_ask(port, lines):
    with connect(port) as sock:
        for line in lines:
            print(escaped(ask(sock, line)), flush=True)


def cmd_hold(port, seconds, lines):
    with connect(port) as sock:
        for line in lines:
            print(escaped(ask(sock, line)), flush=True)
        time.sleep(seconds)


def cmd_script(port, path, out):
    with connect(port) as sock, open(path, encoding="latin-1") as script, open(out, "wb") as result:
        for line in script:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            reply = ask(sock, line)
            result.write(b"> " + line.encode("latin-1") + b"\n" + reply)
            if reply.endswith(b"<EOF>"):
                result.write(b"\n")
                break


# --- robustness ------------------------------------------------------------

failures = []


def check(what, ok):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)


def cmd_advertised(port):
    """Every "Get level:" and "Get functions:" entry of the server's
    \\dump_caps asked; those answered RPRT -11 (the radio lacks it) named."""
    with connect(port) as sock:
        caps = ask(sock, "\\dump_caps").decode("latin-1")
        requests = []
        for line in caps.split("\n"):
            label, _, rest = line.partition(":")
            if label == "Get level":
                requests += ["l " + word.split("(")[0] for word in rest.split()]
            elif label == "Get functions":
                requests += ["u " + word for word in rest.split()]
        if not requests:
            print("FAIL: \\dump_caps lists no levels or functions")
            return 1
        lacking = []
        for request in requests:
            reply = ask(sock, request)
            if b"RPRT -11" in reply:
                lacking.append(request)
        print("%d advertised levels and functions asked" % len(requests))
        for request in lacking:
            print("FAIL: %s: advertised, then refused as lacking (RPRT -11)" % request)
        return 1 if lacking else 0


def descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def answers_f(sock, wait=5.0):
    reply = ask(sock, "f", first_wait=wait)
    return reply.rstrip(b"\n").isdigit()


def closed(sock, wait=5.0):
    """True when the server has ended this connection."""
    deadline = time.monotonic() + wait
    while time.monotonic() < deadline:
        ready, _, _ = select.select([sock], [], [], 0.2)
        if not ready:
            continue
        try:
            if not sock.recv(65536):
                return True
        except (ConnectionResetError, BrokenPipeError):
            return True
    return False


def cmd_faults(port, pid):
    witness = connect(port)
    check("a client is answered", answers_f(witness))
    # Counted while the witness is connected, so its socket is in both counts.
    before = descriptors(pid)

    # 64 clients at once: all answered; a 65th gets in, and the one idle
    # longest (its last line the oldest) yields its place.
    clients = [witness] + [connect(port) for _ in range(63)]
    check("64 clients at once are all answered", all(answers_f(c) for c in clients))
    check("the witness is answered again", answers_f(witness))
    extra = connect(port)
    check("a 65th client is answered", answers_f(extra))
    check("the client idle longest gave its place", closed(clients[1]))
    extra.close()
    for c in clients[1:]:
        c.close()
    time.sleep(0.5)

    # Garbage: printable junk gets no answer or an error; the client stays.
    junk = connect(port)
    junk.sendall(b"\\no_such_command\n")
    reply = answer(junk, first_wait=1.0)
    check("an unknown command gets no answer, as from rigctld (%r)" % reply, reply == b"")
    check("after an unknown command the client is still answered", answers_f(junk))
    junk.sendall(b"F abc\n")
    check("a bad argument gets RPRT -1", answer(junk) == b"RPRT -1\n")
    junk.close()

    # A line of bytes with the high bit set: refused, and the client stays.
    high = connect(port)
    high.sendall(bytes(range(128, 256)) * 4 + b"\n")
    check("a line of high-bit bytes is refused", answer(high) == b"RPRT -1\n")
    check("after it the client is still answered", answers_f(high))
    high.close()

    # A 1 MB line: the client is dropped, nothing else is disturbed.
    big = connect(port)
    try:
        big.sendall(b"f" * 10 + b"x" * (1 << 20) + b"\n")
    except (BrokenPipeError, ConnectionResetError):
        pass
    check("a 1 MB line ends its connection", closed(big))
    big.close()
    check("the others are answered after the 1 MB line", answers_f(witness))

    # Half a line, then silence: the others go on.
    half = connect(port)
    half.sendall(b"F 1419")
    time.sleep(0.5)
    check("half a line does not hold up the others", answers_f(witness))

    # Connect and disconnect in a loop.
    for _ in range(200):
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        s.close()
    for _ in range(50):
        s = connect(port)
        s.sendall(b"f\n")
        s.close()
    # The fifty "f" of the clients that left are carried out first, a read of
    # the radio each: on a busy machine that takes its time.
    check("after 250 connections the witness is answered", answers_f(witness, wait=60.0))
    half.close()
    time.sleep(1.5)
    check("a new client is answered: the listening socket survived", answers_f(connect(port)))
    time.sleep(1.0)
    after = descriptors(pid)
    check("no descriptor leaked (%d before, %d after)" % (before, after), after <= before)
    witness.close()
    return 1 if failures else 0


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    mode, port = argv[1], int(argv[2])
    if mode == "ask":
        cmd_ask(port, argv[3:])
    elif mode == "hold":
        cmd_hold(port, float(argv[3]), argv[4:])
    elif mode == "script":
        cmd_script(port, argv[3], argv[4])
    elif mode == "advertised":
        return cmd_advertised(port)
    elif mode == "faults":
        return cmd_faults(port, int(argv[3]))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
