#!/usr/bin/env python3
"""Fault soak: the real velmaro in tmux against velmaro-sim on a faulty line.

    soak.py BUILD_DIR [--seconds S] [--seed N]

A seeded random driver presses keys of every page (main screen, exit
question, mode list, frequency entry, scan page, memory page with its
editor and file chooser) in bursts, while the simulated radio drops, garbles,
refuses and delays replies, and now and then the line goes away: the pty
closed under the program (LINK DOWN, the device reads EIO), the radio killed
and another put in its place, a radio that never answers, a TCP serial bridge
that closes its connection, replies swallowed on the way. Runs alternate
between the pty and a TCP bridge; each ends with the confirmed exit and the
next starts from the files the last one left.

After every burst it checks:
- the program is alive and answers (the about screen comes and goes; the
  clock runs), and the page in front is whole;
- the radio received only commands that the keys pressed ask for, besides
  the poll's IF, FA, FB and LK queries (read off the radio's trace), and the
  exact command where the keys fix it (typed frequencies, recalled memories);
- "I/O Waiting!" and the link-failure dialog come only with a failing line,
  and go as they should ("y" with the radio back reconnects and repaints);
- VELMARO.CNF and the memory files hold exactly what the keys asked for
  (a model of every byte, unknown only where Save copies the radio's state);
- the program uses next to no CPU while the dialog waits;
- at the end of each run the terminal is restored (no alternate screen, the
  shell's terminal modes).
"""

import argparse
import os
import random
import re
import shutil
import signal
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from tcp_bridge import Bridge  # noqa: E402
from velmaro_e2e import (POLL_QUERIES, QUESTION, Failure, Sim, Tmux, child_pid, clear_run_files,  # noqa: E402
                         cpu_ticks, expect_restored, quit_program, read_text, wrapped)

TITLE = " VELMARO Kenwood Radio Control V1.02 "
ABOUT = " HIT ANY KEY to run VELMARO "
DIALOG = "Do you want to try again (Y/N)?"
NOTICE = "I/O Waiting!"
MODEL_LINE = "TS-940S @ COM1: "
CONNECT_COMMANDS = {"AI0;", "ID;"}
RECORD = 50
RECORDS = 22

# Fault mixes for the radio: light enough that six failures in a row (the
# notice) do not happen by chance, heavy enough to hit every kind often.
NOISY_MIXES = [
    "drop=0.05,garble=0.03,error=0.05,delay=40",
    "drop=0.1,delay=20",
    "garble=0.08,error=0.03",
    "error=0.1,delay=60",
    "",
]

# Keys of the main screen that open nothing: the tmux key, and the commands
# (by their two letters) that the key may send. The upper-case I, K, M and Q
# have the codes of PgUp, Left, Right and PgDn; Alt+D has the scan code of
# the space bar.
MAIN_KEYS = [
    ("v", {"FN"}), ("=", {"FA", "FB"}), ("F3", {"FA", "FB"}),
    ("d", {"FA", "FB"}), ("u", {"FA", "FB"}),
    ("l", {"LK"}), ("s", {"SP"}), ("r", {"RT"}), ("x", {"XT"}), ("z", {"RC"}),
    ("Right", {"RU"}), ("M", {"RU"}), ("Left", {"RD"}), ("K", {"RD"}),
    ("PPage", {"FA", "FB"}), ("NPage", {"FA", "FB"}), ("I", {"FA", "FB"}), ("Q", {"FA", "FB"}),
    ("Space", {"TX", "RX"}), ("M-d", {"TX", "RX"}),
    ("c", set()), ("e", set()), ("n", set()), ("A", set()), ("Z", set()), ("7", set()),
    ("\\;", set()), ("Up", set()), ("Down", set()), ("Home", set()), ("End", set()),
    ("IC", set()), ("DC", set()), ("F1", set()), ("F2", set()), ("F5", set()), ("F9", set()),
    ("Tab", set()), ("Enter", set()), ("BSpace", set()), ("M-q", set()),
]

FREQUENCY_TEXTS = ["7.05", "14.25", "21.1", "3.5", "28.4567", "1.83", "10.1", "18.0681", "24.94", "14"]
MODE_TEXTS = ["LSB", "USB", "CW", "FM", "AM", "FSK", "CWN", "ssb", "cw", "XX", ""]
MODE_DIGITS = {"LSB": "1", "USB": "2", "CW": "3", "FM": "4", "AM": "5", "FSK": "6", "CWN": "7"}
VFO_TEXTS = ["A", "B", "a", "b", "x", ""]
COMMENT_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXZabcdefghijklmnopqrstuvwxz0123456789 -+.,:#*()"

SCAN_VALUES = {
    "L": ["1.8", "3.5", "7.0", "7.5", "10.1", "14.0", "0.01"],
    "U": ["7.3", "14.35", "21.45", "29.7", "50"],
    "I": ["1", "5", "10", "2.5", "0.5", "200", "0"],
    "P": ["0.25", "0.5", "1", "0.1", "20"],
}


# The mode digits the TS-940S takes (LSB, USB, CW, FM, AM, FSK).
TS940_MODES = [b"1", b"2", b"3", b"4", b"5", b"6"]


def freq_to_digits(text, three_digits=False):
    """The radio's 11-digit form of a frequency text, as the program forms it."""
    point = text.find(".")
    d = 3 if point < 0 or point + 1 > 3 else point + 1
    text = text[:9]
    text = "0" * ((5 if three_digits else 6) - d) + text
    points = text.count(".")
    text = text.replace(".", "") + "0" * points
    return (text + "0" * 11)[:11]


