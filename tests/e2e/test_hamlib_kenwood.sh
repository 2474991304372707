#!/usr/bin/env bash
# Hamlib's own Kenwood driver on velmaro-sim: --rig=2009 (Hamlib's TS-850)
# against velmaro-sim's TS-850S runs the main screen, and one session of keys
# on the Kenwood link and on the Hamlib link ends in the same radio state
# (the status, both VFOs and the lock, read from the radio after each).
. "$(dirname "$0")/lib.sh"
e2e_init hamlib_kenwood "${1:-}" velmaro velmaro-sim tmux rigctld python3

# The radio's state, asked on its own line once the program has ended.
radio_state() {
  python3 - "$1" <<'PY'
import os, sys, time, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
attrs = termios.tcgetattr(fd)
attrs[3] &= ~(termios.ICANON | termios.ECHO)
termios.tcsetattr(fd, termios.TCSANOW, attrs)
for command in ("IF;", "FA;", "FB;", "LK;"):
    os.write(fd, command.encode())
    reply, deadline = b"", time.time() + 2
    while not reply.endswith(b";") and time.time() < deadline:
        reply += os.read(fd, 64)
    print(reply.decode())
PY
}

_same_vfos() { [ "$(e2e_cells 6 60 10)" = "$(e2e_cells 7 60 10)" ]; }

session() {
  e2e_wait_for "14.195.00" 15
  e2e_send a
  sleep 0.3
  e2e_send_text "14.250.00"
  e2e_send Enter
  e2e_wait_for "VFO A:  14.250.00" 5
  e2e_send b
  sleep 0.3
  e2e_send_text "7.030.00"
  e2e_send Enter
  e2e_wait_for "VFO B:   7.030.00" 5
  e2e_send u
  e2e_wait_for "VFO A:  15.250.00" 5
  e2e_send s
  e2e_wait_for "SPLIT" 5
  e2e_send m
  e2e_wait_for " CW " 5
  e2e_send Down
  e2e_send Enter
  e2e_wait_for "from:  CW " 5
  e2e_send v
  e2e_wait_for "VFO B " 5
  e2e_send =
  e2e_wait_until 5 "= did not make both VFOs the same" _same_vfos
  e2e_send Space
  e2e_wait_for "TRANSMITTING" 5
  e2e_send Space
  e2e_wait_gone "TRANSMITTING" 5
  e2e_send l
  e2e_wait_for "LOCK" 5
  sleep 1.5
  e2e_quit
}

e2e_sim native 9
native=$E2E_SIM_PTY
e2e_config
e2e_run --com1 "$native" COM1
e2e_wait_for "TS-850S @ COM1:" 15
session
native_state=$(radio_state "$native")

e2e_sim hamlib 9
hamlib=$E2E_SIM_PTY
e2e_config
e2e_run --rig=2009 "$hamlib"
e2e_wait_for "TS-850 @ COM1:" 15
session
sleep 0.5
hamlib_state=$(radio_state "$hamlib")

[ -n "$native_state" ] && [ "$(wc -l <<<"$native_state")" = 4 ] || e2e_fail "the radio's state: $native_state"
[ "$native_state" = "$hamlib_state" ] || e2e_fail "the radio's state differs:
Kenwood link:
$native_state
Hamlib link:
$hamlib_state"
grep -q '^FB00015250000;$' <<<"$hamlib_state" || e2e_fail "VFO B is not 15.250 MHz: $hamlib_state"
e2e_exit
