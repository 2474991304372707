#!/usr/bin/env bash
# The band keys on both links: each band comes back at the frequency and
# mode it was last used on (a front-panel change included), the first time
# at its calling frequency; the stack survives a restart in VELMARO.BND; a
# band the radio lacks is refused.
#
# 1. The Kenwood link on velmaro-sim's TS-850S (its trace shows FA and MD).
# 2. The Hamlib link on velmaro-sim's IC-7300 through Hamlib's own driver
#    (CI-V frames in hex), when rigctld is installed.
. "$(dirname "$0")/lib.sh"
e2e_init band_keys "${1:-}" velmaro velmaro-sim tmux
work=$E2E_WORK

# What velmaro-sim received from line AFTER on, each command or frame whole.
received() { tail -n +"$((${2:-0} + 1))" "$work/$1.trace" | awk '$2 == ">" { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }
_has_received() { received radio "$2" | grep -q -x -F -- "$1"; }

# band WHAT KEY SCREEN COMMAND...: the key, then each COMMAND on the radio's
# wire and SCREEN (the VFO A field) on the screen.
band() {
  local what=$1 key=$2 screen=$3 from
  shift 3
  from=$(e2e_trace_lines radio)
  e2e_send "$key"
  for command in "$@"; do
    e2e_wait_until 10 "$what: the radio did not receive '$command': $(received radio "$from" | sort -u | paste -sd '|')" \
      _has_received "$command" "$from"
  done
  e2e_wait_for "$screen" 10
  echo "ok: $what"
}

# --- 1. The Kenwood link.
e2e_sim radio 9
e2e_config
e2e_run --com1 "$E2E_SIM_PTY"
e2e_wait_for "VFO A:  14.195.00"
band "5: 20 m, where the radio stands" 5 "VFO A:  14.195.00" "FA00014195000;" "MD2;"
band "3: 40 m the first time, its calling frequency" 3 "VFO A:   7.090.00" "FA00007090000;" "MD1;"
e2e_wait_for "from:  LSB"
# The radio's own knob moves it on 40 m, in CW.
e2e_panel radio "FA00007025000;MD3;"
e2e_wait_for "VFO A:   7.025.00"
e2e_wait_for "from:  CW"
band "5: back to 20 m" 5 "VFO A:  14.195.00" "FA00014195000;" "MD2;"
band "3: 40 m where it was left" 3 "VFO A:   7.025.00" "FA00007025000;" "MD3;"
from=$(e2e_trace_lines radio)
e2e_send F2
sleep 1.5
! received radio "$from" | grep -q "^FA" || e2e_fail "F2 (2 m) tuned a TS-850S: $(received radio "$from" | paste -sd '|')"
echo "ok: F2: no 2 m on the TS-850S"
e2e_send 5
e2e_wait_for "VFO A:  14.195.00"
e2e_quit
grep -q "^40m,7025000,3"$'\r'"\$" "$work/VELMARO.BND" || e2e_fail "VELMARO.BND: $(cat -A "$work/VELMARO.BND")"
# A new run: 40 m still where it was left.
e2e_stop_program
e2e_run --com1 "$E2E_SIM_PTY"
e2e_wait_for "VFO A:  14.195.00"
band "3: 40 m after a restart" 3 "VFO A:   7.025.00" "FA00007025000;" "MD3;"
e2e_quit
e2e_stop_sims
echo "ok: the Kenwood link"

# --- 2. The Hamlib link.
if ! command -v rigctld >/dev/null; then
  echo "rigctld is not installed: the Hamlib link left out"
  exit 0
fi
rm -f "$work/VELMARO.BND" "$work/radio.trace"
e2e_sim radio 3073
e2e_config
e2e_run --rig=3073 --speed=19200 "$work/radio"
e2e_wait_for "IC-7300 @ COM1:" 20
e2e_wait_for "VFO A:  14.195.00" 10
civ() { echo "FE FE 94 E0 $* FD"; }
band "3: 40 m the first time" 3 "VFO A:   7.090.00" "$(civ 25 00 00 00 09 07 00)"
e2e_wait_for "from:  LSB"
e2e_panel radio "05 00 50 02 07 00; 06 03"
e2e_wait_for "VFO A:   7.025.00"
e2e_wait_for "from:  CW"
band "5: 20 m where it stood" 5 "VFO A:  14.195.00" "$(civ 25 00 00 50 19 14 00)"
e2e_wait_for "from:  USB"
band "3: 40 m where it was left" 3 "VFO A:   7.025.00" "$(civ 25 00 00 50 02 07 00)"
e2e_wait_for "from:  CW"
e2e_quit
grep -q "^40m,7025000,3" "$work/VELMARO.BND" || e2e_fail "VELMARO.BND: $(cat -A "$work/VELMARO.BND")"
echo "band keys end to end: ok"
