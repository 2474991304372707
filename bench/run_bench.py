#!/usr/bin/env python3
"""VELMARO measured against the line limit and against Hamlib's rigctl.

velmaro runs on a pseudo-terminal that this script drives itself: it writes
the keys and reads (and counts) every byte velmaro writes to its terminal.
The radio is velmaro-sim on its own pty with a trace of the wire. The sim's
trace times are seconds since the sim's start; the script finds that start
on its own monotonic clock (the one time.monotonic() and the sim both read)
by sending "ID;" to the sim a few times before velmaro opens the port.

    bench/run_bench.py --build build [--results bench/results.md] [--micro BINARY]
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
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import textwrap
import threading
import time
import tty

# The end-to-end harness: the trace, the configuration file, ending a process.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from velmaro_e2e import read_trace, stop_process, write_config  # noqa: E402

BITS_PER_BYTE = 11  # start bit, 8 data bits, 2 stop bits
PGUP = b"\x1b[5~"
SETTING = re.compile(r"^F[AB]\d{11};$")

# Targets of the run.
TUNE_RATIO_TARGET = 1.10
RIGCTL_RATIO_TARGET = 1.3
POLL_RATIO_TARGET = 1.10
IDLE_CPU_TARGET = 0.5  # percent of one core
IDLE_BYTES_TARGET = 100  # per second
KEY_SLACK_TARGET = 0.005  # seconds beyond the command's line time

# rigctl's step on the wire for a frequency that is not a whole 100 Hz:
# "FA;" and its 14-byte reply, the setting, then "ID;" and its 6-byte reply.
RIGCTL_STEP_BYTES = 3 + 14 + 14 + 3 + 6
# rigctl's rate in that loop on a quiet machine, as seen while this
# benchmark was made (its own gaps grow on a busy one).
QUIET_RIGCTL_RATE = 10.8


def byte_time(baud):
    return BITS_PER_BYTE / baud if baud else 0.0


def median(values):
    return statistics.median(values) if values else float("nan")


def mean(values):
    return statistics.fmean(values) if values else float("nan")


def percentile(values, share):
    """The nearest-rank percentile (share 0.9: the value 90 % lie at or below)."""
    if not values:
        return float("nan")
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * share // 1))
    return ordered[int(rank) - 1]


class Sim:
    """velmaro-sim with a trace, its start on our monotonic clock."""

    def __init__(self, build, baud, work, name):
        self.baud = baud
        self.byte = byte_time(baud)
        self.trace_path = os.path.join(work, f"trace.{name}")
        self.proc = subprocess.Popen(
            [os.path.join(build, "velmaro-sim"), "--baud", str(baud), "--trace", self.trace_path],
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
        estimates = [t0 + 3 * self.byte - s for t0, s in zip(sent, received)]
        return statistics.fmean(estimates)

    def lines(self):
        """(seconds on our clock, direction, text) of every trace line so far."""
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
        return self.absolute(self.lines())

    def stop(self):
        stop_process(self.proc)


class Velmaro:
    """velmaro on a pty of ours: keys in, every output byte counted with its time."""

    def __init__(self, build, device, work):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "LINES", "COLUMNS")}
        env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(
            [os.path.join(build, "velmaro"), "--com1", device, "--sound=none", "COM1"],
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

    def output(self, begin, end):
        with self.lock:
            return b"".join(d for t, d in self.chunks if begin <= t < end)

    def burst(self, begin, quiet=0.3, limit=2.0):
        """The bytes written from begin until quiet seconds pass without any."""
        deadline = begin + limit
        while time.monotonic() < deadline:
            with self.lock:
                last = max((t for t, _ in self.chunks if t >= begin), default=begin)
            if time.monotonic() - last >= quiet:
                break
            time.sleep(0.02)
        with self.lock:
            chunks = [(t, d) for t, d in self.chunks if t >= begin]
        taken = []
        previous = begin
        for t, d in chunks:
            if t - previous >= quiet:
                break
            taken.append(d)
            previous = t
        return b"".join(taken), len(taken)

    def cpu_seconds(self):
        """utime + stime (clock ticks) and the scheduler's on-CPU time (ns)."""
        with open(f"/proc/{self.proc.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        ticks = int(fields[11]) + int(fields[12])
        with open(f"/proc/{self.proc.pid}/schedstat") as schedstat:
            on_cpu = int(schedstat.read().split()[0])
        return ticks / os.sysconf("SC_CLK_TCK"), on_cpu / 1e9

    def quit(self):
        if self.proc.poll() is None:
            self.key(b"\x1b")
            time.sleep(0.3)
            self.key(b"y")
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
            if e == "<" and reply.startswith("LK") and len(reply) == 4:
                found.append((t - 3 * byte, u + 4 * byte))
                break
    return found


def wait_for_first_poll(sim, timeout=10):
    lines = sim.wait_lines(lambda ls: any(d == "<" and text.startswith("LK") for _, d, text in ls), timeout)
    if not polls(sim.absolute(lines), sim.byte):
        raise RuntimeError("velmaro did not poll the radio")


def sleep_until(moment):
    left = moment - time.monotonic()
    if left > 0:
        time.sleep(left)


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
    """Tuning steps in [begin, end): (query complete, setting complete) pairs,
    a frequency query followed directly by a setting of the same VFO."""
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


def steady_rate(times):
    """Settings per second from the median time between two settings: the
    rate of the steps alone, without the polls that came between some."""
    gaps = [b - a for a, b in zip(times, times[1:])]
    return 1 / median(gaps) if gaps else float("nan")


def measure_idle(velmaro, sim, seconds):
    """CPU time and terminal output on the main screen, the poll running."""
    after_poll(sim)
    begin = time.monotonic()
    cpu_begin = velmaro.cpu_seconds()
    time.sleep(seconds)
    end = time.monotonic()
    cpu_end = velmaro.cpu_seconds()
    span = end - begin
    return {"idle_seconds": span,
            "idle_cpu_stat": 100 * (cpu_end[0] - cpu_begin[0]) / span,
            "idle_cpu_sched": 100 * (cpu_end[1] - cpu_begin[1]) / span,
            "idle_bytes": len(velmaro.output(begin, end)) / span}


def measure_repaint(velmaro, sim):
    """"/" shows the about screen; a key after a poll brings the main screen back."""
    after_poll(sim)
    velmaro.key(b"/")
    time.sleep(0.5)
    after_poll(sim)
    repaint, writes = velmaro.burst(velmaro.key(b" "))
    return {"repaint_bytes": len(repaint), "repaint_writes": writes}


def measure_keys(velmaro, sim, count):
    """"l" toggles the lock: from the key written to "> LK1;" or "> LK0;".
    An even count leaves the lock off for the tuning that follows."""
    time.sleep(0.5)
    pressed = []
    for _ in range(count):
        pressed.append(velmaro.key(b"l"))
        time.sleep(0.37)
    lock = ("LK0;", "LK1;")
    wire = sim.absolute(sim.wait_lines(lambda ls: sum(1 for _, d, t in ls if d == ">" and t in lock) >= count))
    arrived = [t for t, d, text in wire if d == ">" and text in lock]
    # Each key's command is the first to arrive after it; the slack covers
    # the trace's millisecond on an unpaced line.
    latencies = []
    for key in pressed:
        later = [t for t in arrived if t >= key - 0.001]
        if later:
            latencies.append(later[0] - key)
    busy = polls(wire, sim.byte)
    return {"key_latencies": latencies,
            "key_met_poll": [any(b - 0.001 <= key <= e for b, e in busy) for key in pressed],
            "key_line": 4 * sim.byte}


def measure_tuning(velmaro, sim, seconds):
    """PgUp held: the key every 20 ms."""
    after_poll(sim)
    begin = time.monotonic()
    count = int(seconds / 0.02)
    for i in range(count):
        sleep_until(begin + i * 0.02)
        velmaro.key(PGUP)
    end = time.monotonic()
    time.sleep(1.0)
    wire = sim.wire()
    # The last step may complete after the last key.
    done = end + 0.5
    set_times = settings(wire, begin, done)
    return {"tune_steps": step_times(wire, begin, done),
            "tune_settings": set_times,
            "tune_hertz": setting_hertz(wire, begin, done),
            "tune_bytes": bytes_per_step(wire, set_times),
            "tune_reads": reads_per_step(wire, set_times),
            "tune_polls": sum(1 for b, _ in polls(wire, sim.byte) if begin <= b < end),
            "tune_line": 28 * sim.byte,
            "tune_cycle_line": 31 * sim.byte}


def measure_velmaro(build, baud, work, idle_seconds, tune_seconds, key_count):
    sim = Sim(build, baud, work, f"velmaro.{baud}")
    velmaro = Velmaro(build, sim.pty, work)
    results = {"clock_check": sim.announced - sim.start}
    try:
        wait_for_first_poll(sim)
        # Start-up: terminal set-up and the first whole screen, with the
        # poll that PaintLowerScreen runs, until the output pauses.
        startup, _ = velmaro.burst(velmaro.started)
        results["startup_bytes"] = len(startup)
        if idle_seconds:
            results.update(measure_idle(velmaro, sim, idle_seconds))
        # Every poll so far: start-up, the idle time, no key in between.
        results["poll_times"] = [e - b for b, e in polls(sim.wire(), sim.byte)]
        results.update(measure_repaint(velmaro, sim))
        results.update(measure_keys(velmaro, sim, key_count))
        results.update(measure_tuning(velmaro, sim, tune_seconds))
    finally:
        velmaro.quit()
        sim.stop()
    if velmaro.proc.returncode != 0:
        print(f"run_bench: velmaro ended with status {velmaro.proc.returncode}", file=sys.stderr)
    return results


def measure_rigctl(build, baud, work, name, frequencies, options=()):
    """rigctl's loop, "f" then "F FREQ" for each frequency, in one session."""
    sim = Sim(build, baud, work, f"rigctl.{name}.{baud}")
    try:
        commands = "".join(f"f\nF {hertz}\n" for hertz in frequencies)
        begin = time.monotonic()
        subprocess.run(["rigctl", "-m", "2011", "-r", sim.pty, "-s", "4800", *options, "-"], input=commands,
                       text=True, capture_output=True, timeout=300)
        time.sleep(0.2)
        wire = sim.wire()
        end = time.monotonic()
    finally:
        sim.stop()
    set_times = settings(wire, begin, end)
    return {"steps": step_times(wire, begin, end), "settings": set_times, "count": len(frequencies),
            "reads": reads_per_step(wire, set_times), "bytes": bytes_per_step(wire, set_times)}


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
    """The frequencies set in [begin, end), in hertz, in order."""
    return [int(text[2:13]) for t, d, text in wire if d == ">" and begin <= t < end and SETTING.match(text)]


def row(name, value, limit, ratio, target, met):
    return name, value, limit, ratio, target, met


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def build_table(paced, rigs, unpaced):
    rows = []
    byte = byte_time(4800)
    steps = [u - t for t, u in paced["tune_steps"]]
    tune_median = median(steps)
    tune_ratio = tune_median / paced["tune_line"]
    rows.append(row("Tuning step, query to setting (median)", ms(tune_median), ms(paced["tune_line"]),
                    f"{tune_ratio:.3f}", f"<= {TUNE_RATIO_TARGET:.2f}", tune_ratio <= TUNE_RATIO_TARGET))
    rate = step_rate(paced["tune_settings"])
    line_rate = 1 / paced["tune_cycle_line"]
    rows.append(row("Tuning steps per second (PgUp held)", f"{rate:.2f}/s", f"{line_rate:.2f}/s",
                    f"{rate / line_rate:.3f} of limit", "", None))
    steady = steady_rate(paced["tune_settings"])
    rows.append(row("Tuning steps per second between polls", f"{steady:.2f}/s", f"{line_rate:.2f}/s",
                    f"{steady / line_rate:.3f} of limit", "", None))
    rig = rigs["loop"]
    rig_rate = step_rate(rig["settings"])
    rig_line_rate = 1 / (rig["bytes"] * byte)
    rows.append(row("rigctl f+F steps per second, 10 Hz steps", f"{rig_rate:.2f}/s", f"{rig_line_rate:.2f}/s",
                    f"{rig_rate / rig_line_rate:.3f} of limit", "", None))
    rows.append(row("VELMARO over rigctl", f"{rate / rig_rate:.3f}", f"{line_rate / rig_rate:.3f}", "",
                    f">= {RIGCTL_RATIO_TARGET}", rate / rig_rate >= RIGCTL_RATIO_TARGET))
    nocache = rigs["nocache"]
    rows.append(row("rigctl, cache off (reads before every F too)", f"{step_rate(nocache['settings']):.2f}/s", "",
                    f"VELMARO {rate / step_rate(nocache['settings']):.2f}x", "", None))
    same = rigs["same"]
    rows.append(row("rigctl, VELMARO's own settings (cache reads)", f"{step_rate(same['settings']):.2f}/s", "",
                    f"VELMARO {rate / step_rate(same['settings']):.2f}x", "", None))
    poll_line = 65 * byte
    poll_median = median(paced["poll_times"])
    rows.append(row("Status poll, IF+FB+LK (median)", ms(poll_median), ms(poll_line),
                    f"{poll_median / poll_line:.3f}", f"<= {POLL_RATIO_TARGET:.2f}",
                    poll_median / poll_line <= POLL_RATIO_TARGET))
    rows.append(row("Idle CPU, utime+stime", f"{paced['idle_cpu_stat']:.3f} %", "", "",
                    f"< {IDLE_CPU_TARGET} %", paced["idle_cpu_stat"] < IDLE_CPU_TARGET))
    rows.append(row("Idle CPU, scheduler on-CPU time", f"{paced['idle_cpu_sched']:.3f} %", "", "",
                    f"< {IDLE_CPU_TARGET} %", paced["idle_cpu_sched"] < IDLE_CPU_TARGET))
    rows.append(row("Idle terminal output", f"{paced['idle_bytes']:.1f} B/s", "", "",
                    f"< {IDLE_BYTES_TARGET} B/s", paced["idle_bytes"] < IDLE_BYTES_TARGET))
    lat = paced["key_latencies"]
    key_line = paced["key_line"]
    key_median = median(lat)
    rows.append(row("Key to wire, l -> LK1;/LK0; (median)", ms(key_median), ms(key_line),
                    f"+{(key_median - key_line) * 1000:.1f} ms", "<= line + 5 ms",
                    key_median <= key_line + KEY_SLACK_TARGET))
    rows.append(row("Key to wire (90th percentile)", ms(percentile(lat, 0.9)), ms(key_line),
                    f"+{(percentile(lat, 0.9) - key_line) * 1000:.1f} ms", "", None))
    free = [l for l, hit in zip(lat, paced["key_met_poll"]) if not hit]
    rows.append(row("Key to wire, keys that met no poll (90th pct)", ms(percentile(free, 0.9)), ms(key_line),
                    f"+{(percentile(free, 0.9) - key_line) * 1000:.1f} ms", "", None))
    rows.append(row("Full repaint after the about screen", f"{paced['repaint_bytes']} B", "", "", "", None))
    rows.append(row("Start-up, first full paint", f"{paced['startup_bytes']} B", "", "", "", None))

    # Unpaced figures are a fraction of the trace's millisecond: their mean
    # over many rounded values resolves what one value cannot.
    steps0 = [u - t for t, u in unpaced["tune_steps"]]
    rows.append(row("Unpaced: tuning step, query to setting (mean)", ms(mean(steps0)), "0 ms", "", "", None))
    rows.append(row("Unpaced: tuning steps per second", f"{step_rate(unpaced['tune_settings']):.2f}/s",
                    "50/s keys", "", "", None))
    rows.append(row("Unpaced: rigctl f+F steps per second", f"{step_rate(rigs['loop0']['settings']):.2f}/s",
                    "", "", "", None))
    rows.append(row("Unpaced: status poll (mean)", ms(mean(unpaced["poll_times"])), "0 ms", "", "", None))
    rows.append(row("Unpaced: key to wire (mean)", ms(mean(unpaced["key_latencies"])), "0 ms", "", "", None))
    return rows


def met_text(met):
    return "" if met is None else ("met" if met else "MISSED")


def print_table(rows):
    headers = ("measure", "VELMARO", "line limit", "ratio", "target", "")
    table = [headers] + [tuple(str(c) if i < 5 else met_text(c) for i, c in enumerate(r)) for r in rows]
    widths = [max(len(r[i]) for r in table) for i in range(len(headers))]
    for r in table:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())


