#!/usr/bin/env python3
"""The Hamlib link measured: what one status poll of VELMARO costs through
Hamlib's rigctld, against rigctld alone polled once a second by one client
(as WSJT-X polls it), in the same run; and how long a key takes to reach
rigctld.

Two radios: Hamlib's dummy (model 1) and Hamlib's TS-850 driver (model 2009)
on velmaro-sim's TS-850S at 4800 bit/s. rigctld runs in its VFO-aware form
(-o), as VELMARO's own child does; VELMARO reaches it with --rigctld through
a relay of this script's, which stamps every byte with the time it passed,
so that the figures come from one clock. A poll is one write of VELMARO's
that asks for VFO A; it ends when the last of its answers has come.

Every figure is min / median / max over the polls (or keys) of the run.

    bench/hamlib_bench.py --build build [--results bench/hamlib_results.md] [--seconds S]
"""

import argparse
import datetime
import os
import pty
import select
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import fcntl

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from velmaro_e2e import cpu_ticks, free_port, read_trace, stop_process, write_config  # noqa: E402
import re  # noqa: E402


def spread(values, unit=1.0, form="{:.1f}"):
    if not values:
        return "-"
    values = sorted(v * unit for v in values)
    return " / ".join(form.format(v) for v in (values[0], statistics.median(values), values[-1]))


