#!/usr/bin/env python3
"""Connection cases of the rig server for the end-to-end tests.

  rig_net_client.py halfclose ADDR TEXT   sends TEXT (\\n for line ends), closes
                                          its sending side, prints all it is
                                          answered up to the end (escaped)
  rig_net_client.py ask ADDR LINE...      one connection: each line, its answer
                                          (escaped, one a line); bytes as \\xHH
  rig_net_client.py crowd ADDR N          N connections, half silent, half
                                          sending a byte of an unended line each
                                          0.5 s, held; then one client asks "f"
                                          20 times: prints how many were answered
  rig_net_client.py refused ADDR FROM     a connection from the loopback address
                                          FROM: prints "closed" when the server
                                          ends it without an answer to "f"
  rig_net_client.py hold ADDR SECONDS LINE...
                                          the lines, then "t" every 0.5 s for
                                          SECONDS; prints every answer

ADDR is PORT (127.0.0.1) or unix:PATH.
"""

import select
import socket
import sys
import time


def connect(address, source=None):
    if address.startswith("unix:"):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.settimeout(10)
        sock.connect(address[5:])
        return sock
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.settimeout(10)
    if source:
        sock.bind((source, 0))
    sock.connect(("127.0.0.1", int(address)))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


def answer(sock, first_wait=10.0, quiet=0.35):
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
            return data + b"<RESET>"
        if not chunk:
            return data + b"<EOF>"
        data += chunk


def escaped(data):
    return data.decode("latin-1").encode("unicode_escape").decode("ascii")


def line_bytes(text):
    """The text with \\n as a line end and \\xHH as that byte."""
    out = bytearray()
    i = 0
    while i < len(text):
        if text.startswith("\\n", i):
            out += b"\n"
            i += 2
        elif text.startswith("\\x", i) and i + 4 <= len(text):
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            out += text[i].encode("latin-1")
            i += 1
    return bytes(out)


def halfclose(address, text):
    sock = connect(address)
    sock.sendall(line_bytes(text))
    sock.shutdown(socket.SHUT_WR)
    data = b""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        chunk = sock.recv(65536)
        if not chunk:
            print(escaped(data) + "<EOF>")
            return
        data += chunk
    print(escaped(data) + "<no end>")


def ask(address, lines):
    sock = connect(address)
    for line in lines:
        sock.sendall(line_bytes(line) + b"\n")
        print(escaped(answer(sock)))


def crowd(address, count):
    crowd = [connect(address) for _ in range(count)]
    time.sleep(0.5)
    asking = connect(address)
    answered = 0
    trickle = crowd[: count // 2]
    for n in range(20):
        for sock in trickle:
            try:
                sock.send(b"f")
            except OSError:
                pass
        asking.sendall(b"f\n")
        if answer(asking, first_wait=5.0, quiet=0.1).strip().isdigit():
            answered += 1
        time.sleep(0.1 if n % 5 else 0.5)
    print(answered)


def refused(address, source):
    sock = connect(address, source)
    try:
        sock.sendall(b"f\n")
    except OSError:
        print("closed")
        return
    data = answer(sock, first_wait=5.0)
    print("closed" if data in (b"<EOF>", b"<RESET>") else "answered " + escaped(data))


def hold(address, seconds, lines):
    sock = connect(address)
    for line in lines:
        sock.sendall(line_bytes(line) + b"\n")
        print(escaped(answer(sock)))
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        sock.sendall(b"t\n")
        print(escaped(answer(sock)))
        time.sleep(0.5)


def main():
    command, address = sys.argv[1], sys.argv[2]
    if command == "halfclose":
        halfclose(address, sys.argv[3])
    elif command == "ask":
        ask(address, sys.argv[3:])
    elif command == "crowd":
        crowd(address, int(sys.argv[3]))
    elif command == "refused":
        refused(address, sys.argv[3])
    elif command == "hold":
        hold(address, float(sys.argv[3]), sys.argv[4:])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
