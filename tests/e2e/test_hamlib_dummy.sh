#!/usr/bin/env bash
# Hamlib's dummy radio (model 1) behind the program's own rigctld child:
# every key of the main screen, the mode list, memory save and recall, a
# scan, and the rig server (rigctl -m 2 through VELMARO), each checked on
# the screen and in the dummy's own state, read beside the program with
# rigctl from the port the trace names.
. "$(dirname "$0")/lib.sh"
e2e_init hamlib_dummy "${1:-}" velmaro tmux rigctld rigctl python3

trace=$E2E_WORK/velmaro.trace
listen=$(e2e_free_port)
e2e_config
e2e_run --rig=1 --trace "$trace" --listen="$listen"
e2e_wait_for "Dummy @ COM1:"
e2e_wait_for "VFO A:  145.000.00"
e2e_pid
port=$(grep -o 'rigctld started (pid [0-9]*): .* -t [0-9]*' "$trace" | grep -o '[0-9]*$')
[ -n "$port" ] || e2e_fail "the trace names no rigctld port: $(head -n 3 "$trace")"
grep -q "! open rigctld -m 1$" "$trace" || e2e_fail "no rigctld child on the trace"
# The dummy, asked beside the program.
dummy() { rigctl -m 2 -r "127.0.0.1:$port" --vfo "$@" 2>/dev/null | head -n 1; }
expect_dummy() {
  local want=$1 got
  shift
  _dummy_is() { got=$(dummy "$@") && [ "$got" = "$want" ]; }
  e2e_wait_until 5 "the dummy's $* is '$(dummy "$@")', expected '$want'" _dummy_is "$@"
}
[ "$(dummy f VFOA)" = 145000000 ] || e2e_fail "the dummy is not at its start"