def wait_listening(port, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on {port}")


class Relay:
    """Passes bytes between one client and rigctld, stamping each chunk."""

    def __init__(self, target_port):
        self.listen = socket.socket()
        self.listen.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listen.bind(("127.0.0.1", 0))
        self.listen.listen(1)
        self.port = self.listen.getsockname()[1]
        self.target_port = target_port
        self.up = []    # (time, bytes) from the client
        self.down = []  # (time, bytes) from rigctld
        self.lock = threading.Lock()
        self.stopped = False
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        client, _ = self.listen.accept()
        server = socket.create_connection(("127.0.0.1", self.target_port))
        for sock in (client, server):
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        while not self.stopped:
            ready, _, _ = select.select([client, server], [], [], 0.2)
            for sock in ready:
                data = sock.recv(65536)
                now = time.monotonic()
                if not data:
                    return
                with self.lock:
                    (self.up if sock is client else self.down).append((now, data))
                (server if sock is client else client).sendall(data)

    def polls(self, since):
        """Each poll: (start, end, requests, bytes up, bytes down)."""
        with self.lock:
            up = [c for c in self.up if c[0] >= since]
            down = [c for c in self.down if c[0] >= since]
        found = []
        for index, (start, data) in enumerate(up):
            if b"+f VFOA\n" not in data:
                continue
            requests = data.count(b"\n")
            next_start = next((t for t, d in up[index + 1:] if b"+f VFOA\n" in d), float("inf"))
            answers, end, received = 0, None, 0
            for when, chunk in down:
                if when < start or when >= next_start:
                    continue
                received += len(chunk)
                answers += chunk.count(b"RPRT ")
                if answers >= requests and end is None:
                    end = when
            if end is not None:
                found.append((start, end, requests, len(data), received))
        return found

    def first_setting_after(self, moment, prefix):
        with self.lock:
            for when, data in self.up:
                if when >= moment and prefix in data:
                    return when
        return None


class Velmaro:
    """velmaro on a pty of its own, its output read and thrown away."""

    def __init__(self, binary, work, args):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
        self.proc = subprocess.Popen([binary] + args, cwd=work, stdin=slave, stdout=slave, stderr=slave,
                                     env=env, start_new_session=True)
        os.close(slave)
        self.screen = b""
        self.alive = True
        threading.Thread(target=self.drain, daemon=True).start()

    def drain(self):
        while self.alive:
            ready, _, _ = select.select([self.master], [], [], 0.2)
            if ready:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    return
                self.screen = (self.screen + data)[-20000:]

    def key(self, text):
        os.write(self.master, text)

    def stop(self):
        self.alive = False
        stop_process(self.proc)
        os.close(self.master)


def rigctld(model, device, port, work, name):
    args = ["rigctld", "-m", str(model), "-T", "127.0.0.1", "-t", str(port), "-o"]
    if device:
        args += ["-r", device]
    if model == 1:
        args += ["-P", "RIG"]
    proc = subprocess.Popen(args, stdout=open(os.path.join(work, name + ".out"), "w"), stderr=subprocess.STDOUT)
    wait_listening(port)
    return proc


def sim(build, work, name):
    link = os.path.join(work, name)
    trace = os.path.join(work, name + ".trace")
    proc = subprocess.Popen([os.path.join(build, "velmaro-sim"), "--model", "9", "--link", link, "--trace", trace],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    proc.stdout.readline()
    return proc, link, trace


def serial_exchanges(trace, begin, end):
    """Commands velmaro-sim received between two of its trace times."""
    return sum(1 for when, direction, _ in read_trace(trace) if direction == ">" and begin <= when < end)


def measure_velmaro(build, work, model, device, seconds, keys):
    port = free_port()
    server = rigctld(model, device, port, work, f"rigctld-{model}")
    relay = Relay(port)
    write_config(work, b".030,30.0,1,0.5,1\r\n")
    velmaro = Velmaro(os.path.join(build, "velmaro"), work, [f"--rigctld=127.0.0.1:{relay.port}"])
    try:
        deadline = time.monotonic() + 20
        while not relay.polls(0) and time.monotonic() < deadline:
            time.sleep(0.2)
        time.sleep(1.5)
        begin = time.monotonic()
        time.sleep(seconds)
        polls = relay.polls(begin)
        # Keys: megahertz up and down, each between two polls.
        delays = ([], [])
        for index in range(keys):
            time.sleep(0.35 + (index % 5) * 0.13)
            pressed = time.monotonic()
            velmaro.key(b"u" if index % 2 == 0 else b"d")
            # The step reads the VFO's frequency first, then sets it.
            for prefix, found in ((b"+f ", delays[0]), (b"+F ", delays[1])):
                arrived = None
                wait_until = pressed + 5
                while arrived is None and time.monotonic() < wait_until:
                    arrived = relay.first_setting_after(pressed, prefix)
                    time.sleep(0.002)
                if arrived is not None:
                    found.append(arrived - pressed)
        return polls, delays, seconds
    finally:
        velmaro.stop()
        relay.stopped = True
        stop_process(server)


def measure_alone(model, device, work, seconds):
    """One client asks frequency, mode, PTT and split once a second."""
    port = free_port()
    server = rigctld(model, device, port, work, f"alone-{model}")
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    request = b"+f currVFO\n+m currVFO\n+t currVFO\n+s currVFO\n"
    polls = []
    try:
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            start = time.monotonic()
            sock.sendall(request)
            received = b""
            while received.count(b"RPRT ") < 4:
                received += sock.recv(65536)
            polls.append((start, time.monotonic(), 4, len(request), len(received)))
            time.sleep(max(0.0, start + 1.0 - time.monotonic()))
    finally:
        sock.close()
        stop_process(server)
    return polls


# --- The Hamlib link beside its peers on velmaro-sim's IC-7300 behind
# Hamlib's own driver at 19200 bit/s: idle cost, held PgUp, the server's F,
# start-up.

IC7300, IC7300_SPEED = 3073, 19200
TICKS = os.sysconf("SC_CLK_TCK")
# The IC-7300's frequency settings on its wire: 05 (the VFO in use) or 25
# 00/01 (a VFO named) with the five BCD bytes.
CIV_SET = re.compile(r"^FE FE 94 E0 (05|25 0[01]) ([0-9A-F]{2} ){5}FD$")
PGUP = b"\x1b[5~"


def ic7300(build, work, name):
    link = os.path.join(work, name)
    trace = os.path.join(work, name + ".trace")
    proc = subprocess.Popen([os.path.join(build, "velmaro-sim"), "--model", str(IC7300), "--baud",
                             str(IC7300_SPEED), "--link", link, "--trace", trace],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    proc.stdout.readline()
    return proc, link, trace


def children(pid):
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(c) for c in f.read().split()]
    except OSError:
        pass
    return found


def syscalls(pids, seconds):
    """System calls of the processes over a time (strace -c), None without strace."""
    if shutil.which("strace") is None:
        return None
    out = tempfile.mktemp(prefix="velmaro-strace.")
    args = ["strace", "-c", "-f", "-o", out]
    for pid in pids:
        args += ["-p", str(pid)]
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    proc.send_signal(2)
    proc.wait(10)
    total = None
    try:
        with open(out) as f:
            for line in f:
                fields = line.split()
                if fields and fields[-1] == "total":
                    total = int(fields[3]) if len(fields) >= 5 else int(fields[2])
        os.unlink(out)
    except (OSError, ValueError, IndexError):
        return None
    return total


def cpu_of(pids, seconds):
    before = sum(cpu_ticks(p) for p in pids)
    time.sleep(seconds)
    return (sum(cpu_ticks(p) for p in pids) - before) / TICKS


def settings_rate(trace, begin, end):
    """Frequency settings a second on the radio's wire between two trace times."""
    times = [when for when, direction, text in read_trace(trace)
             if direction == ">" and begin <= when < end and CIV_SET.match(text)]
    if len(times) < 2:
        return 0.0, len(times)
    return (len(times) - 1) / (times[-1] - times[0]), len(times)


def sim_now(trace):
    lines = read_trace(trace)
    return lines[-1][0] if lines else 0.0


def ask(sock, line):
    sock.sendall(line)
    received = b""
    while b"RPRT" not in received:
        data = sock.recv(4096)
        if not data:
            raise RuntimeError("the server closed")
        received += data
    return received


def server_f(port, count=20):
    """ms of one "F" (set and answered) from a client."""
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    times = []
    try:
        for index in range(count):
            start = time.monotonic()
            ask(sock, b"F %d\n" % (14100000 + 1000 * (index % 2)))
            times.append(time.monotonic() - start)
            time.sleep(0.3)
    finally:
        sock.close()
    return times


def measure_peers(build, work, seconds):
    rows = {}
    # VELMARO with its own rigctld child, idle on the main screen.
    simulator, link, trace = ic7300(build, work, "ic7300-velmaro")
    write_config(work, b".030,30.0,1,0.5,1\r\n")
    listen = free_port()
    started = time.monotonic()
    velmaro = Velmaro(os.path.join(build, "velmaro"), work,
                      [f"--rig={IC7300}", f"--speed={IC7300_SPEED}", f"--listen={listen}", link,
                       "--trace", os.path.join(work, "velmaro.trace")])
    try:
        deadline = time.monotonic() + 20
        while b"14.195.00" not in velmaro.screen and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(8)
        pids = [velmaro.proc.pid] + children(velmaro.proc.pid)
        rows["idle_cpu"] = cpu_of(pids, seconds)
        rows["idle_calls"] = syscalls(pids, seconds / 2)
        # Held PgUp at a keyboard's repeat (30 a second) for 5 s.
        begin = sim_now(trace)
        end_keys = time.monotonic() + 5
        while time.monotonic() < end_keys:
            velmaro.key(PGUP)
            time.sleep(1 / 30)
        time.sleep(1)
        rows["pgup"] = settings_rate(trace, begin, sim_now(trace) + 1)
        time.sleep(2)
        rows["server_f"] = server_f(listen)
    finally:
        velmaro.stop()
        stop_process(simulator)
    del started

    # rigctld alone on the same radio, one client asking f, m, v, t, s a second.
    simulator, link, trace = ic7300(build, work, "ic7300-alone")
    port = free_port()
    server = subprocess.Popen(["rigctld", "-m", str(IC7300), "-r", link, "-s", str(IC7300_SPEED), "-T", "127.0.0.1",
                               "-t", str(port), "-o"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_listening(port)
        stop = threading.Event()

        def poller():
            sock = socket.create_connection(("127.0.0.1", port))
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            while not stop.is_set():
                start = time.monotonic()
                for line in (b"+f currVFO\n", b"+m currVFO\n", b"+v\n", b"+t currVFO\n", b"+s currVFO\n"):
                    ask(sock, line)
                stop.wait(max(0.0, start + 1.0 - time.monotonic()))
            sock.close()

        thread = threading.Thread(target=poller, daemon=True)
        thread.start()
        time.sleep(3)
        rows["alone_cpu"] = cpu_of([server.pid], seconds)
        rows["alone_calls"] = syscalls([server.pid], seconds / 2)
        stop.set()
        thread.join(5)
        time.sleep(0.5)
        rows["rigctld_f"] = server_f(port)
    finally:
        stop_process(server)
        stop_process(simulator)

    # rigctl setting the frequency as fast as it can, one command after the other.
    simulator, link, trace = ic7300(build, work, "ic7300-rigctl")
    try:
        rigctl = subprocess.Popen(["rigctl", "-m", str(IC7300), "-r", link, "-s", str(IC7300_SPEED), "-"],
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.5)
        begin = sim_now(trace)
        commands = b"".join(b"F %d\n" % (14000000 + 10 * i) for i in range(1, 200))
        try:
            rigctl.stdin.write(commands)
            rigctl.stdin.flush()
        except BrokenPipeError:
            pass
        time.sleep(6)
        rows["rigctl_sets"] = settings_rate(trace, begin, sim_now(trace) + 1)
        stop_process(rigctl)
    finally:
        stop_process(simulator)

    # Start-up: to the full main screen (the frequency shown and every probe
    # answered), against a one-shot rigctl f on the same radio.
    starts, oneshots = [], []
    for run in range(3):
        simulator, link, trace = ic7300(build, work, f"ic7300-start{run}")
        vtrace = os.path.join(work, f"start{run}.trace")
        try:
            started = time.monotonic()
            velmaro = Velmaro(os.path.join(build, "velmaro"), work,
                              [f"--rig={IC7300}", f"--speed={IC7300_SPEED}", link, "--trace", vtrace])
            shown = None
            deadline = started + 20
            while time.monotonic() < deadline:
                if shown is None and b"14.195.00" in velmaro.screen:
                    shown = time.monotonic()
                probed = False
                try:
                    with open(vtrace, errors="replace") as f:
                        probed = "< get_func: currVFO LOCK" in f.read()
                except OSError:
                    pass
                if shown is not None and probed:
                    break
                time.sleep(0.005)
            starts.append(time.monotonic() - started)
            velmaro.stop()
        finally:
            stop_process(simulator)
        simulator, link, trace = ic7300(build, work, f"ic7300-oneshot{run}")
        try:
            started = time.monotonic()
            subprocess.run(["rigctl", "-m", str(IC7300), "-r", link, "-s", str(IC7300_SPEED), "f"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
            oneshots.append(time.monotonic() - started)
        finally:
            stop_process(simulator)
    rows["start"] = starts
    rows["oneshot"] = oneshots
    return rows


def peer_lines(rows, seconds):
    def ratio(a, b):
        return f"{a / b:.2f}" if a is not None and b else "-"

    calls_v, calls_a = rows.get("idle_calls"), rows.get("alone_calls")
    pgup, pgup_count = rows["pgup"]
    sets, sets_count = rows["rigctl_sets"]
    f_v, f_a = statistics.median(rows["server_f"]), statistics.median(rows["rigctld_f"])
    start_v, start_a = statistics.median(rows["start"]), statistics.median(rows["oneshot"])
    return [
        "## Beside the peers: velmaro-sim's IC-7300 behind Hamlib's driver (19200 bit/s)",
        "",
        f"Idle: VELMARO and its rigctld child on the main screen for {seconds:.0f} s (system calls over half",
        "that, by strace -c); the peer is rigctld alone, polled once a second by one client asking f, m, v, t,",
        "s. Held PgUp: 30 PgUp a second for 5 s, the frequency settings a second on the radio's wire; the",
        "peer is rigctl setting the frequency one command after the other. The server's F: a client's set",
        "answered, VELMARO's --listen against rigctld's own (median of 20). Start-up: to the full main screen",
        "(the frequency shown, every probe answered), against a one-shot `rigctl -m 3073 -r DEV f` (median",
        "of 3). The aims: idle <= 1.3x, PgUp >= 0.9x, F <= 1.1x, start-up <= 1.3x.",
        "",
        "| figure | VELMARO | peer | VELMARO / peer |",
        "|---|---|---|---|",
        f"| idle CPU seconds in {seconds:.0f} s | {rows['idle_cpu']:.2f} | {rows['alone_cpu']:.2f} | "
        f"{ratio(rows['idle_cpu'], rows['alone_cpu'])} |",
        f"| idle system calls in {seconds / 2:.0f} s | {calls_v if calls_v is not None else '-'} | "
        f"{calls_a if calls_a is not None else '-'} | {ratio(calls_v, calls_a)} |",
        f"| held PgUp: settings a second | {pgup:.1f} ({pgup_count}) | {sets:.1f} ({sets_count}) | "
        f"{ratio(pgup, sets)} |",
        f"| the server's F, ms | {f_v * 1000:.0f} | {f_a * 1000:.0f} | {ratio(f_v, f_a)} |",
        f"| start-up, s | {start_v:.2f} | {start_a:.2f} | {ratio(start_v, start_a)} |",
        "",
    ]


def poll_rows(name, polls):
    return (name, str(len(polls)), spread([p[2] for p in polls], form="{:.0f}"),
            spread([p[3] + p[4] for p in polls], form="{:.0f}"), spread([p[1] - p[0] for p in polls], 1000))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--results", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                          "hamlib_results.md"))
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--keys", type=int, default=20)
    options = parser.parse_args()
    if shutil.which("rigctld") is None:
        print("hamlib bench: rigctld is not installed (package libhamlib-utils)", file=sys.stderr)
        return 77
    build = os.path.abspath(options.build)
    work = tempfile.mkdtemp(prefix="velmaro-hamlib-bench.")
    rows, keys, serial = [], [], []
    peers = None
    try:
        if shutil.which("rigctl") is not None:
            peers = measure_peers(build, work, options.seconds)
        polls, delays, _ = measure_velmaro(build, work, 1, "", options.seconds, options.keys)
        rows.append(poll_rows("VELMARO on the dummy", polls))
        keys.append(("dummy", delays))
        rows.append(poll_rows("rigctld alone, dummy, 1 client a second", measure_alone(1, "", work, options.seconds)))

        simulator, link, trace = sim(build, work, "ts850")
        try:
            polls, delays, _ = measure_velmaro(build, work, 2009, link, options.seconds, options.keys)
            rows.append(poll_rows("VELMARO on the TS-850S via Hamlib", polls))
            keys.append(("TS-850S via Hamlib", delays))
            serial.append(("VELMARO (start-up and keys included)", serial_exchanges(trace, 0, 1e9), len(polls)))
        finally:
            stop_process(simulator)
        simulator, link, trace = sim(build, work, "ts850-alone")
        try:
            alone = measure_alone(2009, link, work, options.seconds)
            rows.append(poll_rows("rigctld alone, TS-850S, 1 client a second", alone))
            serial.append(("rigctld alone", serial_exchanges(trace, 0, 1e9), len(alone)))
        finally:
            stop_process(simulator)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    header = ("", "polls", "requests a poll", "bytes a poll (both ways)", "ms a poll")
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    key_lines = ["| radio | keys | ms from the key to the first byte at rigctld (its read) | ms to its setting |",
                 "|---|---|---|---|"]
    key_lines += [f"| {name} | {len(first)} | {spread(first, 1000)} | {spread(setting, 1000)} |"
                  for name, (first, setting) in keys]
    serial_lines = ["| who polls | commands on the TS-850S's line | a poll |", "|---|---|---|"]
    serial_lines += [f"| {name} | {count} | {count / max(1, polls):.1f} |" for name, count, polls in serial]
    text = "\n".join([
        "# The Hamlib link: poll cost and key delay",
        "",
        f"Measured by `bench/hamlib_bench.py` ({datetime.date.today().isoformat()}, {options.seconds:.0f} s of "
        "polls each, Hamlib " + subprocess.run(["rigctld", "-V"], capture_output=True, text=True).stdout.strip()
        + "). Figures are min / median / max.",
        "",
        "A VELMARO poll asks what the main screen shows (both VFOs, mode, VFO, split, RIT/XIT and their offset,",
        "PTT; the lock in a second write), all its requests in one write; rigctld alone is one client asking",
        "frequency, mode, PTT and split once a second, as WSJT-X does. On the TS-850S every request costs",
        "Hamlib's serial exchanges at 4800 bit/s.",
        "",
        "A key (u, d: a megahertz up or down) stops a poll whose answers are still awaited and its read goes out",
        "at once; rigctld answers in order, so its setting follows the answers of the poll it cut short.",
        "",
        *lines, "", *serial_lines, "", *key_lines, "",
        *(peer_lines(peers, options.seconds) if peers else []),
    ])
    print(text)
    with open(options.results, "w") as results:
        results.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
