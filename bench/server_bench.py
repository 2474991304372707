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
  settings            F, T 1, T 0 and M, at least 100 of each at random
                      moments (each changes what it sets): answer time,
                      median and 95th percentile, beside the line time of
                      the setting and its read-back
  system calls        1, 4 and 16 clients each asking "f" 10 times a second
                      (strace -c on every thread of the server): system
                      calls per request, all of them and less what the
                      server makes without clients in the same time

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
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from run_bench import Sim as LineSim, percentile  # noqa: E402
from velmaro_e2e import free_port, stop_process, write_config  # noqa: E402

BITS_PER_BYTE = 11
BAUD = 4800
BYTE = BITS_PER_BYTE / BAUD
class Sim(LineSim):
    """velmaro-sim (TS-940S) at 4800 bit/s with a trace, its start on our clock."""

    def __init__(self, build, work, name):
        super().__init__(build, BAUD, work, name)

    def wire_bytes(self, since, until):
        return sum(len(text) for t, _, text in self.wire() if since <= t < until)


class Velmaro:
    def __init__(self, build, work, sim, port):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        write_config(work)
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
        stop_process(self.proc)


class Rigctld:
    def __init__(self, sim, port):
        self.proc = subprocess.Popen(["rigctld", "-m", "2011", "-r", sim.pty, "-s", str(BAUD), "-t", str(port),
                                      "-T", "127.0.0.1"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        stop_process(self.proc)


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
    before = sum(1 for _, d, text in sim.wire() if d == "<" and text.startswith("LK"))
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if sum(1 for _, d, text in sim.wire() if d == "<" and text.startswith("LK")) > before:
            time.sleep(0.3)
            return
        time.sleep(0.01)


# The line time of each setting as VELMARO sends it: the command and its
# read-back ("FA;" and its 14-byte reply after F; "LK;" and "LK0;" after TX,
# RX and, on the TS-940S, which has no mode query, MD).
SETTING_BYTES = {"F": 14 + 3 + 14, "T 1": 3 + 3 + 4, "T 0": 3 + 3 + 4, "M": 4 + 3 + 4}
SETTING_SAMPLES = 100


def settings(sock):
    """Answer times of F, T 1, T 0 and M, each at a random moment of the poll."""
    rng = random.Random(11)
    times = {key: [] for key in SETTING_BYTES}
    for i in range(SETTING_SAMPLES):
        for key, line in (("F", b"F %d\n" % (7000000 + (i % 2) * 1000)),
                          ("M", b"M %s 0\n" % (b"LSB" if i % 2 == 0 else b"USB")),
                          ("T 1", b"T 1\n"), ("T 0", b"T 0\n")):
            time.sleep(rng.random() * 0.12)
            took, answer = request(sock, line)
            if not answer.startswith(b"RPRT 0"):
                raise RuntimeError("%r answered %r" % (line, answer))
            times[key].append(took)
    result = {}
    for key, samples in times.items():
        result["set_%s_median_ms" % key] = statistics.median(samples) * 1000
        result["set_%s_p95_ms" % key] = percentile(samples, 0.95) * 1000
    return result


def threads_of(pid):
    return sorted(int(t) for t in os.listdir("/proc/%d/task" % pid))


def strace_counts(pid, seconds, during=None):
    """System calls of every thread of pid over seconds (while during runs)."""
    args = ["strace", "-c", "-f", "-qq"]
    for tid in threads_of(pid):
        args += ["-p", str(tid)]
    tracer = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    time.sleep(0.5)
    result = during(seconds) if during else time.sleep(seconds)
    tracer.send_signal(2)
    out = tracer.communicate(timeout=30)[1]
    total = 0
    for line in out.splitlines():
        fields = line.split()
        if fields and fields[-1] == "total":
            total = int(fields[3] if len(fields) >= 5 else fields[2])
    return total, result


def syscalls_per_request(proc, port, clients, seconds=6.0, rate=10.0):
    socks = [connect(port) for _ in range(clients)]
    for s in socks:
        request(s, b"f\n")
    time.sleep(1.0)

    def run(duration):
        counts = [0] * clients
        stop = threading.Event()

        def client(i):
            s, due = socks[i], time.monotonic() + i / (rate * clients)
            while not stop.is_set():
                time.sleep(max(0.0, due - time.monotonic()))
                request(s, b"f\n")
                counts[i] += 1
                due += 1 / rate

        threads = [threading.Thread(target=client, args=(i,)) for i in range(clients)]
        for t in threads:
            t.start()
        time.sleep(duration)
        stop.set()
        for t in threads:
            t.join()
        return sum(counts)

    calls, requests = strace_counts(proc.pid, seconds, run)
    for s in socks:
        s.close()
    return calls, requests


def system_calls(name, proc, port):
    result = {}
    if subprocess.run(["which", "strace"], stdout=subprocess.DEVNULL).returncode != 0:
        print("strace missing (Debian package strace): no system call figures", file=sys.stderr)
        return {"sys_%d" % n: float("nan") for n in (1, 4, 16)} | {"sys_added_%d" % n: float("nan") for n in (1, 4, 16)}
    seconds = 6.0
    idle, _ = strace_counts(proc.pid, seconds)
    for n in (1, 4, 16):
        calls, requests = syscalls_per_request(proc, port, n, seconds)
        result["sys_%d" % n] = calls / requests
        result["sys_added_%d" % n] = (calls - idle) / requests
        print("%s: %d clients: %d calls, %d requests, %d calls idle" % (name, n, calls, requests, idle), flush=True)
    return result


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
        arrivals = [t for t, d, text in sim.wire() if d == ">" and text == "FA" + digits + ";" and t >= sent - 0.05]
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

    sock = connect(port)
    request(sock, b"f\n")
    result.update(settings(sock))
    sock.close()
    result.update(system_calls(name, proc, port))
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
for key in SETTING_BYTES:
    line_ms = SETTING_BYTES[key] * BYTE * 1000
    ROWS += [("`%s` answered, median of %d (ms)" % (key, SETTING_SAMPLES), "set_%s_median_ms" % key,
              "line time of the setting and its read-back: %.1f ms" % line_ms),
             ("`%s` answered, 95th percentile (ms)" % key, "set_%s_p95_ms" % key, "")]
for n in (1, 4, 16):
    ROWS += [("system calls a request, %d client%s asking f 10/s" % (n, "s" if n > 1 else ""), "sys_%d" % n,
              "" if n < 16 else "at most 3 (added)"),
             ("the same, less what the server makes without clients", "sys_added_%d" % n, "")]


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
    lines += ["", "The settings alternate (F between 7.000 and 7.001 MHz, M between LSB and USB; T 1 then T 0),",
              "so that each changes the radio; each waits a random 0-120 ms first, so that it meets every",
              "part of the once-a-second poll. The system calls are counted with strace -c on every",
              "thread of the server, for 6 s a case; strace slows the server, not the count.",
              "VELMARO's 95th percentiles are a request that meets the poll's status exchange (38 bytes",
              "of reply, 87 ms of line) on the wire: it waits for that exchange, and the rest of the poll",
              "is left for the next one. The system calls without clients are the once-a-second poll's.",
              "", "The F figures are measured on the radio's trace, whose times this script puts on its own",
              "clock by a calibration with \"ID;\" (to about a millisecond). VELMARO's poll keeps flowing",
              "(about 66 bytes a second) with or without clients; the \"added\" rows count what the",
              "requests add to that."]
    with open(args.results, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
