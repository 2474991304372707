#!/usr/bin/env python3
"""The rig server measured side by side with Hamlib's rigctld.

Each server drives its own velmaro-sim on a 4800 bit/s line (TS-940S, the
same start state): VELMARO with --listen on a pseudo-terminal this script
reads and throws away, rigctld -m 2011. The same client requests go to both:

  f from the state    100 "f", 50 ms apart: answer time, and the bytes the
                      requests add on the wire (target: median under 1 ms,
                      no bytes)
  F to the wire       15 "F" at random moments: from the request to the
                      setting's last byte at the radio, less the setting's
                      own line time (target: within 5 ms when the radio is
                      idle; the worst bounded by one poll exchange)
  f + m poller        a client asking "f" and "m" once a second: the wire
                      bytes it adds to what flows without it (target: none)
  4 clients' CPU      four such clients: the server's CPU time (target:
                      under 1 % of a core)

The sim's trace times are seconds since its start; the script finds that
start on its own clock by sending "ID;" to the sim before the server opens
the port.

    bench/server_bench.py --build build [--results bench/server_results.md]
"""

import argparse
import datetime
import fcntl
import os
import random
import re
import select
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

BITS_PER_BYTE = 11
BAUD = 4800
BYTE = BITS_PER_BYTE / BAUD
TRACE_LINE = re.compile(r"^(\d+\.\d{3}) ([<>]) (.*)$")
CONFIG = b".030,30.0,1,0.5,1\r\n"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def percentile(values, share):
    ordered = sorted(values)
    return ordered[max(0, int(len(ordered) * share + 0.999) - 1)] if ordered else float("nan")


