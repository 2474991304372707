#!/usr/bin/env bash
# Data modes on the Hamlib link, on velmaro-sim's IC-7300 behind Hamlib's
# own driver: a data mode set on the radio's front panel is shown by its
# Hamlib name; the mode list offers each of the radio's data modes apart
# (Hamlib 4.5.4 calls PKTFM "FM-D" and PKTAM "AM-D": choosing AM-D sets AM
# with data on, not FM); a memory saved in AM-D keeps the letter E and
# recalled sets AM-D again.
. "$(dirname "$0")/lib.sh"
e2e_init hamlib_modes "${1:-}" velmaro velmaro-sim tmux rigctld

received() { tail -n +"$((${2:-0} + 1))" "$E2E_WORK/$1.trace" | awk '$2 == ">" { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }
# A mode set on the VFO in use: 26 00, the mode, data on (01) or off (00).
_mode_set() { received radio "$2" | grep -q -E "^FE FE 94 E0 26 00 $1 "; }
wait_mode_set() { e2e_wait_until 10 "the radio did not receive a mode set 26 00 $1" _mode_set "$1" "$2"; }

e2e_sim radio 3073
e2e_config
e2e_run --rig=3073 --speed=19200 "$E2E_WORK/radio"
e2e_wait_for "IC-7300 @ COM1:" 20
e2e_wait_for "VFO A:  14.195.00" 10

# USB with data on, from the front panel: PKTUSB on the screen.
e2e_panel radio "26 00 01 01 01"
e2e_wait_for "from:  PKTUSB" 10
echo "ok: a data mode shown"

# The list from PKTUSB: FM-D, then AM-D below it.
e2e_send m
e2e_wait_for " AM-D " 5
e2e_wait_for " FM-D " 5
from=$(e2e_trace_lines radio)
e2e_send Down Down Enter
wait_mode_set "02 01" "$from"
e2e_wait_for "from:  AM-D " 10
received radio "$from" | grep -q -E "^FE FE 94 E0 26 00 05 " && e2e_fail "choosing AM-D set FM"
echo "ok: AM-D chosen from the list, AM with data set"

# Saved to the memory the page stands on: its mode letter is E (AM-D, data
# on AM), the byte before the comment.
e2e_send o
e2e_wait_for "IC-7300 LOCAL MEMORY CONTROL" 5
e2e_send F1
e2e_send_text "DATA"
e2e_send Enter
e2e_wait_for "DATA" 5
e2e_send Escape
e2e_wait_gone "LOCAL MEMORY CONTROL" 5
record=$(tr '\0' ' ' <"$E2E_WORK/VELMARO.MEM" | grep -o '[0-9]\{12\}.DATA')
[ "${record:12:1}" = E ] || e2e_fail "the memory keeps the mode as '${record:12:1}', expected E: '$record'"

# The radio on plain USB, then the memory recalled: AM-D again.
e2e_panel radio "26 00 01 00 01"
e2e_wait_for "from:  USB " 10
e2e_send o
e2e_wait_for "DATA" 5
from=$(e2e_trace_lines radio)
e2e_send Enter
wait_mode_set "02 01" "$from"
e2e_send Escape
e2e_wait_gone "LOCAL MEMORY CONTROL" 5
e2e_wait_for "from:  AM-D " 10
echo "ok: AM-D kept in memory as E and recalled"

e2e_quit
e2e_expect_restored
echo PASS