# a and b: typed frequencies.
e2e_send a
e2e_wait_for "VFO A:  145.000.00"
e2e_pid
sleep 0.2
e2e_send_text "14.2"
e2e_send Enter
expect_dummy 14200000 f VFOA
e2e_wait_for "VFO A:  14.200.00" 3
# The dummy spans HF to UHF: the digits before the point are the megahertz,
# "144.3" is 144.3 MHz (typed over the field's 14.200.00), "14.200.00" 14.2 MHz.
for typed in 144.3:144300000:144.300.00 14.200.00:14200000:14.200.00; do
  e2e_send a
  sleep 0.2
  e2e_send_text "${typed%%:*}"
  e2e_send Enter
  rest=${typed#*:}
  expect_dummy "${rest%%:*}" f VFOA
  e2e_wait_for "VFO A:  ${rest#*:}" 3
done
e2e_send b
sleep 0.2
e2e_send_text "7.05"
e2e_send Enter
expect_dummy 7050000 f VFOB
e2e_wait_for "VFO B:   7.050.00" 3
# v: VFO B in use, on the dummy and on the screen.
e2e_send v
# (Hamlib's dummy calls VFO B "Sub" in the VFO-aware form.)
expect_dummy Sub v
_in_use() { [ "$(e2e_cells 6 3 5)" = "$1" ]; }
e2e_wait_until 3 "VFO B not shown in use" _in_use "VFO B"
# u and d: a megahertz up and down on the VFO in use.
e2e_send u
expect_dummy 8050000 f VFOB
e2e_send d
expect_dummy 7050000 f VFOB
# =: VFO A takes the frequency of VFO B, in use.
e2e_send =
expect_dummy 7050000 f VFOA
# PgUp: tuned up.
for _ in $(seq 5); do
  e2e_send PPage
  sleep 0.1
done
e2e_wait_until 5 "PgUp did not tune VFO B" bash -c "[ \"\$(rigctl -m 2 -r 127.0.0.1:$port --vfo f VFOB 2>/dev/null | head -n 1)\" -gt 7050000 ]"
# l, s, r, x: the dummy's functions and split, on and shown.
e2e_send l
expect_dummy 1 u currVFO LOCK
e2e_wait_for "LOCK" 3
e2e_send l
expect_dummy 0 u currVFO LOCK
e2e_send s
expect_dummy 1 s currVFO
e2e_wait_for "SPLIT" 3
e2e_send s
expect_dummy 0 s currVFO
e2e_send r
expect_dummy 1 u currVFO RIT
e2e_wait_for "RIT: +0.00 KHz." 3
# Right steps the offset.
e2e_send Right
e2e_wait_until 5 "the offset did not step" bash -c "[ \"\$(rigctl -m 2 -r 127.0.0.1:$port --vfo j currVFO 2>/dev/null | head -n 1)\" != 0 ]"
e2e_send x
expect_dummy 1 u currVFO XIT
e2e_send z
expect_dummy 0 j currVFO
e2e_send r
expect_dummy 0 u currVFO RIT
e2e_send x
expect_dummy 0 u currVFO XIT
# Space: the transmitter, keyed and back.
e2e_send Space
expect_dummy 1 t currVFO
e2e_wait_for "TRANSMITTING" 3
e2e_send Space
expect_dummy 0 t currVFO
e2e_wait_gone "TRANSMITTING" 3
# m: the dummy's modes by Hamlib's names, from FM three up to LSB.
e2e_send m
e2e_wait_for " RTTY "
e2e_wait_for " CWR "
e2e_send Up Up Up
e2e_send Enter
expect_dummy LSB m currVFO
e2e_wait_for "from:  LSB " 3

# The rig server: a Hamlib program through VELMARO reads the radio's state
# and its settings reach the dummy.
e2e_wait_listening "$listen"
client() { rigctl -m 2 -r "127.0.0.1:$listen" "$@" 2>/dev/null | head -n 1; }
# Its "\dump_state" is the dummy's own, as the dummy's rigctld gives it.
ask() {
  python3 - "$1" "$2" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5)
s.sendall(sys.argv[2].encode() + b"\n")
text = b""
s.settimeout(1)
try:
    while True:
        data = s.recv(65536)
        if not data:
            break
        text += data
except socket.timeout:
    pass
sys.stdout.write(text.decode())
PY
}
dump_state() { ask "$1" '\dump_state'; }
[ "$(dump_state "$listen" | sed -n 2p)" = 1 ] || e2e_fail "\dump_state through VELMARO names no model 1: $(dump_state "$listen" | head -n 3)"
[ "$(dump_state "$listen")" = "$(dump_state "$port")" ] || e2e_fail "\dump_state through VELMARO is not the dummy's: $(dump_state "$listen" | head -n 5)"
# So are its capabilities and its modes, in both forms; the other fixed
# texts the Kenwoods' rigctld gives are refused, never another radio's. The
# extended form's first line is left out: the dummy's rigctld, in VFO mode,
# names the VFO there (and lists modes only for a VFO named): the modes are
# held against its "\dump_caps" instead.
for request in '\dump_caps' '+\dump_caps'; do
  [ "$(ask "$listen" "$request" | sed 1d)" = "$(ask "$port" "$request" | sed 1d)" ] ||
    e2e_fail "$request through VELMARO is not the dummy's: $(ask "$listen" "$request" | head -n 3)"
done
modes=$(ask "$port" '\dump_caps' | sed -n 's/^Mode list: //p')
[ -n "$modes" ] || e2e_fail "the dummy's \dump_caps lists no modes"
for request in 'M ?' '\set_split_mode ?'; do
  [ "$(ask "$listen" "$request")" = "$modes"$'\n'"RPRT 0" ] ||
    e2e_fail "$request through VELMARO: $(ask "$listen" "$request" | head -n 2)"
done
[ "$(ask "$listen" '+M ?')" = "set_mode: ?"$'\n'"$modes"$'\n'"RPRT 0" ] || e2e_fail "+M ? through VELMARO: $(ask "$listen" '+M ?')"
ask "$listen" '\dump_caps' | grep -q "^Model name:.Dummy$" || e2e_fail "\dump_caps through VELMARO does not name the dummy"
# What the server does not keep itself goes to the radio's rigctld and is
# answered as it answers (without the stray control bytes rigctld puts in it).
[ "$(ask "$listen" '\get_vfo_list')" = "$(ask "$port" '\get_vfo_list' | tr -d '\000\001')" ] ||
  e2e_fail "\get_vfo_list through VELMARO: $(ask "$listen" '\get_vfo_list' | head -n 2)"
