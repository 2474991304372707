#!/usr/bin/env python3
"""The meters measured: how often the main screen's S-meter follows the
radio, what share of the line its reads take, how soon a changed reading is
on the screen, and a key's way to the radio with the meter on and off.

Two radios on velmaro-sim: the TS-850S at 4800 bit/s through the Kenwood
link (SM in the status poll and between polls), and the IC-7300 at 19200
bit/s through the Hamlib link (rigctld and Hamlib's own driver, 15 02).
"Meter off" is the same radio refusing its meter read (velmaro-sim's
--fault refuse=): after its first refusals the link leaves the read out, so
the line carries what it carried before the meter existed.

VELMARO runs on a pty of this script's; the sim's trace gives the wire, on
the sim's clock, which this script finds on its own (the sim's start is
taken from the first line of its trace and the moment it printed its pty;
only differences on one clock are used where it matters).

Each figure is min / median / max over the samples of the run (three runs
or more of the same radio and setting).

    bench/meter_bench.py --build build [--results bench/meter_results.md] [--runs N] [--quick]
"""

import argparse
import datetime
import os
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from run_bench import Velmaro  # noqa: E402
from velmaro_e2e import read_trace, stop_process, write_config  # noqa: E402

BITS_PER_BYTE = 11
CONFIG = b".030,30.0,1,0.5,1\r\n"


class Radio:
    """One radio of the bench: how velmaro-sim plays it and how VELMARO reaches it."""

    def __init__(self, name, model, baud, meter, refuse, key, key_sent, readings, figures, hamlib):
        self.name = name
        self.model = model
        self.baud = baud
        self.meter = meter  # a regular expression of the meter read on the trace
        self.refuse = refuse  # the --fault that refuses it
        self.key = key  # the key measured, and a pattern of its first command on the wire
        self.key_sent = key_sent
        self.readings = readings  # SMETER values the bench sets in turn, and the figure each shows
        self.figures = figures
        self.hamlib = hamlib


RADIOS = [
    Radio("TS-850S", 9, 4800, re.compile(r"^SM;$"), "refuse=SM", b"s", re.compile(r"^SP[01];$"),
          ["15", "22", "0", "30"], ["S9 ", "S9+30", "S0 ", "S9+60"], False),
    Radio("IC-7300", 3073, 19200, re.compile(r"^FE FE 94 E0 15 02 FD$"), "refuse=1502", b"s",
          re.compile(r"^FE FE 94 E0 0F 0[01] FD$"), ["120", "180", "0", "241"], ["S9 ", "S9+30", "S0 ", "S9+60"],
          True),
]


def spread(values, unit=1.0, form="{:.1f}"):
    if not values:
        return "-"
    values = sorted(v * unit for v in values)
    return " / ".join(form.format(v) for v in (values[0], statistics.median(values), values[-1]))


def exchange_bytes(lines, index):
    """The bytes on the line of the command at lines[index] and its reply."""
    _, _, text = lines[index]
    count = len(text.split()) if text.startswith("FE FE") else len(text.encode())
    for _, direction, reply in lines[index + 1:index + 3]:
        if direction == "<":
            count += len(reply.split()) if reply.startswith("FE FE") else len(reply.encode())
            break
    return count


def line_bytes(lines):
    return sum(len(t.split()) if t.startswith("FE FE") else len(t.encode()) for _, _, t in lines)


