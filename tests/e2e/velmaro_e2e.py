"""Shared helpers of the Python end-to-end drivers (the soak, the bench):
velmaro-sim and its trace, the program in a tmux pane, its exit.

The same harness as lib.sh for the shell tests, in Python:

    Sim(binary, work, name, ...)   velmaro-sim in the background: its pty, a trace
                                   and a front panel; panel(), received(), lines(), stop()
    read_trace(path)               every trace line as (seconds, ">" or "<", text)
    Tmux(tag)                      a tmux server of its own: start(), screen(), send(),
                                   literal(), pane(), kill()
    wrapped(label, program, args)  the shell command that runs a program and keeps its
                                   terminal modes (before, after), status and errors (err)
    child_pid(tmux, name)          the program's process in the pane
    quit_program(tmux, work)       Esc, the exit question, y: the exit status
    expect_restored(tmux, work)    no alternate screen, the terminal modes as before
    write_config(work)             VELMARO.CNF, so that the about screen does not come first
    cpu_ticks(pid), stop_process(process), read_text(work, name)
"""

import os
import re
import shlex
import socket
import subprocess
import time

CONFIG = b".030,30.0,1,0.5,1\r\n"
QUESTION = " ARE YOU SURE (Y/N)? "
# The status poll's plain queries; every other command comes from a key.
POLL_QUERIES = {"IF;", "FA;", "FB;", "LK;"}
TRACE_LINE = re.compile(r"^(\d+\.\d{3}) ([<>]) (.*)$")


class Failure(Exception):
    pass


def read_trace(path):
    """(seconds since the sim's start, direction, text) of every trace line so far."""
    result = []
    with open(path, encoding="ascii", errors="replace") as trace:
        for line in trace:
            match = TRACE_LINE.match(line.rstrip("\n"))
            if match:
                result.append((float(match.group(1)), match.group(2), match.group(3)))
    return result


def stop_process(process, seconds=5):
    """SIGTERM, then SIGKILL if it has not ended after the given time."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def read_text(work, name):
    """A file of the work directory as text; "" when it is not there."""
    try:
        with open(os.path.join(work, name), errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def write_config(work, data=CONFIG):
    with open(os.path.join(work, "VELMARO.CNF"), "wb") as f:
        f.write(data)


def free_port():
    """A TCP port on loopback that nothing listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_ticks(pid):
    """utime + stime of a process, in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


class Sim:
    """One velmaro-sim in the background, with a trace (WORK/NAME.trace) and a
    front panel (WORK/NAME.panel) unless told otherwise; pty is the path it
    printed. Every one started is in Sim.started, so that none outlives the
    driver."""

    started = []

    def __init__(self, binary, work, name, model=1, link=None, faults=None, baud=None, panel=True,
                 seconds=5):
        self.name = name
        self.faults = faults
        self.link = link
        self.trace = os.path.join(work, name + ".trace")
        self.control = os.path.join(work, name + ".panel") if panel else None
        args = [binary, "--model", str(model), "--trace", self.trace]
        if link:
            args += ["--link", link]
        if self.control:
            args += ["--control", self.control]
        if faults:
            args += ["--fault", faults]
        if baud is not None:
            args += ["--baud", str(baud)]
        self.output = os.path.join(work, name + ".out")
        with open(self.output, "w") as out:
            self.process = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT)
        Sim.started.append(self)
        deadline = time.monotonic() + seconds
        self.pty = ""
        while not self._ready():
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise Failure("velmaro-sim did not start: " + read_text(work, name + ".out"))
            time.sleep(0.02)
        self.offset = 0
        self.partial = ""

    def _ready(self):
        if not self.pty:
            with open(self.output, errors="replace") as out:
                first = out.readline()
            if not first.endswith("\n"):
                return False
            self.pty = first.strip()
        return ((not self.link or os.path.exists(self.link)) and
                (not self.control or os.path.exists(self.control)) and os.path.exists(self.trace))

    def panel(self, line):
        with open(self.control, "w") as pipe:
            pipe.write(line + "\n")

    def lines(self):
        return read_trace(self.trace)

    def received(self):
        """The commands received since the last call, in trace form."""
        with open(self.trace, encoding="ascii", errors="replace") as trace:
            trace.seek(self.offset)
            data = trace.read()
            self.offset = trace.tell()
        data = self.partial + data
        lines = data.split("\n")
        self.partial = lines.pop()
        commands = []
        for line in lines:
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[1] == ">":
                commands.append(parts[2])
        return commands

    def stop(self):
        stop_process(self.process)

    @classmethod
    def stop_all(cls):
        for sim in cls.started:
            sim.stop()


class Tmux:
    """A tmux server of its own (a private socket) with one pane."""

    def __init__(self, tag, target="e2e"):
        self.socket = "velmaro-%s-%d" % (tag, os.getpid())
        self.target = target
        self.started = False
        self.rows = 25

    def run(self, *args, check=True):
        done = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              capture_output=True, encoding="utf-8", errors="replace")
        if check and done.returncode != 0:
            raise Failure("tmux %s: %s" % (" ".join(args), done.stderr.strip()))
        return done.stdout

    def start(self, cwd, command, cols=80, rows=25):
        """The command in a pane of cols x rows, without a status line; the
        pane stays when the command ends. The caller's NO_COLOR does not leak in."""
        self.rows = rows
        self.run("new-session", "-d", "-s", self.target, "-x", str(cols), "-y", str(rows), "-c", cwd,
                 "-e", "TERM=tmux-256color", "-e", "LANG=C.UTF-8", "-e", "LC_ALL=",
                 "exec env -u NO_COLOR " + command,
                 ";", "set-option", "-g", "status", "off", ";", "set-option", "-g", "remain-on-exit", "on")
        self.run("resize-window", "-t", self.target, "-x", str(cols), "-y", str(rows), check=False)
        self.started = True

    def screen(self):
        lines = self.run("capture-pane", "-p", "-t", self.target).split("\n")
        return (lines + [""] * self.rows)[:self.rows]

    def send(self, *keys):
        self.run("send-keys", "-t", self.target, *keys)

    def literal(self, text):
        if text:
            self.run("send-keys", "-t", self.target, "-l", "--", text)

    def pane(self, fmt):
        return self.run("display-message", "-p", "-t", self.target, fmt).strip()

    def wait_text(self, text, seconds=5):
        deadline = time.monotonic() + seconds
        while not any(text in line for line in self.screen()):
            if time.monotonic() > deadline:
                raise Failure('"%s" did not come within %.1f s' % (text, seconds))
            time.sleep(0.03)

    def kill(self):
        if self.started:
            self.run("kill-server", check=False)
            self.started = False