[ "$(client f)" = "$(dummy f VFOB)" ] || e2e_fail "rigctl through VELMARO reads $(client f), the dummy $(dummy f VFOB)"
# What only the Kenwood link carries (its own commands, the S-meter and the
# filter reads) is refused, and the link is not disturbed by it.
for request in "l STRENGTH" "w FA;" "m" "E 5"; do
  # shellcheck disable=SC2086
  rigctl -m 2 -r "127.0.0.1:$listen" $request >"$E2E_WORK/refused.out" 2>&1
done
sleep 1.5
e2e_expect_alive "requests the Hamlib link lacks"
if e2e_screen | grep -q "try again"; then e2e_fail "requests the Hamlib link lacks brought the link-failure dialog"; fi
e2e_wait_for "Dummy @ COM1:" 3
rigctl -m 2 -r "127.0.0.1:$listen" F 10120000 >/dev/null 2>&1
expect_dummy 10120000 f VFOB
e2e_wait_for "10.120.00" 5

# o: a memory entry saved (VFO B, 10.120 MHz, LSB), the radio moved, the
# entry recalled.
e2e_send o
e2e_wait_for "Dummy LOCAL MEMORY CONTROL"
e2e_wait_for "Freq.: 10.120.00"
e2e_send F1
e2e_send_text "HAMLIB"
e2e_send Enter
e2e_wait_for "HAMLIB"
e2e_send Escape
e2e_wait_gone "LOCAL MEMORY CONTROL"
rigctl -m 2 -r "127.0.0.1:$port" --vfo F VFOB 3550000 >/dev/null 2>&1
rigctl -m 2 -r "127.0.0.1:$port" --vfo M currVFO CW 0 >/dev/null 2>&1
e2e_wait_for "3.550.00" 5
e2e_send o
e2e_wait_for "HAMLIB"
e2e_send Enter
expect_dummy 10120000 f VFOB
expect_dummy LSB m currVFO
e2e_send Escape
e2e_wait_gone "LOCAL MEMORY CONTROL"

# p: a scan from 14.0 to 14.1 MHz steps the dummy through the range.
e2e_send p
e2e_wait_for "PROGRAM SCAN CONTROL"
e2e_send l
e2e_send_text "14.0"
e2e_send Enter
e2e_send u
e2e_send_text "14.1"
e2e_send Enter
e2e_send p
e2e_send_text "0.25"
e2e_send Enter
e2e_wait_for "Pause Time:  0.25"
e2e_send Space
e2e_wait_for "SCANNING"
_scanned() {
  local hertz
  hertz=$(dummy f currVFO)
  [ -n "$hertz" ] && [ "$hertz" -gt 14000000 ] && [ "$hertz" -le 14100000 ]
}
e2e_wait_until 5 "the scan did not step the dummy: $(dummy f currVFO)" _scanned
e2e_send x
e2e_wait_gone "SCANNING"
e2e_send Escape
e2e_wait_for "<Esc>  EXIT VELMARO Program" 5
# i: no other port on the Hamlib link; the same radio stays.
children=$(grep -c 'rigctld started' "$trace")
e2e_send i
sleep 1.5
[ "$(grep -c 'rigctld started' "$trace")" = "$children" ] || e2e_fail "i started another rigctld"
e2e_wait_for "Dummy @ COM1:" 3
e2e_quit
e2e_expect_restored
# The child ended with the program (its pid, not its port: another test may
# listen on that port by now).
child=$(grep -o 'rigctld started (pid [0-9]*)' "$trace" | head -n 1 | grep -o '[0-9]*')
_child_gone() { ! kill -0 "$child" 2>/dev/null; }
e2e_wait_until 5 "rigctld $child still runs after the program ended" _child_gone
[ -s "$E2E_WORK/VELMARO.RIG" ] && grep -qx "rig=1" "$E2E_WORK/VELMARO.RIG" || e2e_fail "VELMARO.RIG: $(cat "$E2E_WORK/VELMARO.RIG")"
e2e_exit
