#!/usr/bin/env python3
"""A raw TCP serial bridge to a radio behind a pty, for the end-to-end tests.

    tcp_bridge.py PTY_PATH [--control FIFO]

Listens on 127.0.0.1 at a free port and prints the port as the first line.
Each connection opens PTY_PATH afresh (a link that velmaro-sim points at its
pty) and passes bytes both ways, as a serial server on the network does. When
the pty fails (the radio's cable pulled) the connection is closed; when the
connection closes the pty is let go.

The control FIFO takes lines:
    CLOSE       close the connection (the bridge's network went away)
    DROP N      swallow the radio's next N replies (each ends with ";")
    PASS        pass every reply again
    FLOOD       send junk to the program as fast as it takes it
    CALM        stop the flood
    STOP        end the bridge

The soak imports Bridge and drives it directly.
"""

import os
import selectors
import socket
import sys
import termios
import threading
import tty


class Bridge:
    def __init__(self, pty_path):
        self.pty_path = pty_path
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.connection = None
        self.pty = -1
        self.replies_to_drop = 0
        self.flooding = False
        self.connections = 0
        self.stopping = False
        # A pipe that wakes the loop when another thread asks for something.
        self.wake_read, self.wake_write = os.pipe()
        self.requests = []

    # Requests from other threads, carried out by the loop.
    def close_connection(self):
        self._ask("CLOSE")

    def drop_replies(self, count):
        self._ask("DROP %d" % count)

    def pass_replies(self):
        self._ask("PASS")

    def stop(self):
        self._ask("STOP")

    def _ask(self, request):
        with self.lock:
            self.requests.append(request)
        os.write(self.wake_write, b"x")

    def _carry_out(self, request):
        words = request.split()
        if not words:
            return
        if words[0] == "CLOSE":
            self._end_connection()
        elif words[0] == "DROP" and len(words) == 2 and words[1].isdigit():
            self.replies_to_drop += int(words[1])
        elif words[0] == "PASS":
            self.replies_to_drop = 0
        elif words[0] == "FLOOD":
            if not self.flooding and self.connection is not None:
                self.flooding = True
                threading.Thread(target=self._flood, args=(self.connection.dup(),), daemon=True).start()
        elif words[0] == "CALM":
            self.flooding = False
        elif words[0] == "STOP":
            self.stopping = True

    def _flood(self, connection):
        # Blocking writes from a thread of their own keep the connection full.
        junk = b"IF00014195000     +00000000002000000 ;" * 1000
        connection.setblocking(True)
        try:
            while self.flooding:
                connection.sendall(junk)
        except OSError:
            pass
        connection.close()

    def _open_pty(self):
        try:
            fd = os.open(self.pty_path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError:
            return -1
        try:
            tty.setraw(fd, termios.TCSANOW)
        except termios.error:
            pass
        return fd

    def _end_connection(self):
        if self.connection is not None:
            self.selector.unregister(self.connection)
            self.connection.close()
            self.connection = None
        if self.pty >= 0:
            self.selector.unregister(self.pty)
            os.close(self.pty)
            self.pty = -1

    def _accept(self):
        client, _ = self.listener.accept()
        if self.connection is not None:
            client.close()
            return
        self.connections += 1
        self.pty = self._open_pty()
        if self.pty < 0:
            # No radio there: the connection opens and closes at once.
            client.close()
            return
        client.setblocking(False)
        self.connection = client
        self.selector.register(client, selectors.EVENT_READ, "client")
        self.selector.register(self.pty, selectors.EVENT_READ, "pty")

    def _read(self, read):
        """What one read gives: None when nothing waits; the connection ends
        when the other side went (end of file or a failure)."""
        try:
            data = read(4096)
        except (BlockingIOError, InterruptedError):
            return None
        except OSError:
            data = b""
        if not data:
            self._end_connection()
            return None
        return data

    def _from_client(self):
        data = self._read(self.connection.recv)
        if data is None:
            return
        try:
            os.write(self.pty, data)
        except OSError:
            self._end_connection()

    def _from_pty(self):
        data = self._read(lambda size: os.read(self.pty, size))
        if data is None:
            return
        if self.flooding:
            # The junk stands in for the radio meanwhile.
            return
        passed = bytearray()
        for byte in data:
            if self.replies_to_drop > 0:
                if byte == ord(";"):
                    self.replies_to_drop -= 1
                continue
            passed.append(byte)
        if passed:
            try:
                self.connection.sendall(bytes(passed))
            except BlockingIOError:
                # The program does not read: a line loses what does not fit.
                pass
            except OSError:
                self._end_connection()

    def run(self, control_path=None):
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.listener, selectors.EVENT_READ, "listen")
        self.selector.register(self.wake_read, selectors.EVENT_READ, "wake")
        control = None
        if control_path:
            os.mkfifo(control_path)
            # Opened for writing too, so the FIFO never reads end of file.
            control = os.open(control_path, os.O_RDWR | os.O_NONBLOCK)
            self.selector.register(control, selectors.EVENT_READ, "control")
        pending = b""
        while not self.stopping:
            for key, _ in self.selector.select():
                what = key.data
                if what == "listen":
                    self._accept()
                elif what == "wake":
                    os.read(self.wake_read, 4096)
                    with self.lock:
                        requests, self.requests = self.requests, []
                    for request in requests:
                        self._carry_out(request)
                elif what == "control":
                    pending += os.read(control, 4096)
                    while b"\n" in pending:
                        line, pending = pending.split(b"\n", 1)
                        self._carry_out(line.decode(errors="replace").strip())
                elif what == "client" and self.connection is not None:
                    self._from_client()
                elif what == "pty" and self.pty >= 0:
                    self._from_pty()
                if self.stopping:
                    break
        self.flooding = False
        self._end_connection()
        self.listener.close()
        if control is not None:
            os.close(control)
            os.unlink(control_path)

    def start_thread(self):
        thread = threading.Thread(target=self.run, daemon=True)
        thread.start()
        return thread


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--control"):
        print("usage: tcp_bridge.py PTY_PATH [--control FIFO]", file=sys.stderr)
        return 2
    bridge = Bridge(argv[1])
    print(bridge.port, flush=True)
    bridge.run(argv[3] if len(argv) == 4 else None)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