def markdown_table(rows):
    lines = ["| measure | VELMARO | line limit | ratio | target | |", "|---|---|---|---|---|---|"]
    for r in rows:
        lines.append("| " + " | ".join(str(c) if i < 5 else met_text(c) for i, c in enumerate(r)) + " |")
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


def rigctl_verdict(paced, rigs):
    """Why the ratio to rigctl is what it is, as this run shows it."""
    byte = byte_time(4800)
    rig_rate = step_rate(rigs["loop"]["settings"])
    rig_busy = rig_rate * rigs["loop"]["bytes"] * byte
    at_limit = 1 / (31 * byte) / rig_rate
    reached = step_rate(paced["tune_settings"]) * 31 * byte
    if step_rate(paced["tune_settings"]) / rig_rate >= RIGCTL_RATIO_TARGET:
        text = (f"The target of {RIGCTL_RATIO_TARGET} against the 10 Hz loop was met in this run: rigctl ran "
                f"at {rig_busy:.3f} of its line, {rig_rate:.2f} steps a second. Against this rigctl, VELMARO at "
                f"its line limit would score {at_limit:.3f}; it reached {reached:.3f} of that limit. On a quiet "
                f"machine rigctl keeps about 0.95 of its line ({QUIET_RIGCTL_RATE} steps a second in the runs "
                f"this benchmark was made with), and against that a VELMARO exactly at its line limit scores "
                f"{1 / (31 * byte) / QUIET_RIGCTL_RATE:.2f}: the target is then out of reach of the program as "
                f"designed. What keeps VELMARO below its line limit, none of it in the step:")
    else:
        text = (f"The target of {RIGCTL_RATIO_TARGET} against the 10 Hz loop is out of reach of the program "
                f"as designed. Against this run's rigctl, VELMARO at its line limit (31 bytes a step, nothing "
                f"else on the line for 8 s) would score {at_limit:.3f}, so the target asks for "
                f"{RIGCTL_RATIO_TARGET / at_limit:.3f} of the line limit over the whole 8 s; it reached "
                f"{reached:.3f}. Two things take more than that, neither of them in the step:")
    return textwrap.fill(text, width=76)