class Session:
    """velmaro-sim as one radio, VELMARO on it, and the trace."""

    def __init__(self, build, work, radio, meter_on, index):
        self.radio = radio
        self.work = os.path.join(work, f"{radio.model}-{'on' if meter_on else 'off'}-{index}")
        os.makedirs(self.work)
        write_config(self.work, CONFIG)
        self.trace = os.path.join(self.work, "trace")
        self.panel_path = os.path.join(self.work, "panel")
        args = [os.path.join(build, "velmaro-sim"), "--model", str(radio.model), "--baud", str(radio.baud),
                "--trace", self.trace, "--control", self.panel_path]
        if not meter_on:
            args += ["--fault", radio.refuse]
        self.sim = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.pty = self.sim.stdout.readline().strip()
        self.sim_start = self.calibrate()
        if radio.hamlib:
            options = [f"--rig={radio.model}", f"--speed={radio.baud}"]
        else:
            options = []
        self.velmaro = Velmaro(build, self.pty, self.work, options=options if radio.hamlib else None)

    def lines(self):
        return read_trace(self.trace)

    def calibrate(self, rounds=7):
        """The sim's start on our clock: a read written at t is complete at
        the sim at t plus its bytes' line time (the sim's wake-up, tens of
        microseconds, makes the estimate early by that much)."""
        probe = bytes.fromhex("FEFE94E01900FD") if self.radio.hamlib else b"ID;"
        byte = BITS_PER_BYTE / self.radio.baud
        fd = os.open(self.pty, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        sent = []
        try:
            for _ in range(rounds):
                sent.append(time.monotonic())
                os.write(fd, probe)
                deadline = time.monotonic() + 1
                while time.monotonic() < deadline:
                    ready, _, _ = select.select([fd], [], [], 0.2)
                    if ready and os.read(fd, 64):
                        break
                time.sleep(0.01)
        finally:
            os.close(fd)
        deadline = time.monotonic() + 5
        while True:
            received = [t for t, d, _ in self.lines() if d == ">"]
            if len(received) >= rounds or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        return statistics.fmean(s - (t - len(probe) * byte) for s, t in zip(sent, received))

    def panel(self, line):
        with open(self.panel_path, "w") as panel:
            at = time.monotonic()
            panel.write(line + "\n")
        return at

    def wait_screen(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.velmaro.when_shown([(0, lambda m: text in m.screen_text())])[0] is not None:
                return True
            time.sleep(0.1)
        return False

    def stop(self):
        self.velmaro.quit()
        stop_process(self.sim)


def figure_of(model, figure):
    """Whether the meter row (row 8 from column 54) begins with the figure."""
    return model.text(8, 54, len(figure)) == figure


def measure(build, work, radio, meter_on, index, seconds, keys):
    session = Session(build, work, radio, meter_on, index)
    result = {}
    try:
        if not session.wait_screen("14.195.00"):
            raise RuntimeError(f"{radio.name}: no main screen")
        time.sleep(3)  # past the probes of the link's start
        # Idle: the meter's reads a second and their share of the line, and
        # the whole line's share.
        begin = len(session.lines())
        time.sleep(seconds)
        lines = session.lines()[begin:]
        span = lines[-1][0] - lines[0][0] if len(lines) > 1 else seconds
        reads = [i for i, (_, d, t) in enumerate(lines) if d == ">" and radio.meter.match(t)]
        meter_bytes = sum(exchange_bytes(lines, i) for i in reads)
        capacity = radio.baud / BITS_PER_BYTE * span
        result["rate"] = len(reads) / span
        result["meter_share"] = meter_bytes / capacity
        result["line_share"] = line_bytes(lines) / capacity
        # A changed reading to the screen, from the control line's write.
        shown = []
        if meter_on:
            for reading, figure in zip(radio.readings * 2, radio.figures * 2):
                at = session.panel(f"SMETER {reading}")
                deadline = at + 5
                seen = None
                while time.monotonic() < deadline and seen is None:
                    time.sleep(0.01)
                    seen = session.velmaro.when_shown([(at, lambda m, f=figure: figure_of(m, f))])[0]
                if seen is not None:
                    shown.append(seen - at)
                time.sleep(0.37)
        result["shown"] = shown
        # Keys at spread-out moments: the key's write to its command's first
        # byte at the radio (the trace stamps the command's end: less its
        # bytes' line time).
        latencies = []
        byte = BITS_PER_BYTE / radio.baud
        for k in range(keys):
            time.sleep(0.4 + (k % 7) * 0.093)
            before = len(session.lines())
            pressed = session.velmaro.key(radio.key) - session.sim_start
            deadline = time.monotonic() + 5
            found = None
            while time.monotonic() < deadline and found is None:
                time.sleep(0.01)
                for t, d, text in session.lines()[before:]:
                    if d == ">" and radio.key_sent.match(text):
                        size = len(text.split()) if text.startswith("FE FE") else len(text)
                        found = t - size * byte
                        break
            if found is not None:
                latencies.append(found - pressed)
        result["keys"] = latencies
    finally:
        session.stop()
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--results", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                         "meter_results.md"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--quick", action="store_true", help="one short run of each")
    parser.add_argument("--radio", action="append", help="only these radios (TS-850S, IC-7300)")
    args = parser.parse_args()
    runs = 1 if args.quick else args.runs
    seconds = 4 if args.quick else 10
    keys = 6 if args.quick else 20
    build = os.path.abspath(args.build)
    rows = []
    with tempfile.TemporaryDirectory(prefix="velmaro-meter-bench.") as work:
        for radio in RADIOS:
            if args.radio and radio.name not in args.radio:
                continue
            if radio.hamlib and not shutil.which("rigctld"):
                print(f"{radio.name}: rigctld is not installed (package libhamlib-utils); left out")
                continue
            for meter_on in (True, False):
                merged = {"rate": [], "meter_share": [], "line_share": [], "shown": [], "keys": []}
                for index in range(runs):
                    one = measure(build, work, radio, meter_on, index, seconds, keys)
                    for key in ("rate", "meter_share", "line_share"):
                        merged[key].append(one[key])
                    merged["shown"] += one["shown"]
                    merged["keys"] += one["keys"]
                rows.append((radio, meter_on, merged))
    header = ("| radio, line | meter | meter reads a second | meter's share of the line | whole line used | "
              "reading to screen (ms) | key to wire (ms) |")
    table = [header, "|---|---|---|---|---|---|---|"]
    for radio, meter_on, m in rows:
        table.append(
            f"| {radio.name}, {radio.baud} bit/s | {'on' if meter_on else 'off'} | {spread(m['rate'])} | "
            f"{spread(m['meter_share'], 100, '{:.1f}%')} | {spread(m['line_share'], 100, '{:.1f}%')} | "
            f"{spread(m['shown'], 1000, '{:.0f}') if meter_on else '-'} | {spread(m['keys'], 1000, '{:.0f}')} |")
    text = "\n".join(table)
    print(text)
    with open(args.results, "w") as out:
        out.write("# The meters: update rate, line share, key latency\n\n")
        out.write(f"Run {datetime.datetime.now().isoformat(timespec='minutes')} by `bench/meter_bench.py`"
                  f" ({runs} run(s) of each; {seconds} s idle, {keys} keys a run); min / median / max.\n\n")
        out.write(text + "\n\n")
        out.write(
            "- *meter reads a second*: the meter read on the radio's wire (TS-850S `SM;`, IC-7300 `15 02`)"
            " while no key is pressed; *meter's share*: its exchanges' bytes (command and reply, 11 bits"
            " each) against what the line carries in the same time; *whole line used*: every byte.\n"
            "- *meter off*: velmaro-sim refuses the meter read (`--fault refuse=SM`, `refuse=1502`); the"
            " link leaves it out after its first refusals and tries it again rarely (the Kenwood link"
            " every 10 s, the Hamlib link about once a minute).\n"
            "- *reading to screen*: from writing `SMETER n` to velmaro-sim's control pipe to the meter"
            " row showing the new figure on VELMARO's terminal.\n"
            "- *key to wire*: from writing the key `s` (split) to VELMARO's terminal to the first byte of"
            " its command reaching the radio, at moments spread over the poll's second.\n")
    print(f"written {args.results}")


if __name__ == "__main__":
    main()