def typed_into_field(typed, width):
    """The text an input field in overwrite mode holds after its text was
    deleted and typed was typed: at the last position a character replaces
    the one there, and a blank typed at the end goes with the redraw (the
    position moves on, so the next character follows without it)."""
    width = max(width, 1)
    text = ""
    position = 1
    for c in typed:
        if position > len(text):
            text += c
        else:
            text = text[: position - 1] + c + text[position:]
        position = width if position >= width else position + 1
        text = text.rstrip(" ")
    return text


def scan_limit(key, text):
    value = float(text)
    if key == "L" and value < 0.03:
        return "0.030"
    if key == "U" and value > 30:
        return "30.0"
    if key == "I":
        return ".01" if value < 0.01 else "150" if value > 150 else text
    if key == "P":
        return "0.25" if value < 0.25 else "10.0" if value > 10 else text
    return text


def trace_text(data):
    """Bytes as the radio's trace writes them."""
    out = []
    for b in data:
        if b == 0x5C:
            out.append("\\\\")
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\x%02X" % b)
    return "".join(out)


def on_wire(command):
    """A command as the radio receives it: up to its first ";", then ";"."""
    cut = command.find(b";")
    return trace_text((command if cut < 0 else command[:cut]) + b";")


def decimal_above_zero(field):
    i = 0
    while i < len(field) and field[i] == 0x20:
        i += 1
    if i < len(field) and field[i] == ord("+"):
        i += 1
    while i < len(field) and 0x30 <= field[i] <= 0x39:
        if field[i] != 0x30:
            return True
        i += 1
    return False


