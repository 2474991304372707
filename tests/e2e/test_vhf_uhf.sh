#!/usr/bin/env bash
# The VHF/UHF radios against velmaro-sim: the TS-790A's 1.2 GHz band is typed,
# shown, tuned and stepped with its four megahertz digits; 1 MHz steps and
# "=" keep the 10 Hz digit of a 430 MHz frequency; a change of the VFO not in
# use on the radio's front panel shows at the next poll.
. "$(dirname "$0")/lib.sh"
e2e_init vhf_uhf "${1:-}" velmaro velmaro-sim tmux

e2e_sim com1 7
com1_pty=$E2E_SIM_PTY
e2e_sim com2 2
com2_pty=$E2E_SIM_PTY

wait_sent() { e2e_wait_received com1 "$1" "${2:-1}"; }

# Types a frequency into the field of VFO A over what it shows.
enter_vfo_a() {
  e2e_send a
  e2e_wait_for "VFO A:"
  sleep 0.2
  for _ in $(seq 11); do e2e_send DC; done
  e2e_send_text "$1"
  e2e_send Enter
}

e2e_config
e2e_run --com1 "$com1_pty" --com2 "$com2_pty"
e2e_wait_for "TS-790A @ COM1:"

enter_vfo_a "1296.1"
wait_sent "FA01296100000;"
e2e_wait_for "VFO A: 1296.100.00 Mhz." 3

e2e_send PPage
wait_sent "FA01296100010;"
e2e_wait_for "VFO A: 1296.100.01 Mhz." 3
e2e_send d
wait_sent "FA01295100010;"
e2e_wait_for "VFO A: 1295.100.01 Mhz." 3

# A shorter frequency after it leaves nothing of it in the field.
enter_vfo_a "430.10005"
wait_sent "FA00430100050;"
e2e_wait_for "VFO A:  430.100.05 Mhz." 3
e2e_send d
wait_sent "FA00429100050;"
e2e_send u
wait_sent "FA00430100050;"
e2e_wait_for "VFO A:  430.100.05 Mhz." 3
e2e_send =
wait_sent "FB00430100050;"

# VFO B changed on the radio while VFO A is in use: the status does not
# change, the field does.
e2e_panel com1 "FB00145000000;"
e2e_wait_for "VFO B:  145.000.00 Mhz." 3

e2e_quit