def wrapped(label, program, args, errors_to_file=True):
    """A shell command that runs the program with its arguments in the pane's
    directory and keeps what a test reads afterwards: the terminal modes before
    and after (files before, after), the exit status (file status, and
    "LABEL status N" on the screen), the error output (file err), then stays."""
    errors = " 2>err" if errors_to_file else ""
    script = ('label=$0; stty -g >before; "$@"%s; s=$?; echo "$s" >status; stty -g >after; '
              'echo "$label status $s"; sleep 600' % errors)
    return "bash -c %s %s" % (shlex.quote(script), " ".join(shlex.quote(a) for a in [label, program, *args]))


def clear_run_files(work):
    for name in ("before", "after", "status", "err"):
        try:
            os.unlink(os.path.join(work, name))
        except OSError:
            pass


def child_pid(tmux, name, seconds=5):
    """The process of that name that the pane's shell runs."""
    deadline = time.monotonic() + seconds
    pane = tmux.pane("#{pane_pid}")
    while True:
        found = subprocess.run(["pgrep", "-P", pane, "-x", name], capture_output=True, text=True)
        if found.stdout.split():
            return int(found.stdout.split()[0])
        if time.monotonic() > deadline:
            raise Failure("%s did not start" % name)
        time.sleep(0.02)


def wait_status(work, seconds=10):
    """The exit status of the program started by wrapped(), once it has ended."""
    deadline = time.monotonic() + seconds
    while not read_text(work, "status").strip():
        if time.monotonic() > deadline:
            raise Failure("the program did not end within %.0f s" % seconds)
        time.sleep(0.05)
    return read_text(work, "status").strip()


def quit_program(tmux, work, seconds=10):
    """Esc, the exit question, y; the exit status."""
    tmux.send("Escape")
    tmux.wait_text(QUESTION)
    tmux.send("y")
    return wait_status(work, seconds)


def expect_restored(tmux, work, seconds=5):
    """The terminal as it was before the program: no alternate screen, the
    shell's terminal modes."""
    deadline = time.monotonic() + seconds
    while not read_text(work, "after"):
        if time.monotonic() > deadline:
            raise Failure("the terminal modes were not read after the program")
        time.sleep(0.05)
    if tmux.pane("#{alternate_on}") != "0":
        raise Failure("the alternate screen is still on after the exit")
    if read_text(work, "before") != read_text(work, "after"):
        raise Failure("terminal modes not restored: %s / %s" % (read_text(work, "before"), read_text(work, "after")))
