#!/usr/bin/env python3
"""VELMARO measured against the line limit and against Hamlib's rigctl.

velmaro runs on a pseudo-terminal that this script drives itself: it writes
the keys and reads every byte velmaro writes to its terminal, with its time;
a model of the terminal's screen (terminal_model.py) tells when a change
became visible. The radio is velmaro-sim on its own pty with a trace of the
wire and a front-panel pipe. The sim's trace times are seconds since the
sim's start; the script finds that start on its own monotonic clock (the one
time.monotonic() and the sim both read) by sending "ID;" to the sim a few
times before velmaro opens the port.

Every figure comes from at least three runs and is given as min / median /
max (and the 99th percentile where it is a distribution of many samples).

    bench/run_bench.py --build build [--results bench/results.md] [--micro BINARY] [--quick]
"""

import argparse
import datetime
import fcntl
import json
import os
import platform
import pty
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_model import TerminalModel  # noqa: E402

# The end-to-end harness: the trace, the configuration file, ending a process.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from velmaro_e2e import read_trace, stop_process, write_config  # noqa: E402

BITS_PER_BYTE = 11  # start bit, 8 data bits, 2 stop bits
BAUD = 4800
BYTE = BITS_PER_BYTE / BAUD
# Scan pause 0: a scan runs at the pace of the line.
CONFIG = b".030,30.0,1,0,1\r\n"
PGUP = b"\x1b[5~"
F4 = b"\x1bOS"
SETTING = re.compile(r"^F[AB]\d{11};$")
MEMORY_RECORDS = 22 * 50
FIRST_FREQUENCY = "14.195.00"  # velmaro-sim's VFO A at its start
FIRST_VFO_B = "7.050.00"  # and its VFO B
FIRST_MODE = "USB"
MODEL_TITLE = "TS-940S @ COM1: "

# Bytes on the line of each exchange (command and reply).
IF_EXCHANGE = 3 + 38
FB_EXCHANGE = 3 + 14
LK_EXCHANGE = 3 + 4
ID_EXCHANGE = 3 + 6
STEP_BYTES = 3 + 14 + 14  # "FA;", its reply, the setting
SETTING_BYTES = 14
LOCK_BYTES = 4
LONGEST_EXCHANGE = IF_EXCHANGE

# Targets.
SLACK = 0.005  # what the program may add to a figure on the line, seconds
TUNE_SHARE_TARGET = 0.95  # of the line limit, polls included
SCAN_SHARE_TARGET = 0.95
RIGCTL_RATIO_TARGET = 1.3
POLL_RATIO_TARGET = 1.10
STARTUP_SLACK = 0.100  # process start, terminal set-up, first paint
DIRECTORY_RATIO_TARGET = 1.2
IDLE_CPU_TARGET = 0.15  # percent of one core
IDLE_CALLS_TARGET = 50  # system calls a second
IDLE_BYTES_TARGET = 100  # terminal bytes a second
RSS_TARGET = 16 * 1024  # kB


def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(values, share):
    """The nearest-rank percentile (share 0.99: the value 99 % lie at or below)."""
    if not values:
        return float("nan")
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * share // 1))
    return ordered[int(rank) - 1]


def loadavg():
    try:
        with open("/proc/loadavg") as load:
            return load.read().strip()
    except OSError:
        return "unknown"


def display(digits):
    """The display form of 11 frequency digits: 00007059500 -> 7.059.50."""
    return f"{int(digits[:5])}.{digits[5:8]}.{digits[8:10]}"


def sleep_until(moment):
    left = moment - time.monotonic()
    if left > 0:
        time.sleep(left)