class Sim:
    """velmaro-sim at 4800 bit/s with a trace, its start on our clock."""

    def __init__(self, build, work, name):
        self.trace_path = os.path.join(work, "trace." + name)
        self.proc = subprocess.Popen(
            [os.path.join(build, "velmaro-sim"), "--model", "1", "--baud", str(BAUD), "--trace", self.trace_path],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.pty = self.proc.stdout.readline().strip()
        self.start = 0.0
        self.start = self.calibrate()

    def calibrate(self, rounds=7):
        fd = os.open(self.pty, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        sent = []
        for _ in range(rounds):
            sent.append(time.monotonic())
            os.write(fd, b"ID;")
            reply = b""
            deadline = time.monotonic() + 2
            while len(reply) < 6 and time.monotonic() < deadline:
                if select.select([fd], [], [], 0.5)[0]:
                    reply += os.read(fd, 64)
            time.sleep(0.01)
        os.close(fd)
        time.sleep(0.2)
        received = [t for t, d, text in self.lines() if d == ">" and text == "ID;"][:rounds]
        return statistics.fmean(s + 3 * BYTE - r for s, r in zip(sent, received))

    def lines(self):
        result = []
        with open(self.trace_path) as trace:
            for line in trace:
                match = TRACE_LINE.match(line.rstrip("\n"))
                if match:
                    result.append((self.start + float(match.group(1)), match.group(2), match.group(3)))
        return result

    def wire_bytes(self, since, until):
        return sum(len(text) for t, _, text in self.lines() if since <= t < until)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class Velmaro:
    def __init__(self, build, work, sim, port):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        with open(os.path.join(work, "VELMARO.CNF"), "wb") as f:
            f.write(CONFIG)
        env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
        self.proc = subprocess.Popen(
            [os.path.join(build, "velmaro"), "--com1", sim.pty, "--listen=%d" % port, "1"],
            stdin=slave, stdout=slave, stderr=slave, env=env, cwd=work, start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.reader = threading.Thread(target=self.drain, daemon=True)
        self.reader.start()

    def drain(self):
        while True:
            try:
                if not os.read(self.master, 65536):
                    return
            except OSError:
                return

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class Rigctld:
    def __init__(self, sim, port):
        self.proc = subprocess.Popen(["rigctld", "-m", "2011", "-r", sim.pty, "-s", str(BAUD), "-t", str(port),
                                      "-T", "127.0.0.1"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def connect(port, timeout=20):
    deadline = time.monotonic() + timeout
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=10)
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return s
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def request(sock, line, lines=1):
    """Sends a line; the time until its answer's lines have all come."""
    start = time.monotonic()
    sock.sendall(line)
    data = b""
    while data.count(b"\n") < lines:
        chunk = sock.recv(4096)
        if not chunk:
            raise RuntimeError("the server closed the connection")
        data += chunk
    return time.monotonic() - start, data


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def between_polls(sim, timeout=3.0):
    """Waits for the end of a status poll (its "LK;" reply), so that a window
    of whole seconds from here holds whole polls; returns at once where no
    poll runs."""
    before = sum(1 for _, d, text in sim.lines() if d == "<" and text.startswith("LK"))
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if sum(1 for _, d, text in sim.lines() if d == "<" and text.startswith("LK")) > before:
            time.sleep(0.3)
            return
        time.sleep(0.01)


def measure(name, sim, proc, port):
    result = {}
    sock = connect(port)
    request(sock, b"f\n")
    time.sleep(2.0)

    # f from the state.
    between_polls(sim)
    start = time.monotonic()
    times = []
    for _ in range(100):
        took, _ = request(sock, b"f\n")
        times.append(took)
        time.sleep(0.05)
    time.sleep(max(0.0, round(time.monotonic() - start + 0.5) - (time.monotonic() - start)))
    end = time.monotonic()
    between_polls(sim)
    idle_start = time.monotonic()
    time.sleep(end - start)
    idle_end = time.monotonic()
    busy = sim.wire_bytes(start, end)
    idle = sim.wire_bytes(idle_start, idle_end)
    result["f_median_ms"] = statistics.median(times) * 1000
    result["f_p95_ms"] = percentile(times, 0.95) * 1000
    result["f_added_bytes_per_s"] = max(0.0, (busy - idle) / (end - start))

    # F to the wire.
    delays, answers = [], []
    rng = random.Random(7)
    for i in range(15):
        time.sleep(0.6 + rng.random() * 0.8)
        digits = "%011d" % (7000000 + i * 1000)
        sent = time.monotonic()
        took, _ = request(sock, b"F %d\n" % (7000000 + i * 1000))
        answers.append(took)
        time.sleep(0.3)
        arrivals = [t for t, d, text in sim.lines() if d == ">" and text == "FA" + digits + ";" and t >= sent - 0.05]
        if arrivals:
            delays.append(arrivals[0] - sent - 14 * BYTE)
    result["F_median_ms"] = statistics.median(delays) * 1000 if delays else float("nan")
    result["F_worst_ms"] = max(delays) * 1000 if delays else float("nan")
    result["F_answer_median_ms"] = statistics.median(answers) * 1000
    sock.close()

    # A 1/s f + m poller: the bytes it adds.
    time.sleep(1.5)
    between_polls(sim)
    idle_start = time.monotonic()
    time.sleep(10)
    idle_end = time.monotonic()
    poller = connect(port)
    between_polls(sim)
    start = time.monotonic()
    for _ in range(10):
        request(poller, b"f\n")
        request(poller, b"m\n", 2)
        time.sleep(max(0.0, start + _ + 1 - time.monotonic()))
    end = time.monotonic()
    poller.close()
    idle = sim.wire_bytes(idle_start, idle_end) / (idle_end - idle_start)
    busy = sim.wire_bytes(start, end) / (end - start)
    result["poller_added_bytes_per_s"] = max(0.0, busy - idle)

    # Four clients polling once a second: CPU.
    clients = [connect(port) for _ in range(4)]
    before, start = cpu_seconds(proc.pid), time.monotonic()
    try:
        while time.monotonic() - start < 15:
            for c in clients:
                request(c, b"f\n")
                request(c, b"m\n", 2)
            time.sleep(1.0)
        result["cpu_percent"] = 100 * (cpu_seconds(proc.pid) - before) / (time.monotonic() - start)
    except (RuntimeError, OSError) as error:
        print("%s: the four clients failed: %s" % (name, error), file=sys.stderr)
        result["cpu_percent"] = float("nan")
    for c in clients:
        c.close()
    print("%s: %s" % (name, ", ".join("%s %.2f" % kv for kv in result.items())), flush=True)
    return result


ROWS = [
    ("f answered, median (ms)", "f_median_ms", "under 1 ms"),
    ("f answered, 95th percentile (ms)", "f_p95_ms", ""),
    ("wire bytes/s added by f at 20/s", "f_added_bytes_per_s", "none"),
    ("F: request to its last byte at the radio, less its line time, median (ms)", "F_median_ms", "under 5 ms"),
    ("F: the same, worst of 15 (ms)", "F_worst_ms", "one poll exchange (~150 ms)"),
    ("F answered, median (ms)", "F_answer_median_ms", ""),
    ("wire bytes/s added by a 1/s f + m poller", "poller_added_bytes_per_s", "none"),
    ("CPU with 4 clients polling f + m once a second (% of a core)", "cpu_percent", "under 1 %"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--results", default=os.path.join(os.path.dirname(__file__), "server_results.md"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    figures = {}
    with tempfile.TemporaryDirectory(prefix="velmaro-server-bench.") as work:
        for name in ("VELMARO", "rigctld"):
            sim = Sim(build, work, name)
            port = free_port()
            server = Velmaro(build, work, sim, port) if name == "VELMARO" else Rigctld(sim, port)
            try:
                figures[name] = measure(name, sim, server.proc, port)
            finally:
                server.stop()
                sim.stop()

    lines = ["# The rig server against rigctld", "",
             "`make bench` (bench/server_bench.py), %s, on %s. Each server drives its own velmaro-sim" % (
                 datetime.date.today().isoformat(), os.uname().nodename),
             "(TS-940S, 4800 bit/s, 11 bits a byte); the same requests go to both. VELMARO answers reads",
             "from the status its once-a-second poll has just read; rigctld asks the radio each time.", "",
             "| figure | VELMARO | rigctld | target (VELMARO) |", "|---|---:|---:|---|"]
    for label, key, target in ROWS:
        lines.append("| %s | %.2f | %.2f | %s |" % (label, figures["VELMARO"][key], figures["rigctld"][key], target))
    lines += ["", "The F figures are measured on the radio's trace, whose times this script puts on its own",
              "clock by a calibration with \"ID;\" (to about a millisecond). VELMARO's poll keeps flowing",
              "(about 66 bytes a second) with or without clients; the \"added\" rows count what the",
              "requests add to that."]
    with open(args.results, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