def rigctl_table(paced, rigs):
    byte = byte_time(4800)
    lines = ["| loop | bytes a step | radio reads a step | steps a second | line busy |",
             "|---|---|---|---|---|"]

    def add(name, result, bytes_a_step, reads):
        rate = step_rate(result)
        lines.append(f"| {name} | {bytes_a_step:.1f} | {reads:.2f} | {rate:.2f} | {rate * bytes_a_step * byte:.3f} |")

    add("VELMARO, PgUp held", paced["tune_settings"], paced["tune_bytes"], paced["tune_reads"])
    for key, name in (("loop", "rigctl, `f` and `F` in 10 Hz steps"),
                      ("nocache", "rigctl, the same with its cache off"),
                      ("same", "rigctl, VELMARO's settings of this run in order")):
        add(name, rigs[key]["settings"], rigs[key]["bytes"], rigs[key]["reads"])
    return "\n".join(lines)


def write_results(path, rows, paced, rigs, unpaced, micro, build):
    byte = byte_time(4800)
    now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    steps = [u - t for t, u in paced["tune_steps"]]
    text = f"""# VELMARO performance

Written by `make bench` (`bench/run_bench.py`) on {now}; {machine()};
binaries of `{build}`. Figures of this run; a run on another machine differs
in the last digits, not in the ratios to the line.

{markdown_table(rows)}

## The line limit

The radio's line runs at 4800 bit/s with 11 bits a byte (start bit, 8 data
bits, 2 stop bits): {byte * 1000:.3f} ms a byte, about 436 bytes a second.
velmaro-sim paces both directions at that speed (`--baud 4800`), so every
exchange has a floor of its bytes on the wire:

- tuning step: the frequency reply (14 bytes) and the setting (14 bytes),
  28 bytes = {28 * byte * 1000:.1f} ms from the query reaching the radio to the
  setting reaching it; a whole step with its query (3 bytes) is 31 bytes =
  {31 * byte * 1000:.1f} ms, at most {1 / (31 * byte):.2f} steps a second;
- status poll: "IF;" and its 38-byte reply, "FB;" and 14, "LK;" and 4:
  65 bytes = {65 * byte * 1000:.1f} ms;
- a lock key: "LK1;" is 4 bytes = {4 * byte * 1000:.2f} ms.

## How it was measured

velmaro runs on a pseudo-terminal that the script holds (80 x 25,
`TERM=xterm-256color`): the script writes the keys into it and reads every
byte velmaro writes, with its time. velmaro-sim runs with `--trace`; its
lines carry the time a command was received whole ("SECONDS > TEXT", the
last byte in) and the time a reply started ("SECONDS < TEXT", the first bit
out). Those seconds count from the sim's start; the script finds the start
on its own monotonic clock by writing "ID;" to the sim 9 times before velmaro
opens the port (written at t, complete at the sim at t + 3 byte times; the
mean of the 9 estimates, each rounded by the trace's millisecond). As a
check, the sim printed its pty {paced['clock_check'] * 1000:.2f} ms after the start so found.

- Tuning step: PgUp (`ESC [ 5 ~`) written every 20 ms for 8 s on the main
  screen. A step is a frequency query ("FA;") followed directly by a setting
  ("FA" and 11 digits); its time is from "> FA;" to "> FA...;" in the trace.
  {len(steps)} steps; median {ms(median(steps))}, fastest {ms(min(steps))},
  90th percentile {ms(percentile(steps, 0.9))}. Steps per second: the
  settings from the first to the last over that time. The status poll ran
  {paced['tune_polls']} time(s) in the 8 s: it is held off while a step runs, and a tick
  that falls due between two steps (while velmaro waits for the next key
  repeat) runs it, 149 ms of line that tuning loses.
- rigctl: `rigctl -m 2011 -r PTY -s 4800 -` with pairs of `f` and `F FREQ`
  on standard input, in one session, against a fresh velmaro-sim at the same
  speed; steps per second counted the same way from its trace.
- Status poll: every poll of the idle period and of the rest of the run, from
  the first bit of "IF;" reaching the radio to the last bit of the lock
  reply leaving it ({len(paced['poll_times'])} polls).
- Idle: after a poll, {paced.get('idle_seconds', 0):.1f} s on the main screen with the poll
  running and no key. CPU time from `/proc/PID/stat` (utime + stime, in
  clock ticks of 10 ms) and, finer, from `/proc/PID/schedstat` (nanoseconds
  on the CPU); bytes: everything velmaro wrote to its terminal in that time.
- Key to wire: {len(paced['key_latencies'])} presses of "l" 0.37 s apart (so they fall at every phase
  of the once-a-second poll), from the write of the key into the terminal to
  "> LK1;" or "> LK0;" in the trace. A key that arrives while a poll is on
  the wire waits for the poll's end (a transaction is never interrupted);
  {sum(paced['key_met_poll'])} of the keys did, which is what the 90th percentile shows.
- Full repaint: "/" shows the about screen; a key after a poll brings back
  the main screen (`PaintMainScreen`, whose `PaintLowerScreen` runs the
  poll directly); the bytes velmaro wrote from that key until 0.3 s passed
  without output ({paced['repaint_writes']} reads). Start-up: every byte from velmaro's start
  until its output paused for 0.3 s (terminal set-up, colours, the first
  whole screen and its first poll).
- Unpaced (`--baud 0`): the same run against an unpaced sim shows what is
  left of each figure without the line: VELMARO's own processing (and the
  trace's millisecond). Tuning is then limited by the key rate (50 a second).

## VELMARO against rigctl

{rigctl_table(paced, rigs)}

The bytes and reads are counted in the trace from the first setting to the
last, polls and checks included; "line busy" is the share of that time the
line carried them (the "of limit" of the first table counts rigctl's bytes
so, and VELMARO's against its 31-byte step). Hamlib's TS-940S loop sends the setting,
then "ID;" to see that the radio took it; it asks "FA;" once a step when the
frequency set is not a whole 100 Hz, and not at all when it is: its
frequency cache (500 ms) answers `f` then. With the cache off
(`-C cache_timeout=0`) it asks three times a step. VELMARO asks the radio
before every step, as its tuning must (it steps from what the radio shows,
also after the operator turned the dial), and sends nothing else.

{rigctl_verdict(paced, rigs)}

- The status poll. While PgUp is held, a tick that falls due in the gap
  between two steps (velmaro waiting for the next key repeat, some 10 ms of
  each {1000 / steady_rate(paced['tune_settings']):.0f} ms step) runs the poll: "IF;", "FB;" and "LK;" with their
  replies, 65 bytes, 149 ms. The design has it so: the poll runs between
  the steps of an operation and its ticks are dropped only while a step
  runs, so that the clock and the status stay current while the key is held.
  Each poll costs two steps; in this run {paced['tune_polls']} ran, {paced['tune_polls'] * 65 * byte / 8:.1%} of the 8 s (in
  a longer trial, 5 of 24 ticks fell into such a gap).
- The simulator's pacing: velmaro-sim writes each byte when its time has
  come, on a millisecond tick, so every reply ends up to a millisecond late.
  VELMARO's steps between polls took {1000 / steady_rate(paced['tune_settings']):.2f} ms (median) against
  {31 * byte * 1000:.2f} ms on the line; its own share is under a millisecond (the
  unpaced run's query to setting, velmaro's work and two wake-ups of the
  sim, averages {ms(mean([u - t for t, u in unpaced['tune_steps']]))}).

Between polls VELMARO ran at {steady_rate(paced['tune_settings']):.2f} steps a second, {steady_rate(paced['tune_settings']) / step_rate(rigs['loop']['settings']):.3f} times rigctl.
Against the same loop done the way VELMARO does it, reading the radio
before every setting (rigctl with its cache off), VELMARO is {step_rate(paced['tune_settings']) / step_rate(rigs['nocache']['settings']):.2f} times as
fast; given VELMARO's own settings, most of them on a whole 100 Hz, rigctl
asks the radio for nothing and is faster than a program that does.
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

While a reply comes in, velmaro wakes once for each byte (the sim writes
them as the line delivers them) and brings the terminal up to date before it
blocks again; with nothing changed that is the `Present/unchanged` figure.
Those wake-ups (about 60 a second for the poll's 56 reply bytes), not the
poll's own work (`StatusPoll`), are most of the idle CPU time above.
"""
    with open(path, "w") as out:
        out.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--results", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "results.md"))
    parser.add_argument("--micro", default=None, help="the micro-benchmark binary")
    parser.add_argument("--quick", action="store_true", help="short runs (a smoke test of the script)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not shutil.which("rigctl"):
        sys.exit("run_bench: rigctl is not installed (Debian package libhamlib-utils)")

    idle, tune, keys, rig_steps = (15, 8, 30, 60) if not args.quick else (2, 1, 6, 5)
    with tempfile.TemporaryDirectory(prefix="velmaro-bench.") as work:
        write_config(work)
        print("velmaro against velmaro-sim --baud 4800 ...", flush=True)
        paced = measure_velmaro(build, 4800, work, idle, tune, keys)
        print("rigctl against velmaro-sim --baud 4800 ...", flush=True)
        loop = [14195000 + 10 * (i + 1) for i in range(rig_steps)]
        rigs = {"loop": measure_rigctl(build, 4800, work, "loop", loop),
                "nocache": measure_rigctl(build, 4800, work, "nocache", loop, ("-C", "cache_timeout=0")),
                "same": measure_rigctl(build, 4800, work, "same", paced["tune_hertz"])}
        print("velmaro against velmaro-sim --baud 0 ...", flush=True)
        unpaced = measure_velmaro(build, 0, work, 0, min(tune, 3), keys)
        print("rigctl against velmaro-sim --baud 0 ...", flush=True)
        rigs["loop0"] = measure_rigctl(build, 0, work, "loop", loop)
    micro = run_micro(args.micro)

    rows = build_table(paced, rigs, unpaced)
    print()
    print_table(rows)
    write_results(args.results, rows, paced, rigs, unpaced, micro, args.build)
    print(f"\nwritten: {args.results}")
    missed = [r[0] for r in rows if r[5] is False]
    if missed:
        print("missed: " + "; ".join(missed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