class Sim:
    """velmaro-sim with a trace and a front panel, its start on our monotonic clock."""

    def __init__(self, build, baud, work, name):
        self.baud = baud
        self.byte = BITS_PER_BYTE / baud if baud else 0.0
        self.trace_path = os.path.join(work, f"trace.{name}")
        self.panel_path = os.path.join(work, f"panel.{name}")
        self.proc = subprocess.Popen(
            [os.path.join(build, "velmaro-sim"), "--baud", str(baud), "--trace", self.trace_path,
             "--control", self.panel_path],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.pty = self.proc.stdout.readline().strip()
        self.announced = time.monotonic()
        if not self.pty:
            raise RuntimeError("velmaro-sim printed no pty")
        self.start = self.calibrate()

    def calibrate(self, rounds=9):
        """The sim's start: "ID;" written at t is complete at the sim at
        t + 3 byte times (plus the sim's wake-up, a few tens of microseconds,
        which makes the estimate early by that much)."""
        fd = os.open(self.pty, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        sent = []
        try:
            for _ in range(rounds):
                sent.append(time.monotonic())
                os.write(fd, b"ID;")
                reply = b""
                deadline = time.monotonic() + 2
                while len(reply) < 6 and time.monotonic() < deadline:
                    ready, _, _ = select.select([fd], [], [], 0.5)
                    if ready:
                        reply += os.read(fd, 64)
                time.sleep(0.01)
        finally:
            os.close(fd)
        received = [t for t, d, text in self.wait_lines(lambda ls: sum(1 for l in ls if l[2] == "ID;") >= rounds)
                    if d == ">" and text == "ID;"]
        return statistics.fmean(t0 + 3 * self.byte - s for t0, s in zip(sent, received))

    def panel(self, line):
        """A front-panel command, as the operator would do it; its time."""
        with open(self.panel_path, "w") as panel:
            at = time.monotonic()
            panel.write(line + "\n")
        return at

    def lines(self):
        """(seconds since the sim's start, direction, text) of every trace line so far."""
        return read_trace(self.trace_path)

    def absolute(self, lines):
        return [(self.start + s, d, text) for s, d, text in lines]

    def wait_lines(self, done, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines()
            if done(lines) or time.monotonic() > deadline:
                return lines
            time.sleep(0.02)

    def wire(self):
        """(seconds on our clock, direction, text) of every trace line so far."""
        return self.absolute(self.lines())

    def stop(self):
        stop_process(self.proc)


class Velmaro:
    """velmaro on a pty of ours: keys in, every output byte kept with its time."""

    def __init__(self, build, device, work, wrapper=(), options=None):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "LINES", "COLUMNS")}
        env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(
            # options: in place of the Kenwood link's "--com1 DEVICE ... COM1"
            # (the Hamlib link's --rig and --speed before the device).
            [*wrapper, os.path.join(build, "velmaro"),
             *(["--com1", device, "--sound=none", "COM1"] if options is None else [*options, "--sound=none", device])],
            cwd=work, stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True)
        os.close(slave)
        self.master = master
        self.chunks = []  # (time, bytes), as read
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self.read_output, daemon=True)
        self.reader.start()

    def read_output(self):
        while True:
            try:
                ready, _, _ = select.select([self.master], [], [], 0.5)
                if not ready:
                    if self.proc.poll() is not None:
                        return
                    continue
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.chunks.append((time.monotonic(), data))

    def key(self, data):
        at = time.monotonic()
        os.write(self.master, data)
        return at

    def type(self, text, gap=0.03):
        for c in text:
            self.key(c.encode())
            time.sleep(gap)

    def output(self, begin, end):
        with self.lock:
            return b"".join(d for t, d in self.chunks if begin <= t < end)

    def cpu_seconds(self):
        """The scheduler's on-CPU time of the process, in seconds."""
        with open(f"/proc/{self.proc.pid}/schedstat") as schedstat:
            return int(schedstat.read().split()[0]) / 1e9

    def rss_kb(self):
        with open(f"/proc/{self.proc.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return float("nan")

    def when_shown(self, watches):
        """For each (since, predicate on the screen model): the time of the
        first output at or after since after which the predicate holds; None
        when it never did. The output is played through one model in order."""
        model = TerminalModel()
        found = [None] * len(watches)
        with self.lock:
            chunks = list(self.chunks)
        for t, data in chunks:
            model.feed(data)
            for i, (since, predicate) in enumerate(watches):
                if found[i] is None and t >= since and predicate(model):
                    found[i] = t
        return found

    def quit(self):
        # Esc leaves a page, or asks on the main screen; "y" answers.
        for _ in range(4):
            if self.proc.poll() is not None:
                break
            self.key(b"\x1b")
            time.sleep(0.3)
            self.key(b"y")
            time.sleep(0.3)
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(timeout=2)
        os.close(self.master)


def polls(wire, byte):
    """Each status poll on the wire: (begin, end) from the first bit of "IF;"
    reaching the radio to the last bit of the lock reply leaving it."""
    found = []
    for i, (t, d, text) in enumerate(wire):
        if d != ">" or text != "IF;":
            continue
        for u, e, reply in wire[i + 1:i + 8]:
            if e == ">" and reply == "IF;":
                break
            if e == "<" and reply.startswith("LK") and len(reply) == 4:
                found.append((t - 3 * byte, u + 4 * byte))
                break
    return found


def wait_for_first_poll(sim, timeout=10):
    lines = sim.wait_lines(lambda ls: any(d == "<" and text.startswith("LK") for _, d, text in ls), timeout)
    if not polls(sim.absolute(lines), sim.byte):
        raise RuntimeError("velmaro did not poll the radio")


def after_poll(sim, margin=0.05):
    """Waits until a poll has just ended, so that the next one is most of a second away."""
    seen = len(polls(sim.wire(), sim.byte))
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        found = polls(sim.wire(), sim.byte)
        if len(found) > seen:
            sleep_until(found[-1][1] + margin)
            return
        time.sleep(0.01)


def step_times(wire, begin, end):
    """Steps in [begin, end): (query complete, setting complete) pairs, a
    frequency query followed directly by a setting of the same VFO."""
    received = [(t, text) for t, d, text in wire if d == ">" and begin <= t < end]
    steps = []
    for (t, text), (u, following) in zip(received, received[1:]):
        if text in ("FA;", "FB;") and SETTING.match(following) and following[1] == text[1]:
            steps.append((t, u))
    return steps


def settings(wire, begin, end):
    """When each frequency setting was received whole, in [begin, end)."""
    return [t for t, d, text in wire if d == ">" and begin <= t < end and SETTING.match(text)]


def step_rate(times):
    """Settings per second, from the first setting to the last."""
    if len(times) < 2:
        return float("nan")
    return (len(times) - 1) / (times[-1] - times[0])


def reads_per_step(wire, set_times):
    """Frequency queries per setting, from the first setting to the last."""
    if len(set_times) < 2:
        return float("nan")
    queries = sum(1 for t, d, text in wire
                  if d == ">" and text in ("FA;", "FB;") and set_times[0] < t <= set_times[-1])
    return queries / (len(set_times) - 1)


def bytes_per_step(wire, set_times):
    """Bytes on the line in both directions per setting, from the first
    setting to the last (polls and checks included)."""
    if len(set_times) < 2:
        return float("nan")
    total = sum(len(text) for t, _, text in wire if set_times[0] < t <= set_times[-1])
    return total / (len(set_times) - 1)


def setting_hertz(wire, begin, end):
    return [int(text[2:13]) for t, d, text in wire if d == ">" and begin <= t < end and SETTING.match(text)]


# -- one run of velmaro on the main screen


def measure_idle(velmaro, sim, seconds):
    """CPU time, memory and terminal output on the main screen, the poll running."""
    after_poll(sim)
    begin = time.monotonic()
    cpu_begin = velmaro.cpu_seconds()
    time.sleep(seconds)
    end = time.monotonic()
    cpu_end = velmaro.cpu_seconds()
    span = end - begin
    return {"idle_cpu": 100 * (cpu_end - cpu_begin) / span,
            "idle_bytes": len(velmaro.output(begin, end)) / span,
            "rss": velmaro.rss_kb()}


def measure_syscalls(velmaro, sim, seconds, work):
    """System calls a second on the main screen, counted by strace -c."""
    if not shutil.which("strace"):
        return {}
    after_poll(sim)
    out = os.path.join(work, f"strace.{velmaro.proc.pid}")
    tracer = subprocess.Popen(["strace", "-c", "-f", "-o", out, "-p", str(velmaro.proc.pid)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    begin = time.monotonic()
    time.sleep(seconds)
    tracer.send_signal(signal.SIGINT)
    tracer.wait(timeout=10)
    span = time.monotonic() - begin
    with open(out) as summary:
        for line in summary:
            fields = line.split()
            if fields and fields[-1] == "total":
                return {"idle_calls": int(fields[3]) / span}
    return {}


def measure_keys(velmaro, sim, count):
    """"l" toggles the lock: from the key written to the first byte of
    "LK1;" or "LK0;" received whole at the radio. An even count leaves the
    lock off."""
    time.sleep(0.5)
    pressed = []
    for _ in range(count):
        pressed.append(velmaro.key(b"l"))
        time.sleep(0.37)
    lock = ("LK0;", "LK1;")
    wire = sim.absolute(sim.wait_lines(lambda ls: sum(1 for _, d, t in ls if d == ">" and t in lock) >= count))
    arrived = [t - 3 * sim.byte for t, d, text in wire if d == ">" and text in lock]
    latencies = []
    for key in pressed:
        later = [t for t in arrived if t >= key - 0.001]
        if later:
            latencies.append(later[0] - key)
    busy = polls(wire, sim.byte)
    return {"key_latencies": latencies,
            "key_met_poll": sum(1 for key in pressed if any(b - 0.001 <= key <= e for b, e in busy))}


def measure_typed(velmaro, sim, count):
    """"a", a frequency typed and Enter: to the setting's last byte at the
    radio and to the new frequency in the VFO A field of the screen."""
    entries = []
    for i in range(count):
        time.sleep(0.3)
        velmaro.key(b"a")
        time.sleep(0.2)
        velmaro.type(f"{21 + i}.{3 + i}")
        entries.append(velmaro.key(b"\r"))
        time.sleep(1.2)
    wire = sim.wire()
    found = []
    for enter in entries:
        later = [(t, text) for t, d, text in wire if d == ">" and t >= enter and SETTING.match(text)]
        if later:
            found.append((enter, later[0][0], display(later[0][1][2:13])))
    return {"typed": found}


def measure_panel(velmaro, sim, count):
    """The operator sets VFO A on the front panel: to the new frequency on the screen."""
    changes = []
    for i in range(count):
        # At every phase of the once-a-second poll.
        after_poll(sim)
        time.sleep((i + 0.5) / count * 0.95)
        digits = f"{14_100_000 + 11_110 * (i + 1):011d}"
        changes.append((sim.panel(f"FA{digits};"), display(digits)))
        time.sleep(1.3)
    return {"panel": changes}


def measure_tuning(velmaro, sim, seconds):
    """PgUp held: the key every 20 ms."""
    after_poll(sim)
    begin = time.monotonic()
    for i in range(int(seconds / 0.02)):
        sleep_until(begin + i * 0.02)
        velmaro.key(PGUP)
    end = time.monotonic()
    time.sleep(1.0)
    wire = sim.wire()
    done = end + 0.5
    set_times = settings(wire, begin, done)
    return {"tune_steps": step_times(wire, begin, done),
            "tune_settings": set_times,
            "tune_hertz": setting_hertz(wire, begin, done),
            "tune_bytes": bytes_per_step(wire, set_times),
            "tune_reads": reads_per_step(wire, set_times),
            # Polls begun: a poll that a key ended after "IF" counts too.
            "tune_polls": sum(1 for t, d, text in wire if d == ">" and text == "IF;" and begin <= t < end)}


def measure_scan(velmaro, sim, seconds):
    """The scan page, Space starts the scan (pause 0), a key ends it."""
    velmaro.key(b"p")
    time.sleep(0.6)
    begin = velmaro.key(b" ")
    time.sleep(seconds)
    end = velmaro.key(b"x")
    time.sleep(0.4)
    velmaro.key(b"\x1b")
    time.sleep(0.6)
    wire = sim.wire()
    set_times = settings(wire, begin, end)
    return {"scan_settings": set_times, "scan_bytes": bytes_per_step(wire, set_times)}


def field_shows(text):
    return lambda model: model.text(6, 62, 10).strip() == text


def model_shown(model):
    return model.text(2, 3, len(MODEL_TITLE)) == MODEL_TITLE


def main_screen_whole(model):
    """The whole main screen: the model in the title, the key help, both VFO
    fields and the mode field."""
    return (model_shown(model) and "Select RADIO" in model.row_text(22)
            and model.text(6, 62, 10).strip() == FIRST_FREQUENCY and model.text(7, 62, 10).strip() == FIRST_VFO_B
            and model.text(13, 67, 7).strip() == FIRST_MODE)


def session_run(build, work, index, sizes):
    sim = Sim(build, BAUD, work, f"session.{index}")
    velmaro = Velmaro(build, sim.pty, work)
    results = {"clock_check": sim.announced - sim.start}
    try:
        wait_for_first_poll(sim)
        results.update(measure_idle(velmaro, sim, sizes["idle"]))
        results.update(measure_syscalls(velmaro, sim, sizes["strace"], work))
        results.update(measure_keys(velmaro, sim, sizes["keys"]))
        results.update(measure_typed(velmaro, sim, sizes["typed"]))
        results.update(measure_panel(velmaro, sim, sizes["panel"]))
        results["poll_times"] = [e - b for b, e in polls(sim.wire(), sim.byte)]
        results.update(measure_tuning(velmaro, sim, sizes["tune"]))
        results.update(measure_scan(velmaro, sim, sizes["scan"]))
    finally:
        velmaro.quit()
        sim.stop()
    if velmaro.proc.returncode != 0:
        print(f"run_bench: velmaro ended with status {velmaro.proc.returncode}", file=sys.stderr)

    watches = [(enter, field_shows(text)) for enter, _, text in results["typed"]]
    watches += [(at, field_shows(text)) for at, text in results["panel"]]
    shown = velmaro.when_shown(watches)
    typed = len(results["typed"])
    results["typed_wire"] = [t - enter + 0 for enter, t, _ in results["typed"]]
    results["typed_shown"] = [s - enter for (enter, _, _), s in zip(results["typed"], shown[:typed]) if s]
    results["panel_shown"] = [s - at for (at, _), s in zip(results["panel"], shown[typed:]) if s]
    results["unseen"] = sum(1 for s in shown if s is None)
    return results


# -- start-up, the memory page and the chooser in a directory of many files


def directory_run(build, base, count, index):
    work = tempfile.mkdtemp(prefix=f"files{count}.", dir=base)
    write_config(work, CONFIG)
    with open(os.path.join(work, "VELMARO.MEM"), "wb") as memory:
        memory.write(b"\0" * MEMORY_RECORDS)
    for n in range(count - 2):
        open(os.path.join(work, f"LOG{n:05d}.TXT"), "wb").close()
    # The new files on the disk first, so that their writing does not fall
    # into the figures.
    os.sync()
    time.sleep(0.2)
    sim = Sim(build, BAUD, work, f"files.{count}.{index}")
    velmaro = Velmaro(build, sim.pty, work)
    try:
        # Each key right after a poll: the opening, not the poll's exchange.
        wait_for_first_poll(sim)
        after_poll(sim)
        page = velmaro.key(b"o")
        after_poll(sim)
        chooser = velmaro.key(F4)
        time.sleep(0.5)
        velmaro.key(b"\x1b")
        time.sleep(0.3)
    finally:
        velmaro.quit()
        sim.stop()
    shown = velmaro.when_shown([
        (velmaro.started, model_shown),
        (velmaro.started, main_screen_whole),
        (page, lambda m: "Mem Files" in m.screen_text() and "Standby" not in m.screen_text()),
        (chooser, lambda m: "Available Memory files" in m.row_text(1) and "VELMARO.MEM" in m.row_text(3)),
    ])
    since = (velmaro.started, velmaro.started, page, chooser)
    names = ("startup_model", "startup_main", "memory_page", "chooser")
    results = {name: (s - t if s else float("nan")) for name, s, t in zip(names, shown, since)}
    # What the chooser cannot do without: the names of the directory, read
    # without their attributes (os.scandir, the same getdents calls).
    begin = time.perf_counter()
    with os.scandir(work) as entries:
        sum(1 for _ in entries)
    results["names"] = time.perf_counter() - begin
    return results


def directory_reads(build, base, count):
    """What one start-up and exit read from a directory of count files, under
    strace: the getdents64 calls (each a part of the listing) before the radio
    is first asked ("AI0;"), from then until the Esc of the exit, and from the
    Esc on; None without strace."""
    if not shutil.which("strace"):
        return None
    work = tempfile.mkdtemp(prefix=f"reads{count}.", dir=base)
    write_config(work, CONFIG)
    for n in range(count - 1):
        open(os.path.join(work, f"LOG{n:05d}.TXT"), "wb").close()
    sim = Sim(build, BAUD, work, f"reads.{count}")
    out = os.path.join(work, "strace.out")
    velmaro = Velmaro(build, sim.pty, work, ["strace", "-f", "-ttt", "-e", "trace=getdents64,write", "-o", out])
    try:
        wait_for_first_poll(sim, timeout=20)
        after_poll(sim)
        esc = time.time()
    finally:
        velmaro.quit()
        sim.stop()
    reads = {"before": 0, "running": 0, "exit": 0}
    asked = False
    with open(out) as lines:
        for line in lines:
            fields = line.split(None, 2)
            if len(fields) < 3:
                continue
            if not asked and fields[2].startswith("write(") and '"AI0;"' in fields[2]:
                asked = True
            if fields[2].startswith("getdents64("):
                phase = "exit" if float(fields[1]) >= esc else ("running" if asked else "before")
                reads[phase] += 1
    return reads


# -- rigctl


def measure_rigctl(build, work, name, frequencies, options=()):
    """rigctl's loop, "f" then "F FREQ" for each frequency, in one session."""
    sim = Sim(build, BAUD, work, f"rigctl.{name}")
    try:
        commands = "".join(f"f\nF {hertz}\n" for hertz in frequencies)
        begin = time.monotonic()
        subprocess.run(["rigctl", "-m", "2011", "-r", sim.pty, "-s", str(BAUD), *options, "-"], input=commands,
                       text=True, capture_output=True, timeout=300)
        time.sleep(0.2)
        wire = sim.wire()
        end = time.monotonic()
    finally:
        sim.stop()
    set_times = settings(wire, begin, end)
    return {"rate": step_rate(set_times), "reads": reads_per_step(wire, set_times),
            "bytes": bytes_per_step(wire, set_times)}


# -- the table


class Figure:
    """One row: samples (seconds, rates or counts), how to print them, the
    line limit, the target as text and whether it was met."""

    def __init__(self, name, samples, unit, line="", target="", met=None, p99=False, note=""):
        self.name, self.samples, self.unit = name, [s for s in samples if s == s], unit
        self.line, self.target, self.met, self.p99, self.note = line, target, met, p99, note

    def value(self, v):
        if v != v:
            return "-"
        if self.unit == "ms":
            return f"{v * 1000:.1f} ms"
        if self.unit == "/s":
            return f"{v:.2f}/s"
        if self.unit == "%":
            return f"{v:.3f} %"
        if self.unit == "B/s":
            return f"{v:.1f} B/s"
        if self.unit == "kB":
            return f"{v:.0f} kB"
        return f"{v:.3f}"

    def cells(self):
        s = self.samples
        stats = (min(s), median(s), max(s)) if s else (float("nan"),) * 3
        p99 = self.value(percentile(s, 0.99)) if self.p99 else ""
        met = "" if self.met is None else ("met" if self.met else "MISSED")
        return [self.name, str(len(s)), *(self.value(v) for v in stats), p99, self.line, self.target, met]


HEADERS = ["measure", "n", "min", "median", "max", "p99", "line limit", "target", ""]


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def build_figures(runs, dirs, rigs, sizes):
    def all_of(key):
        return [v for r in runs for v in r.get(key, [])]

    def each(key):
        return [r[key] for r in runs if key in r]

    figures = []
    line_rate = 1 / (STEP_BYTES * BYTE)

    tune = [step_rate(r["tune_settings"]) for r in runs]
    figures.append(Figure("Tuning, PgUp held: steps a second, polls included", tune, "/s", f"{line_rate:.2f}/s",
                          f">= {TUNE_SHARE_TARGET} of limit", median(tune) >= TUNE_SHARE_TARGET * line_rate))
    figures.append(Figure("  the same, share of the line limit", [t / line_rate for t in tune], ""))
    figures.append(Figure(f"  polls begun while held ({sizes['tune']} s)", [r["tune_polls"] for r in runs], ""))
    steps = [u - t for r in runs for t, u in r["tune_steps"]]
    figures.append(Figure("  one step on the wire, FA; to setting", steps, "ms", ms(28 * BYTE), p99=True))

    rig_rates = [r["loop"]["rate"] for r in rigs]
    rig_line = [1 / (r["loop"]["bytes"] * BYTE) for r in rigs]
    figures.append(Figure("rigctl f+F, 10 Hz steps: steps a second", rig_rates, "/s", f"{median(rig_line):.2f}/s"))
    ratios = [t / r for t, r in zip(tune, rig_rates)]
    figures.append(Figure("VELMARO over rigctl (run by run)", ratios, "", f"{line_rate / median(rig_rates):.3f}",
                          f">= {RIGCTL_RATIO_TARGET}", median(ratios) >= RIGCTL_RATIO_TARGET))
    figures.append(Figure("rigctl, cache off: steps a second", [r["nocache"]["rate"] for r in rigs], "/s"))
    figures.append(Figure("rigctl, VELMARO's own settings: steps a second", [r["same"]["rate"] for r in rigs], "/s"))

    keys = all_of("key_latencies")
    key_line = BYTE
    worst_key = (LONGEST_EXCHANGE + 1) * BYTE + SLACK
    figures.append(Figure("Key to first wire byte, l -> LK1;/LK0;", keys, "ms", ms(key_line),
                          f"median <= {ms(key_line + SLACK)}, max <= {ms(worst_key)}",
                          bool(keys) and median(keys) <= key_line + SLACK and max(keys) <= worst_key, p99=True,
                          note="max: one exchange (IF, 41 bytes) on the wire before it"))

    typed_wire = all_of("typed_wire")
    figures.append(Figure("Typed frequency: Enter to the setting's last byte", typed_wire, "ms",
                          ms(SETTING_BYTES * BYTE), f"<= {ms(SETTING_BYTES * BYTE + SLACK)}",
                          bool(typed_wire) and max(typed_wire) <= SETTING_BYTES * BYTE + SLACK))
    typed_shown = all_of("typed_shown")
    figures.append(Figure("Typed frequency: Enter to the new frequency shown", typed_shown, "ms", "0 ms",
                          f"<= {ms(SLACK)}", bool(typed_shown) and max(typed_shown) <= SLACK))

    panel = all_of("panel_shown")
    panel_limit = 1.0 + (IF_EXCHANGE + FB_EXCHANGE) * BYTE
    figures.append(Figure("Front-panel change to the screen", panel, "ms", ms(panel_limit),
                          f"max <= {ms(panel_limit + SLACK)}", bool(panel) and max(panel) <= panel_limit + SLACK,
                          note="the next poll (once a second) and its IF and FB"))

    scan = [step_rate(r["scan_settings"]) for r in runs]
    figures.append(Figure("Scan (pause 0): steps a second", scan, "/s", f"{line_rate:.2f}/s",
                          f">= {SCAN_SHARE_TARGET} of limit", median(scan) >= SCAN_SHARE_TARGET * line_rate))

    poll_line = (IF_EXCHANGE + FB_EXCHANGE + LK_EXCHANGE) * BYTE
    poll_times = all_of("poll_times")
    figures.append(Figure("Status poll on the wire, IF+FB+LK", poll_times, "ms", ms(poll_line),
                          f"median <= {POLL_RATIO_TARGET:.2f} x line",
                          median(poll_times) <= POLL_RATIO_TARGET * poll_line, p99=True))

    for files in sorted(dirs):
        label = f"{files} files"
        for key, name, limit in (("startup_model", "Start-up to the model name shown", ID_EXCHANGE * BYTE),
                                 ("startup_main", "Start-up to the whole main screen (model, VFOs, mode)",
                                  (ID_EXCHANGE + IF_EXCHANGE + FB_EXCHANGE) * BYTE)):
            samples = [r[key] for r in dirs[files]]
            figures.append(Figure(f"{name} ({label})", samples, "ms", ms(limit), f"<= {ms(limit + STARTUP_SLACK)}",
                                  bool(samples) and median(samples) <= limit + STARTUP_SLACK))
        for key, name in (("memory_page", "Memory page opening"), ("chooser", "Memory file chooser opening"),
                          ("names", "  reading the directory's names alone")):
            figures.append(Figure(f"{name} ({label})", [r[key] for r in dirs[files]], "ms"))
    if len(dirs) == 2:
        few, many = sorted(dirs)
        for key, name in (("startup_model", "Start-up to the model name"), ("startup_main", "Start-up to the main screen"),
                          ("memory_page", "Memory page"), ("chooser", "Chooser")):
            ratio = median([r[key] for r in dirs[many]]) / median([r[key] for r in dirs[few]])
            figures.append(Figure(f"{name}, {many} files over {few} (medians)", [ratio], "", "",
                                  f"<= {DIRECTORY_RATIO_TARGET}", ratio <= DIRECTORY_RATIO_TARGET))

    cpu = each("idle_cpu")
    figures.append(Figure("Idle CPU, main screen (on-CPU time)", cpu, "%", "", f"< {IDLE_CPU_TARGET} %",
                          bool(cpu) and max(cpu) < IDLE_CPU_TARGET))
    calls = each("idle_calls")
    figures.append(Figure("Idle system calls a second (strace -c -f)", calls, "/s", "", f"< {IDLE_CALLS_TARGET}/s",
                          bool(calls) and max(calls) < IDLE_CALLS_TARGET))
    rss = each("rss")
    figures.append(Figure("Resident memory (VmRSS)", rss, "kB", "", f"< {RSS_TARGET} kB",
                          bool(rss) and max(rss) < RSS_TARGET))
    out = each("idle_bytes")
    figures.append(Figure("Idle terminal output", out, "B/s", "", f"< {IDLE_BYTES_TARGET} B/s",
                          bool(out) and max(out) < IDLE_BYTES_TARGET))
    return figures


def text_table(figures):
    table = [HEADERS] + [f.cells() for f in figures]
    widths = [max(len(r[i]) for r in table) for i in range(len(HEADERS))]
    return "\n".join("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in table)


def markdown_table(figures):
    lines = ["| " + " | ".join(HEADERS) + " |", "|" + "---|" * len(HEADERS)]
    lines += ["| " + " | ".join(f.cells()) + " |" for f in figures]
    return "\n".join(lines)


def run_micro(binary):
    if not binary or not os.path.exists(binary):
        return None
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_min_time=0.2"],
                         capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        return None
    return json.loads(out.stdout)["benchmarks"]


def micro_table(benchmarks):
    lines = ["| benchmark | time per iteration | note |", "|---|---|---|"]
    for b in benchmarks:
        unit = b.get("time_unit", "ns")
        note = ", ".join(f"{k} {b[k]:.0f}" for k in ("bytes_written", "runs", "keys") if k in b)
        if "label" in b and b["label"]:
            note = (note + ", " if note else "") + b["label"]
        lines.append(f"| {b['name']} | {b['real_time']:.0f} {unit} | {note} |")
    return "\n".join(lines)


def machine():
    cpu = ""
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{cpu or platform.processor()}, {os.cpu_count()} CPUs, Linux {platform.release()}"


def rigctl_table(runs, rigs):
    lines = ["| loop | bytes a step | radio reads a step | steps a second | line busy |", "|---|---|---|---|---|"]

    def add(name, rate, bytes_a_step, reads):
        lines.append(f"| {name} | {bytes_a_step:.1f} | {reads:.2f} | {rate:.2f} | {rate * bytes_a_step * BYTE:.3f} |")

    add("VELMARO, PgUp held", median([step_rate(r["tune_settings"]) for r in runs]),
        median([r["tune_bytes"] for r in runs]), median([r["tune_reads"] for r in runs]))
    for key, name in (("loop", "rigctl, `f` and `F` in 10 Hz steps"),
                      ("nocache", "rigctl, the same with its cache off"),
                      ("same", "rigctl, VELMARO's settings of this run in order")):
        add(name, median([r[key]["rate"] for r in rigs]), median([r[key]["bytes"] for r in rigs]),
            median([r[key]["reads"] for r in rigs]))
    return "\n".join(lines)


def directory_reads_text(reads):
    if reads is None:
        return "(Not measured: strace is not installed.)"
    return (f"Measured under `strace -f` in the directory of 5000 files: {reads['before']} `getdents64` calls "
            f"before the radio is first asked (\"AI0;\"), {reads['running']} once the main screen stands (the "
            f"one look for temporary files that a run killed while saving VELMARO.CNF left behind, which lists "
            f"the directory), {reads['exit']} at the exit.")


def write_results(path, figures, runs, dirs, rigs, micro, build, loads, sizes, elapsed, reads):
    now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    unseen = sum(r["unseen"] for r in runs)
    text = f"""# VELMARO performance

Written by `make bench` (`bench/run_bench.py`) on {now} in {elapsed:.0f} s; {machine()};
binaries of `{build}`. Machine load (`/proc/loadavg`) before: {loads[0]}; after: {loads[1]}.
Figures of this run: n samples from {len(runs)} runs of velmaro (and {len(rigs)} of each rigctl
loop, {len(next(iter(dirs.values()), []))} start-ups in each directory), min / median / max, and
the 99th percentile where a figure is a distribution of many samples. A
machine shared with other work shows it in the maxima.

{markdown_table(figures)}

## The line limit

The radio's line runs at 4800 bit/s with 11 bits a byte (start bit, 8 data
bits, 2 stop bits): {BYTE * 1000:.3f} ms a byte, about 436 bytes a second.
velmaro-sim paces both directions at that speed, so every exchange has a
floor of its bytes on the wire:

- tuning or scan step: "FA;", the frequency reply (14 bytes) and the
  setting (14 bytes): 31 bytes = {STEP_BYTES * BYTE * 1000:.1f} ms, at most {1 / (STEP_BYTES * BYTE):.2f} steps a second;
- status poll: "IF;" and its 38-byte reply, "FB;" and 14, "LK;" and 4:
  65 bytes = {65 * BYTE * 1000:.1f} ms; its longest exchange, IF, is 41 bytes = {41 * BYTE * 1000:.1f} ms;
- a key's command: "LK1;" is 4 bytes; its first byte is on the wire
  {BYTE * 1000:.2f} ms after velmaro writes it;
- a typed frequency: the setting, 14 bytes = {14 * BYTE * 1000:.1f} ms;
- start-up: "ID;" and its 6-byte reply ({ID_EXCHANGE * BYTE * 1000:.1f} ms) before the model
  name shows, then IF and FB ({(IF_EXCHANGE + FB_EXCHANGE) * BYTE * 1000:.1f} ms) before the whole main screen
  (model, both VFOs, mode) does.

The targets count the whole cycle the user sees, the status poll included,
against that floor; where the program must wait for something else (the
next poll, once a second), the target says so.

## How it was measured

velmaro runs on a pseudo-terminal that the script holds (80 x 25,
`TERM=xterm-256color`): the script writes the keys into it and reads every
byte velmaro writes, with its time. A model of the terminal
(`bench/terminal_model.py`: the cursor moves, erases, repeats, inserts and
deletes that ncurses sends) plays that output back, so the time a change
became visible is the time of the output after which the screen shows it.
velmaro-sim runs with `--trace`: a line for each command received whole
("SECONDS > TEXT", the last byte in) and each reply started ("SECONDS <
TEXT", the first bit out), seconds since the sim's start, which the script
finds on its own clock by writing "ID;" to the sim 9 times before velmaro
opens the port (the sim printed its pty {median([r['clock_check'] for r in runs]) * 1000:.2f} ms after the start so found).
The configuration has the scan pause at 0, so a scan runs at the line's pace.

Each of the {len(runs)} runs of velmaro, one program from start to exit:

- Idle: after a poll, {sizes['idle']} s on the main screen with the poll running and no
  key: on-CPU time from `/proc/PID/schedstat`, `VmRSS` from
  `/proc/PID/status`, every byte written to the terminal. Then
  {sizes['strace']} s under `strace -c -f -p PID`: the system calls a second.
- Key to wire: {sizes['keys']} presses of "l" 0.37 s apart (so they fall at every phase
  of the once-a-second poll), from the write of the key to the first byte
  of "LK1;" or "LK0;" whole at the radio (the trace's time of the command
  less 3 byte times). A key that arrives while the poll is on the wire ends
  the poll after the exchange in progress; {sum(r['key_met_poll'] for r in runs)} of the keys did.
- Typed frequency: {sizes['typed']} times "a", a frequency typed and Enter: to the
  setting received whole, and to the output after which the VFO A field
  shows the frequency sent.
- Front panel: {sizes['panel']} times a frequency set on the radio's front panel
  (velmaro-sim's `--control` pipe) at another phase of the poll, to the
  output after which the VFO A field shows it.
- Tuning: PgUp (`ESC [ 5 ~`) written every 20 ms for {sizes['tune']} s; steps a second
  are the settings from the first to the last, polls included.
- Scan: "p", Space, {sizes['scan']} s of scanning, a key ends it; steps a second as
  for tuning.
- Status poll: every poll of the run outside tuning and scanning, from the
  first bit of "IF;" reaching the radio to the last bit of the lock reply
  leaving it.

Start-up and the memory pages: {len(next(iter(dirs.values()), []))} runs in a directory of 10 files and as many
in one of 5000 (VELMARO.CNF, VELMARO.MEM and empty LOGnnnnn.TXT files, so
the directory is large and the memory files few, as in a user's home
directory): from velmaro's start to the output after which the title names
the model ("{MODEL_TITLE.strip()}"), and after which the whole main screen stands: the
model, the key help (row 22), VFO A {FIRST_FREQUENCY}, VFO B {FIRST_VFO_B} and the
mode {FIRST_MODE}; then after a poll "o" to the memory page drawn ("Standby..."
gone) and F4 to the chooser listing VELMARO.MEM. The two directories take
turns, and the files are synced to the disk before each start. These
openings take about a millisecond, so the Python reader's own wake-up (some
tenths of a millisecond) is part of each figure.

rigctl: `rigctl -m 2011 -r PTY -s 4800 -` with pairs of `f` and `F FREQ`
on standard input, in one session, against a fresh velmaro-sim at the same
speed, {len(rigs)} times each loop; steps a second counted the same way from the
trace.{f'''

The screen model missed {unseen} of the changes it looked for (left out of the figures).''' if unseen else ''}

## VELMARO against rigctl

{rigctl_table(runs, rigs)}

The bytes and reads are counted in the trace from the first setting to the
last, polls and checks included; "line busy" is the share of that time the
line carried them. Hamlib's TS-940S loop sends the setting, then "ID;" to
see that the radio took it; it asks "FA;" once a step when the frequency
set is not a whole 100 Hz, and not at all when it is: its frequency cache
(500 ms) answers `f` then. With the cache off (`-C cache_timeout=0`) it
asks three times a step. VELMARO asks the radio before every step, as its
tuning must (it steps from what the radio shows, also after the operator
turned the dial), and sends nothing else. Against the 10 Hz loop, VELMARO
exactly at its line limit would score {1 / (STEP_BYTES * BYTE) / median([r['loop']['rate'] for r in rigs]):.3f} in this run: the 1.3 asks for
more than the line carries unless rigctl falls well below its own line
limit.

## What holds the figures back

- Held tuning: a step takes {1000 * median([median([b - a for a, b in zip(r['tune_settings'], r['tune_settings'][1:])]) for r in runs]):.1f} ms between two settings (median) against
  {STEP_BYTES * BYTE * 1000:.1f} ms on the line: velmaro-sim writes each byte on a millisecond
  tick, so a reply ends up to a millisecond late. The rest is the status
  poll: its ticks are dropped while a step runs, but one that falls due
  while velmaro waits for the next key repeat (after a step it drops the
  repeats that piled up) starts a poll; the repeat that comes meanwhile ends
  it after its first exchange, "IF;" and 38 bytes, {IF_EXCHANGE * BYTE * 1000:.0f} ms of line lost
  ({median([r['tune_polls'] for r in runs]):.0f} such polls in the {sizes['tune']} s of the median run; a whole poll would cost
  {65 * BYTE * 1000:.0f} ms). How many fall so differs from run to run, which is what the
  spread of the tuning figure shows.
- The chooser in a directory of 5000 files has to read the names of all of
  them to find the memory files among them; it asks for the attributes of
  the matching names only. Reading the names alone takes what the row
  "reading the directory's names alone" shows (Python's `os.scandir` over
  the same directory, the same `getdents64` calls), and that is what the
  chooser takes longer than with 10 files. The memory page finds its file
  by name and does not list the directory.
- Start-up finds VELMARO.CNF by its name; it would list the directory only
  to find the file spelt in other letters when it is not there as
  written. {directory_reads_text(reads)}
"""
    if micro:
        text += f"""
## Micro-benchmarks

Google Benchmark (`bench/micro_bench.cpp`), to find cost, not targets.
`ChangedRuns` is the renderer's cell diff between the page shown and the page
wanted (unchanged; the clock's second; one tuning step; main screen to about
screen); `Present` is the whole renderer (`CursesTerminal` with ncursesw on a
pty, `TERM=xterm-256color`) for the same changes, with the bytes it wrote;
`KeyDecoder` feeds terminal bytes and takes the keys; `SimRadioReceive` is the
simulated radio's answer; `StatusPoll`, `TuneStep` and `PaintMainScreen` are
whole operations in-process (the test rig: an unpaced radio on the virtual
clock), the program's own work without any wait. (Debian's libbenchmark
says it was built as DEBUG; that slows its own loop a little, not the code
measured.)

{micro_table(micro)}
"""
    with open(path, "w") as out:
        out.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--results", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "results.md"))
    parser.add_argument("--micro", default=None, help="the micro-benchmark binary")
    parser.add_argument("--quick", action="store_true", help="short runs (a smoke test of the script)")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not shutil.which("rigctl"):
        sys.exit("run_bench: rigctl is not installed (Debian package libhamlib-utils)")
    if not shutil.which("strace"):
        print("run_bench: strace is not installed: no system call figures (Debian package strace)", file=sys.stderr)

    sizes = dict(idle=6, strace=5, keys=24, typed=3, panel=4, tune=6, scan=4, rig_steps=40, dir_runs=9)
    if args.quick:
        sizes = dict(idle=2, strace=2, keys=6, typed=1, panel=1, tune=1, scan=1, rig_steps=5, dir_runs=3)
    runs_count = max(3, args.runs)
    loads = [loadavg()]
    began = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="velmaro-bench.") as work:
        write_config(work, CONFIG)
        runs = []
        for i in range(runs_count):
            print(f"velmaro against velmaro-sim --baud {BAUD}, run {i + 1} of {runs_count} ...", flush=True)
            runs.append(session_run(build, work, i, sizes))
        # The two directories take turns, so that the machine's load falls on both alike.
        dirs = {10: [], 5000: []}
        print(f"start-up and the memory pages with 10 and 5000 files, {sizes['dir_runs']} runs each ...", flush=True)
        for i in range(sizes["dir_runs"]):
            for files in dirs:
                dirs[files].append(directory_run(build, work, files, i))
        reads = directory_reads(build, work, 5000)
        rigs = []
        loop = [14195000 + 10 * (i + 1) for i in range(sizes["rig_steps"])]
        for i in range(runs_count):
            print(f"rigctl against velmaro-sim --baud {BAUD}, run {i + 1} of {runs_count} ...", flush=True)
            rigs.append({"loop": measure_rigctl(build, work, f"loop.{i}", loop),
                         "nocache": measure_rigctl(build, work, f"nocache.{i}", loop, ("-C", "cache_timeout=0")),
                         "same": measure_rigctl(build, work, f"same.{i}", runs[i]["tune_hertz"][:sizes["rig_steps"]])})
    micro = run_micro(args.micro)
    loads.append(loadavg())
    elapsed = time.monotonic() - began

    figures = build_figures(runs, dirs, rigs, sizes)
    print()
    print(f"load before: {loads[0]}; after: {loads[1]}")
    print(text_table(figures))
    write_results(args.results, figures, runs, dirs, rigs, micro, args.build, loads, sizes, elapsed, reads)
    print(f"\nwritten: {args.results}")
    missed = [f.name for f in figures if f.met is False]
    if missed:
        print("missed: " + "; ".join(missed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
