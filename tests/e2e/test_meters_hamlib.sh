#!/usr/bin/env bash
# The meters through the Hamlib link, in the real binary: velmaro-sim's
# IC-7300 behind a rigctld child with Hamlib's own driver. The S-meter
# (15 02) follows a reading set through the simulator's control pipe, four
# times a second; while the transmitter is keyed the row shows the power,
# SWR and ALC (15 11 to 15 13) and at receive the S-meter again; an S-meter
# the radio refuses leaves the row blank with the link up.
set -u

. "$(dirname "$0")/lib.sh"
e2e_init meters_hamlib "${1:-}" velmaro velmaro-sim tmux rigctld

meter() { e2e_cells 8 54 26; }
meter_is() { [ "$(meter)" = "$1" ]; }
wait_meter() {  # TEXT WHAT [SECONDS]
  e2e_wait_until "${3:-10}" "$2: the meter row is \"$(meter)\", not \"$1\"" meter_is "$1"
  echo "ok: $2"
}
full=$(printf '\u2588') empty=$(printf '\u2591')
bar() { printf "%-6s" "$1"; for _ in $(seq "$2"); do printf '%s' "$full"; done; for _ in $(seq $((15 - $2))); do printf '%s' "$empty"; done; printf '     '; }
received() { tail -n +"$((${2:-0} + 1))" "$E2E_WORK/$1.trace" | awk '$2 == ">" { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }

# One plain request to the rig server, its one answer line.
ask() {  # REQUEST
  python3 - "$port" "$1" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=20)
s.sendall((sys.argv[2] + "\n").encode())
line = b""
while not line.endswith(b"\n"):
    chunk = s.recv(1)
    if not chunk:
        break
    line += chunk
print(line.decode().strip())
PY
}
expect_answer() {  # REQUEST ANSWER WHAT
  local got
  got=$(ask "$1")
  [ "$got" = "$2" ] || e2e_fail "$3: '$1' answered '$got', not '$2'"
  echo "ok: $3"
}

start() {  # [SIM OPTIONS...]
  e2e_sim radio 3073 "$@"
  e2e_config
  port=$(e2e_free_port)
  e2e_run --rig=3073 --speed=19200 --listen="127.0.0.1:$port" "$E2E_WORK/radio"
  e2e_wait_for "IC-7300 @ COM1:" 20
  e2e_wait_for "VFO A:  14.195.00" 10
}

start
# Raw 120 is S9 by Hamlib's table of the IC-7300; 0 is S0.
e2e_panel radio "SMETER 120"
wait_meter "$(bar S9 9)" "IC-7300 at S9"
expect_answer "l STRENGTH" 0 "a client reads S9 as 0 dB"
e2e_panel radio "SMETER 0"
wait_meter "$(bar S0 0)" "IC-7300 at S0"
# Four times a second: the reads over four seconds (a time span).
mark=$(e2e_trace_lines radio)
sleep 4
reads=$(received radio "$mark" | grep -c -x -F "FE FE 94 E0 15 02 FD")
[ "$reads" -ge 14 ] || e2e_fail "the S-meter was read $reads times in four seconds"
echo "ok: the S-meter read $reads times in four seconds"

# Transmitting: 143 is half power (50 W), 48 an SWR of 1.5, 60 half the ALC.
e2e_panel radio "POWER 143"
e2e_panel radio "SWR 48"
e2e_panel radio "ALC 60"
e2e_send Space
e2e_wait_for "TRANSMITTING"
wait_meter "Po  50W  SWR 1.5  ALC  50%" "the transmit meters while transmitting"
expect_answer "l SWR" 1.500000 "a client reads the SWR the radio reports"
e2e_panel radio "SWR 120"
wait_meter "Po  50W  SWR 3.0  ALC  50%" "the SWR follows the radio"
e2e_send Space
e2e_wait_gone "TRANSMITTING"
wait_meter "$(bar S0 0)" "at receive the S-meter again"
received radio | grep -q -x -F "FE FE 94 E0 15 12 FD" || e2e_fail "the SWR was not read with 15 12"

# Refused: the row blank, the link up, the keys act.
e2e_panel radio "REFUSE 15 02"
wait_meter "$(printf '%26s' '')" "a refused S-meter leaves the row blank"
mark=$(e2e_trace_lines radio)
e2e_send PPage
e2e_wait_for "VFO A:  14.195.01"
e2e_screen | grep -qF "I/O Waiting" && e2e_fail "the refused S-meter brought the notice"
echo "ok: the link stays up and the keys act"
e2e_quit
e2e_exit