class MemoryModel:
    """Every byte of every memory file as the keys made it (None: not known,
    where Save copied the radio's state), and the memory page's state."""

    def __init__(self):
        self.files = {}
        self.extra = {}  # bytes past record 22, never to change
        self.start_run()

    def start_run(self):
        self.name = "VELMARO"
        self.current = 6
        self.table = None
        self.edit_wide = True

    def add_file(self, name, data):
        records = bytearray(data[: RECORD * RECORDS].ljust(RECORD * RECORDS, b"\0"))
        self.files[name] = [records[i] for i in range(len(records))]
        self.extra[name] = bytes(data[RECORD * RECORDS:])

    def load(self, name):
        if name not in self.files:
            self.add_file(name, b"")
        self.name = name
        self.table = list(self.files[name])

    def record(self, n):
        return self.table[(n - 1) * RECORD: n * RECORD]

    def set_field(self, n, offset, values):
        base = (n - 1) * RECORD + offset
        self.table[base: base + len(values)] = values

    def store(self, n):
        base = (n - 1) * RECORD
        self.files[self.name][base: base + RECORD] = self.table[base: base + RECORD]

    def known(self, n):
        return None not in self.record(n)

    def in_use(self, n):
        field = self.record(n)[0:11]
        if None in field:
            return None
        return decimal_above_zero(bytes(field))

    def recall_commands(self, n):
        rec = bytes(self.record(n))
        # The VFO digit: "0" VFO A, "2" the memory channel, anything else VFO B.
        vfo = rec[11:12]
        on_a = vfo == b"0"
        vfo = vfo if vfo in (b"0", b"2") else b"1"
        letter, other_letter = (b"A", b"B") if on_a else (b"B", b"A")
        other_digit = b"1" if on_a else b"0"
        mode = b"MD" + rec[12:13]
        # A frequency goes to the radio as a number: 11 digits, or nothing.
        own = b"F" + letter + rec[0:11] if rec[0:11].isdigit() else None
        other = b"F" + other_letter + rec[39:50] if rec[39:50].isdigit() else None
        commands = [b"FN" + other_digit, mode, other, b"SP1"] if rec[38:39] == b"1" else [b"SP0"]
        commands += [b"FN" + vfo, own, mode]
        # The soak's radio is a TS-940S: a stored mode it does not take is not sent.
        if rec[12:13] not in TS940_MODES:
            commands = [c for c in commands if c != mode]
        return [on_wire(c) for c in commands if c is not None]

    def check_files(self, work):
        for name, model in self.files.items():
            path = os.path.join(work, name + ".MEM")
            if not os.path.exists(path):
                if all(b == 0 for b in model) and not self.extra[name]:
                    continue
                raise Failure("%s.MEM is gone" % name)
            with open(path, "rb") as f:
                data = f.read()
            if len(data) < RECORD * RECORDS:
                raise Failure("%s.MEM has %d bytes" % (name, len(data)))
            for i, expected in enumerate(model):
                if expected is not None and data[i] != expected:
                    raise Failure("%s.MEM byte %d (memory %d, offset %d) is %r, expected %r" % (
                        name, i, i // RECORD + 1, i % RECORD, data[i:i + 1], bytes([expected])))
            if data[RECORD * RECORDS:] != self.extra[name]:
                raise Failure("%s.MEM changed past memory 22" % name)


class Soak:
    sims = 0  # radios started, each with files of its own

    def __init__(self, build, seconds, seed, work):
        self.build = build
        self.velmaro = os.path.join(build, "velmaro")
        self.sim_binary = os.path.join(build, "velmaro-sim")
        self.seconds = seconds
        self.seed = seed
        self.draw = random.Random(seed)
        self.work = work
        self.link = os.path.join(work, "radio")
        self.tmux = Tmux("soak-%d" % self.draw.randrange(1 << 30), target="soak")
        self.sim = None
        self.bridge = None
        self.transport = "pty"
        self.memory = MemoryModel()
        self.scan = {"L": ".030", "U": "30.0", "I": "1", "P": "0.5"}
        self.config = b".030,30.0,1,0.5,1\r\n"
        self.pid = None
        self.allowed_extra = set()
        self.outages = []
        self.scanned = False
        self.counts = {}
        self.log = []

    # --- bookkeeping -----------------------------------------------------

    def note(self, text):
        self.log.append("%7.2f %s" % (time.monotonic() - self.started, text))
        self.log = self.log[-60:]

    def count(self, what, n=1):
        self.counts[what] = self.counts.get(what, 0) + n

    def fail(self, message):
        raise Failure(message)

    # --- the screen --------------------------------------------------------

    def screen_text(self):
        return "\n".join(self.tmux.screen())

    def wait_for(self, test, seconds, what):
        deadline = time.monotonic() + seconds
        while True:
            self.expect_alive()
            screen = self.tmux.screen()
            if test(screen):
                return screen
            if time.monotonic() > deadline:
                self.fail("%s did not come within %.1f s" % (what, seconds))
            time.sleep(0.03)

    def wait_text(self, text, seconds=5):
        return self.wait_for(lambda s: any(text in line for line in s), seconds, '"%s"' % text)

    def wait_gone(self, text, seconds=5):
        return self.wait_for(lambda s: not any(text in line for line in s), seconds, '"%s" to go' % text)

    def expect_alive(self):
        if self.pid is None:
            return
        try:
            os.kill(self.pid, 0)
        except OSError:
            self.fail("velmaro is gone: %s" % self.read("err"))

    def read(self, name):
        return read_text(self.work, name)

    def cursor(self):
        return self.tmux.pane("#{cursor_flag} #{cursor_y} #{cursor_x}").split()

    def main_whole(self, screen):
        """The main screen in front and idle, every fixed text in place."""
        rows = {
            1: TITLE, 2: MODEL_LINE, 6: "VFO A:", 7: "VFO B:",
            13: "<A>  VFO A Frequency Enter", 14: "<B>  VFO B Frequency Enter",
            16: "<=>  VFO A = VFO B", 17: "<V>  VFO A/B Switch", 18: "<S>  Split VFO On/Off",
            20: "<D>  DOWN 1 Mhz  /  <U>  UP 1 Mhz", 21: "<L>  LOCK Frequency On/Off",
            23: "<PgUp-PgDn>  Tune VFO Frequency", 24: "<Esc>  EXIT VELMARO Program",
        }
        for row, text in rows.items():
            if text not in screen[row - 1]:
                return False
        for row, text in {13: "<M>  MODE Change from:", 15: "<R>  RIT On/Off", 19: "<P>  Program SCAN Control",
                          22: "<I>  Select RADIO on I/O port COM2"}.items():
            if text not in screen[row - 1]:
                return False
        if not (screen[2].startswith("╘═") and screen[10].startswith("╘═") and screen[24].startswith("╘═")):
            return False
        if any(NOTICE in line or DIALOG in line for line in screen):
            return False
        return True

    def expect_main(self, seconds=6):
        screen = self.wait_for(lambda s: self.main_whole(s) and self.cursor()[0] == "0", seconds,
                               "the whole main screen")
        return screen

    def memory_whole(self, screen):
        if "LOCAL MEMORY CONTROL" not in screen[0] or ("FILE = " + self.memory.name) not in screen[0]:
            return False
        for row, text in {2: "FUNCTION KEYS:", 4: "<F1>  = Save", 9: "<Esc> = Exit", 12: "NOTE",
                          19: "CURRENT STATUS:"}.items():
            if text not in screen[row - 1]:
                return False
        for n in range(1, RECORDS + 1):
            if not screen[n + 1].startswith("│%3d " % n):
                return False
        return screen[24].startswith("╘═")

    def expect_memory_page(self, seconds=6):
        return self.wait_for(self.memory_whole, seconds, "the whole memory page")

    def expect_no_notice(self):
        if any(NOTICE in line for line in self.tmux.screen()):
            self.fail("\"I/O Waiting!\" came up on a line that only loses a reply now and then")

    # --- the wire ----------------------------------------------------------

    def settle(self, quiet=0.5, longest=8, least=0):
        """The commands the radio received until it got none but the poll's
        for a while, and at least `least` others (the keys pressed may wait
        for a poll to end first; a key sent before their last command went
        out could be thrown away with the repeats)."""
        commands = []
        last = time.monotonic()
        deadline = last + longest
        while True:
            new = [c for c in self.sim.received() if c not in POLL_QUERIES and c not in self.allowed_extra]
            if new:
                last = time.monotonic()
            commands += new
            now = time.monotonic()
            if (now - last >= quiet and len(commands) >= least) or now > deadline:
                return commands
            time.sleep(0.05)

    def expect_commands(self, what, commands, allowed, most=None, exact=None):
        self.count("commands checked", len(commands))
        if exact is not None:
            if commands != exact:
                self.fail("%s: the radio received %s, expected %s" % (what, commands, exact))
            return
        for command in commands:
            if command[:2] not in allowed:
                self.fail("%s: the radio received %s, which these keys do not ask for (allowed: %s)" % (
                    what, command, sorted(allowed)))
        if most is not None and len(commands) > most:
            self.fail("%s: %d commands for at most %d keys: %s" % (what, len(commands), most, commands))

    # --- files -------------------------------------------------------------

    def check_files(self):
        with open(os.path.join(self.work, "VELMARO.CNF"), "rb") as f:
            if f.read() != self.config:
                self.fail("VELMARO.CNF changed while the program ran")
        self.memory.check_files(self.work)

    # --- the program -------------------------------------------------------

    def start_velmaro(self):
        device = self.link if self.transport == "pty" else "tcp:127.0.0.1:%d" % self.bridge.port
        clear_run_files(self.work)
        self.tmux.start(self.work, wrapped("velmaro", self.velmaro, ["--com1", device, "COM1"]))
        self.pid = child_pid(self.tmux, "velmaro")
        self.memory.start_run()
        self.expect_identified()

    def expect_identified(self):
        """The main screen with the TS-940S; a garbled identification (a
        reply of another model) is put right by connecting again."""
        for _ in range(6):
            screen = self.wait_for(lambda s: TITLE in s[0] and "<Esc>  EXIT VELMARO Program" in s[23]
                                   and " @ COM1: " in s[1], 15, "the main screen after connecting")
            if MODEL_LINE in screen[1]:
                self.expect_main()
                self.sim.received()
                return
            self.note("identified as %r by a garbled reply: connect again" % screen[1])
            self.count("garbled identifications")
            self.pull_link_and_retry()
        self.fail("the radio was never identified as a TS-940S")

    def exit_velmaro(self):
        status = quit_program(self.tmux, self.work)
        if status != "0":
            self.fail("velmaro ended with status %s: %s" % (status, self.read("err")))
        expect_restored(self.tmux, self.work)
        if self.read("err"):
            self.fail("velmaro wrote: " + self.read("err"))
        self.pid = None
        self.tmux.kill()
        self.config = ("%s,%s,%s,%s,1\r\n" % (self.scan["L"], self.scan["U"], self.scan["I"], self.scan["P"])).encode()
        self.check_files()
        self.count("runs")

    # --- the radio and the line ------------------------------------------

    def new_sim(self, faults):
        if self.sim is not None:
            self.sim.stop()
        Soak.sims += 1
        seed = self.draw.randrange(1 << 30)
        self.sim = Sim(self.sim_binary, self.work, "sim%d" % Soak.sims, link=self.link,
                       faults="%s,seed=%d" % (faults, seed) if faults else None)
        self.note("radio with faults %r" % faults)

    def expect_idle(self, what):
        before = cpu_ticks(self.pid)
        time.sleep(1.5)
        used = cpu_ticks(self.pid) - before
        if used > 15:
            self.fail("%s: velmaro used %d clock ticks of CPU in 1.5 s" % (what, used))

    def answer_yes(self):
        """y in the dialog with the radio back: identified again, the main
        screen whole."""
        self.allowed_extra = CONNECT_COMMANDS
        self.tmux.send("y")
        self.wait_gone(DIALOG, 15)
        # A scan and the pages end when the dialog has cleared the screen.
        self.expect_identified()
        commands = self.settle()
        self.allowed_extra = set()
        # The scan's steps while it went on.
        self.expect_commands("the reconnection", commands, {"FA", "FB"} if self.scanned else set())
        self.scanned = False
        self.count("reconnections")

    def pull_link_and_retry(self):
        self.sim.panel("LINK DOWN")
        self.wait_text(DIALOG, 10)
        self.sim.panel("LINK UP")
        time.sleep(0.2)
        self.answer_yes()

    def radio_gone(self, limit):
        """The radio process ends: the dialog comes."""
        self.sim.stop()
        self.wait_text(DIALOG, limit)

    def another_radio(self):
        """A radio on a noisy line in its place, and y in the dialog."""
        self.new_sim(self.draw.choice(NOISY_MIXES))
        self.answer_yes()

    def outage(self):
        if not self.outages:
            self.outages = ["link down", "radio replaced", "radio silent"]
            if self.transport == "tcp":
                self.outages += ["bridge closes", "replies lost"]
            self.draw.shuffle(self.outages)
        kind = self.outages.pop()
        # The line goes while the main screen, the memory page, the scan
        # page or a scan is in front: "y" brings the main screen back.
        where = self.draw.choice(["main screen", "main screen", "memory page", "scan page", "scan"])
        self.note("outage: %s on the %s" % (kind, where))
        self.count("outage: " + kind)
        self.count("outages on the " + where)
        if where == "memory page":
            self.tmux.send("o")
            # Each opening loads the file again.
            self.memory.load(self.memory.name)
            self.expect_memory_page()
        elif where in ("scan page", "scan"):
            self.tmux.send("p")
            self.wait_text("PROGRAM SCAN CONTROL -")
            if where == "scan":
                self.scan["L"], self.scan["U"] = self.scan_values()
                self.tmux.send("Space")
                self.wait_text(" SCANNING ")
                self.scanned = True
        self.sim.received()
        # A scan talks to the radio only between its pauses.
        limit = 10 + (float(self.scan["P"]) if where == "scan" else 0)
        if kind == "link down":
            self.sim.panel("LINK DOWN")
            self.wait_text(DIALOG, limit)
            self.expect_idle("in the dialog after the link went down")
            self.sim.panel("LINK UP")
            time.sleep(0.2)
            self.answer_yes()
        elif kind == "radio replaced":
            self.radio_gone(limit)
            self.another_radio()
        elif kind == "radio silent":
            self.radio_gone(limit)
            self.new_sim("silent")
            self.tmux.send("y")
            self.wait_text(NOTICE, 10)
            self.expect_idle("while no radio answers")
            # A key during the notice is used up and drops the link; the
            # dialog comes on a cleared screen (the last one's text stays
            # while the program connects).
            self.tmux.send("x")
            self.wait_gone(NOTICE, 10)
            self.wait_text(DIALOG, limit)
            if any(c.startswith("XT") for c in self.sim.received()):
                self.fail("the key that dropped the link was taken as x")
            self.another_radio()
        elif kind == "bridge closes":
            self.bridge.close_connection()
            self.wait_text(DIALOG, limit)
            self.expect_idle("in the dialog after the bridge closed")
            self.answer_yes()
        elif kind == "replies lost":
            # On a clean line seven lost replies bring the notice, the next
            # good one takes it down, and no dialog comes.
            self.sim.panel("LINK DOWN")
            self.wait_text(DIALOG, limit)
            self.new_sim("")
            self.answer_yes()
            self.bridge.drop_replies(7)
            self.wait_text(NOTICE, 10)
            self.wait_gone(NOTICE, 10)
            self.expect_main()
            self.expect_commands("the lost replies", self.settle(), set())
        self.sim.panel("FA00014195000;")

    # --- pages ---------------------------------------------------------------

    def probe(self, what):
        """The program answers: h shows the about screen once every key
        before it is done, a key brings the main screen back whole, and the
        clock runs. The commands received until the about screen came."""
        clock = self.tmux.screen()[1][70:78]
        commands = []
        for _ in range(4):
            # An h that comes while a tuning step runs is thrown away with
            # the other keys that piled up.
            self.tmux.send("h")
            try:
                self.wait_text(ABOUT, 4)
            except Failure:
                commands += self.settle(quiet=0.2)
                continue
            # The last commands may still be on their way to the radio.
            commands += self.settle(quiet=0.25)
            self.tmux.send("n")
            self.wait_gone(ABOUT)
            self.expect_main()
            break
        else:
            self.fail("%s: the about screen did not come" % what)
        self.wait_for(lambda s: s[1][70:78] != clock, 3, "%s: the clock to move" % what)
        self.expect_commands(what + ", the about screen", self.settle(quiet=0.3), set())
        return commands

    def main_burst(self):
        keys = [self.draw.choice(MAIN_KEYS) for _ in range(self.draw.randint(2, 12))]
        names = [k for k, _ in keys]
        self.note("main keys " + " ".join(names))
        if self.draw.random() < 0.5:
            self.tmux.send(*names)
        else:
            for name in names:
                self.tmux.send(name)
                time.sleep(self.draw.uniform(0.02, 0.2))
        self.count("keys", len(names))
        # Keys without a command give a tone of their own length, so the
        # commands of the last keys may come late: the about screen shows
        # only once all of them are done.
        commands = self.settle(quiet=0.3)
        commands += self.probe("after the main keys")
        allowed = set().union(*(kinds for _, kinds in keys))
        self.expect_commands("main keys " + " ".join(names), commands, allowed,
                             most=sum(1 for _, kinds in keys if kinds))
        self.expect_no_notice()
        self.count("bursts: main screen")

    def exit_question(self):
        answer = self.draw.choice(["n", "N", "l", "s", "x", "Space", "Escape", "F1"])
        self.note("Esc, then " + answer)
        self.tmux.send("Escape")
        self.wait_text(QUESTION)
        self.tmux.send(answer)
        self.wait_gone(QUESTION)
        self.expect_main()
        self.expect_commands("the exit question answered " + answer, self.settle(), set())
        self.count("bursts: exit question")

    def frequency_entry(self):
        letter = self.draw.choice("ab")
        text = self.draw.choice(FREQUENCY_TEXTS)
        self.note("frequency entry %s %s" % (letter, text))
        self.tmux.send(letter)
        row = 6 if letter == "a" else 7
        self.wait_for(lambda s: self.cursor() == ["1", str(row - 1), "61"], 5, "the VFO %s field" % letter)
        self.tmux.send(*(["DC"] * 12))
        self.tmux.literal(text)
        self.tmux.send("Enter")
        commands = self.settle(least=1)
        expected = ["F%s%s;" % (letter.upper(), freq_to_digits(text))]
        self.expect_commands("frequency entry", commands, {"FA", "FB"}, exact=expected)
        self.expect_main()
        self.count("bursts: frequency entry")

    def mode_list(self):
        moves = [self.draw.choice(["Up", "Down", "P", "H"]) for _ in range(self.draw.randint(0, 9))]
        end = self.draw.choice(["Enter", "Enter", "Escape", "x"])
        self.note("mode list %s %s" % (" ".join(moves), end))
        self.tmux.send("m")
        self.wait_for(lambda s: s[14][37:42] == " LSB " and s[20][37:42] == " CWN ", 5, "the mode list")
        if moves:
            self.tmux.send(*moves)
        self.tmux.send(end)
        self.expect_main()
        commands = self.settle(least=1 if end == "Enter" else 0)
        if end == "Enter":
            if len(commands) != 1 or not re.fullmatch(r"MD[0-7];", commands[0]):
                self.fail("the mode list sent %s for Enter" % commands)
        else:
            self.expect_commands("the mode list left with " + end, commands, set())
        self.count("bursts: mode list")

    def scan_values(self):
        lower, upper = self.scan["L"], self.scan["U"]
        if float(upper) < float(lower):
            lower, upper = upper, lower
        return lower, upper

    def scan_page(self):
        self.note("scan page")
        self.tmux.send("p")
        screen = self.wait_text("PROGRAM SCAN CONTROL -")
        for key, row, label in (("L", 15, "Lower SCAN Freq: "), ("U", 16, "Upper SCAN Freq: "),
                                ("I", 17, "SCAN Increment Freq: "), ("P", 18, "SCAN Pause Time: ")):
            shown = screen[row - 1].split(label, 1)[1].split()[0] if label in screen[row - 1] else None
            if shown != self.scan[key]:
                self.fail("the scan page shows %s %r, expected %r" % (label.strip(), shown, self.scan[key]))
        for _ in range(self.draw.randint(1, 4)):
            action = self.draw.choice(["edit", "edit", "tune", "scan", "other"])
            if action == "edit":
                key = self.draw.choice("LUIP")
                value = self.draw.choice(SCAN_VALUES[key])
                self.note("scan edit %s %s" % (key, value))
                self.tmux.send(self.draw.choice([key, key.lower()]))
                self.wait_for(lambda s: self.cursor()[0] == "1", 5, "the scan field")
                self.tmux.send(*(["DC"] * 12))
                self.tmux.literal(value)
                self.tmux.send("Enter")
                self.scan[key] = scan_limit(key, value)
                label = {"L": "Lower SCAN Freq: ", "U": "Upper SCAN Freq: ", "I": "SCAN Increment Freq: ",
                         "P": "SCAN Pause Time: "}[key]
                row = {"L": 15, "U": 16, "I": 17, "P": 18}[key]
                self.wait_for(lambda s: label in s[row - 1] and
                              s[row - 1].split(label, 1)[1].split()[:1] == [self.scan[key]], 5,
                              "the scan value %s" % self.scan[key])
                self.expect_commands("a scan value", self.settle(), set())
            elif action == "tune":
                keys = [self.draw.choice(["PPage", "NPage"]) for _ in range(self.draw.randint(1, 3))]
                self.note("scan page " + " ".join(keys))
                self.tmux.send(*keys)
                self.expect_commands("tuning on the scan page", self.settle(least=1), {"FA", "FB"},
                                     most=len(keys))
            elif action == "scan":
                lower, upper = self.scan_values()
                self.scan["L"], self.scan["U"] = lower, upper
                self.note("scan %s to %s" % (lower, upper))
                self.tmux.send("Space")
                self.wait_text(" SCANNING ")
                time.sleep(self.draw.uniform(0.5, 1.5))
                self.tmux.send(self.draw.choice(["x", "Space", "Enter"]))
                self.wait_gone(" SCANNING ")
                commands = self.settle()
                low = int(freq_to_digits(lower if "." in lower else lower + "."))
                high = int(freq_to_digits(upper if "." in upper else upper + "."))
                self.expect_commands("the scan", commands, {"FA", "FB"})
                for command in commands:
                    digits = command[2:-1]
                    if digits.isdigit() and len(digits) == 11 and not low <= int(digits) <= high:
                        self.fail("the scan from %s to %s sent %s" % (lower, upper, command))
                self.count("scans")
            else:
                key = self.draw.choice(["x", "q", "F5", "Up", "Down", "Tab"])
                self.note("scan page key " + key)
                self.tmux.send(key)
                self.expect_commands("a key without a function on the scan page", self.settle(), set())
            self.expect_no_notice()
        self.tmux.send("Escape")
        self.wait_gone("PROGRAM SCAN CONTROL -")
        self.expect_main()
        self.count("bursts: scan page")

    # The memory page.

    def memory_row_marker(self, column):
        row = self.memory.current + 2
        return lambda s: len(s[row - 1]) >= column and s[row - 1][column - 1] == ">"

    def memory_page(self):
        memory = self.memory
        self.note("memory page")
        self.tmux.send("o")
        # Each opening loads the file again: what the last visit changed in
        # the table alone (an edit to a frequency of zero) is gone.
        memory.load(memory.name)
        # The main screen's paint leaves the input fields wide.
        memory.edit_wide = True
        self.expect_memory_page()
        self.expect_commands("the memory page opened", self.settle(quiet=0.3), set())
        for _ in range(self.draw.randint(2, 7)):
            action = self.draw.choice(["move", "move", "recall", "edit", "edit", "save", "files", "tune", "other"])
            getattr(self, "memory_" + action)()
            self.expect_no_notice()
            self.expect_memory_page()
            memory.check_files(self.work)
        self.tmux.send("Escape")
        self.wait_gone("LOCAL MEMORY CONTROL")
        self.expect_main()
        self.count("bursts: memory page")

    def memory_move(self):
        keys = [self.draw.choice(["Up", "Down", "p", "P", "h", "H"]) for _ in range(self.draw.randint(1, 5))]
        self.note("memory keys " + " ".join(keys))
        for key in keys:
            self.tmux.send(key)
            step = 1 if key in ("Down", "p", "P") else -1
            self.memory.current = (self.memory.current - 1 + step) % RECORDS + 1
        row = self.memory.current + 2
        number = "%2d" % self.memory.current
        self.wait_for(lambda s: s[row - 1][2:4] == number, 5, "memory %d selected" % self.memory.current)
        self.expect_commands("moving in the memory list", self.settle(quiet=0.3), set())

    def memory_recall(self):
        memory = self.memory
        n = memory.current
        key = self.draw.choice(["F2", "Enter", "<"])
        self.note("recall memory %d with %s" % (n, key))
        self.tmux.send(key)
        in_use = memory.in_use(n)
        if in_use is False:
            least = 0
        elif memory.known(n):
            least = len([c for c in memory.recall_commands(n) if c not in POLL_QUERIES])
        else:
            least = 4
        commands = self.settle(least=least)
        if in_use is False:
            self.wait_text("Nothing in Memory!")
            self.expect_commands("recall of an empty memory", commands, set())
        elif memory.known(n):
            # A command that reads like one of the poll's queries is left out with them.
            expected = [c for c in memory.recall_commands(n) if c not in POLL_QUERIES]
            self.expect_commands("recall of memory %d" % n, commands, set(), exact=expected)
        else:
            self.expect_commands("recall of memory %d" % n, commands, {"SP", "FN", "FA", "FB", "MD"}, most=7)
        self.count("recalls")

    def type_edit(self, width, deletes, text):
        self.tmux.send(*(["DC"] * deletes))
        self.tmux.literal(text)
        self.tmux.send("Enter")
        return typed_into_field(text, width)

    def random_comment(self):
        length = self.draw.choice([0, 3, 8, 25, 31])
        return "".join(self.draw.choice(COMMENT_LETTERS) for _ in range(length))

    def finish_edit(self, n):
        """The comment field that ends Save and Edit, and the store."""
        memory = self.memory
        self.wait_for(self.memory_row_marker(31), 5, "the comment field")
        comment = self.type_edit(25, 26, self.random_comment())
        memory.set_field(n, 13, list(comment.ljust(25)[:25].encode()))
        memory.edit_wide = False
        if memory.in_use(n) is not False:
            memory.store(n)
        self.wait_for(lambda s: not self.memory_row_marker(31)(s), 5, "the end of the comment field")

    def memory_edit(self):
        memory = self.memory
        n = memory.current
        frequency = self.draw.choice(FREQUENCY_TEXTS + ["0"])
        mode = self.draw.choice(MODE_TEXTS)
        vfo = self.draw.choice(VFO_TEXTS)
        self.note("edit memory %d: %s %s %s" % (n, frequency, mode, vfo))
        self.tmux.send(self.draw.choice(["F3", "="]))
        self.wait_for(self.memory_row_marker(7), 5, "the frequency field")
        typed = self.type_edit(60, 14, frequency)
        memory.set_field(n, 0, list(freq_to_digits(typed).encode()))
        self.wait_for(self.memory_row_marker(19), 5, "the mode field")
        typed = self.type_edit(60, 5, mode).upper()
        memory.set_field(n, 12, [ord(MODE_DIGITS.get(typed, " "))])
        self.wait_for(self.memory_row_marker(26), 5, "the VFO field")
        typed = self.type_edit(60, 3, vfo).upper()
        memory.set_field(n, 11, [ord("0" if typed == "A" else "1")])
        self.finish_edit(n)
        self.expect_commands("editing memory %d" % n, self.settle(quiet=0.3), set())
        self.count("edits")

    def memory_save(self):
        memory = self.memory
        n = memory.current
        self.note("save into memory %d" % n)
        self.tmux.send(self.draw.choice(["F1", "\\;"]))
        try:
            self.wait_for(self.memory_row_marker(31), 2, "the comment field of Save")
        except Failure:
            # The radio's frequency was not above zero: nothing is saved.
            self.note("nothing saved")
            self.expect_commands("a save without a frequency", self.settle(quiet=0.3), set())
            return
        # The radio's state as the page last read it: not known here.
        memory.set_field(n, 0, [None] * 13)
        memory.set_field(n, 38, [None] * 12)
        self.finish_edit(n)
        self.expect_commands("saving memory %d" % n, self.settle(quiet=0.3), set())
        self.count("saves")

    def memory_files(self):
        memory = self.memory
        self.tmux.send(self.draw.choice(["F4", ">"]))
        screen = self.wait_text("Available Memory files:")
        choice = self.draw.choice(["escape", "type", "type", "list"])
        self.note("memory files: " + choice)
        if choice == "escape":
            self.tmux.send("Escape")
        elif choice == "list":
            name = screen[2][4:16].strip()
            self.tmux.send("Enter")
            if name:
                name = name.split(".", 1)[0] if "." in name[1:] else name
                memory.load(name.upper())
        else:
            self.tmux.send("Tab")
            self.wait_text(" Enter Memory name: ")
            typed = self.draw.choice(["SOAKB", "soakb", "VELMARO", "Velmaro.mem", "SoakC"])
            width = 60 if memory.edit_wide else len(memory.name)
            name = self.type_edit(width, 14, typed)
            if "." in name[1:]:
                name = name[: name.index(".")]
            memory.load(name.upper())
        self.wait_gone("Available Memory files:")
        self.expect_commands("the file chooser", self.settle(quiet=0.3), set())
        self.count("file changes")

    def memory_tune(self):
        keys = [self.draw.choice(["PPage", "NPage", "i", "q"]) for _ in range(self.draw.randint(1, 3))]
        self.note("memory page " + " ".join(keys))
        self.tmux.send(*keys)
        self.expect_commands("tuning on the memory page", self.settle(least=1), {"FA", "FB"}, most=len(keys))

    def memory_other(self):
        key = self.draw.choice(["x", "k", "F5", "Tab", "7", "Left"])
        self.note("memory page key " + key)
        self.tmux.send(key)
        self.wait_text("Input ignored, use")
        self.expect_commands("a key without a function on the memory page", self.settle(quiet=0.3), set())

    # --- the whole soak ---------------------------------------------------

    def initial_files(self):
        with open(os.path.join(self.work, "VELMARO.CNF"), "wb") as f:
            f.write(self.config)
        records = []
        # A split memory, a plain one, one with a command in its frequency,
        # one of binary bytes, one with a comment but no frequency.
        records.append(b"00014250000" b"0" b"2" + b"SPLIT ON 20 M".ljust(25) + b"1" b"00014300000")
        records.append(b"00007050000" b"1" b"3" + b"CW ON 40 M".ljust(25) + b"0" b"00000000000")
        records.append(b"0001;TX;000" b"0" b"2" + b"DAMAGED".ljust(25) + b"0" b"00000000000")
        binary = random.Random(self.seed).randbytes(RECORD)
        records.append(b"00010100000" + binary[11:38] + b"1" + binary[39:50])
        records.append(b"           " b"0" b"1" + b"NO FREQUENCY".ljust(25) + b"0" b"00000000000")
        data = b"".join(records).ljust(RECORD * RECORDS, b"\0")
        # Two records past the 22 used ones.
        data += b"RECORD 23".ljust(RECORD, b"#") + b"RECORD 24".ljust(RECORD, b"#")
        with open(os.path.join(self.work, "VELMARO.MEM"), "wb") as f:
            f.write(data)
        self.memory.add_file("VELMARO", data)

    def run(self):
        self.started = time.monotonic()
        self.initial_files()
        end = self.started + self.seconds
        pages = [self.main_burst, self.main_burst, self.main_burst, self.exit_question, self.frequency_entry,
                 self.mode_list, self.scan_page, self.memory_page, self.memory_page]
        run = 0
        while run < 2 or time.monotonic() < end:
            self.transport = "pty" if run % 2 == 0 else "tcp"
            self.new_sim(self.draw.choice(NOISY_MIXES))
            if self.transport == "tcp":
                self.bridge = Bridge(self.link)
                self.bridge.start_thread()
            self.note("run %d over the %s" % (run + 1, self.transport))
            self.outages = []
            self.start_velmaro()
            # Runs of up to a minute, at least two, each with an outage or more.
            run_end = min(end, time.monotonic() + max(min(self.seconds / 2, 60), 5))
            bursts = 0
            while bursts < 4 or time.monotonic() < run_end:
                self.draw.choice(pages)()
                self.check_files()
                bursts += 1
                if bursts % 4 == 0:
                    self.outage()
            self.exit_velmaro()
            if self.bridge is not None:
                self.bridge.stop()
                self.bridge = None
            run += 1

    def cleanup(self):
        self.tmux.kill()
        Sim.stop_all()
        if self.bridge is not None:
            self.bridge.stop()


def main():
    parser = argparse.ArgumentParser(description="fault soak of velmaro against velmaro-sim")
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=float(os.environ.get("SOAK_SECONDS", "25")))
    parser.add_argument("--seed", default=os.environ.get("SOAK_SEED", "1"),
                        help='a number, or "random" for one drawn from the time (printed, to run it again)')
    args = parser.parse_args()
    args.seed = int(time.time()) % 1000000 if args.seed == "random" else int(args.seed)
    print("soak: seed %d, %.0f s" % (args.seed, args.seconds), flush=True)
    build = os.path.abspath(args.build)
    for binary in ("velmaro", "velmaro-sim"):
        if not os.access(os.path.join(build, binary), os.X_OK):
            print("FAIL: no %s in %s" % (binary, build), file=sys.stderr)
            return 1
    if shutil.which("tmux") is None:
        print("FAIL: tmux is not installed", file=sys.stderr)
        return 1
    # A time-out or Ctrl+C ends the soak the same way, cleaning up after it.
    def end_by_signal(number, _frame):
        raise Failure("ended by signal %d" % number)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, end_by_signal)
    work = tempfile.mkdtemp(prefix="velmaro-soak.")
    soak = Soak(build, args.seconds, args.seed, work)
    try:
        soak.run()
    except (Failure, OSError) as failure:
        print("FAIL (seed %d): %s" % (args.seed, failure), file=sys.stderr)
        print("--- what the driver did last:", file=sys.stderr)
        print("\n".join(soak.log[-25:]), file=sys.stderr)
        if soak.tmux.started:
            print("--- screen:", file=sys.stderr)
            print(soak.screen_text(), file=sys.stderr)
        print("--- work directory: %s" % work, file=sys.stderr)
        print("FAIL (seed %d): %s" % (args.seed, failure), file=sys.stderr)
        return 1
    finally:
        soak.cleanup()
    shutil.rmtree(work, ignore_errors=True)
    summary = ", ".join("%s %d" % (k, v) for k, v in sorted(soak.counts.items()))
    print("soak: ok (seed %d, %.0f s): %s" % (args.seed, time.monotonic() - soak.started, summary))
    return 0


if __name__ == "__main__":
    sys.exit(main())
