#!/usr/bin/env bash
# The scan page's band chart against velmaro-sim's TS-850S (S-meter "SM"):
# a signal set on the radio (control line SIGNAL) shows as the tallest bar
# in the column of its frequency and is named the strongest; T tunes there;
# a stop level keeps the scan on it. The TS-940S (no S-meter) has no chart.
. "$(dirname "$0")/lib.sh"
e2e_init scan_chart "${1:-}" velmaro velmaro-sim tmux
work=$E2E_WORK

# The cells of the chart's column of a frequency from 14.000 to 14.100 MHz.
column() {
  local col=$((4 + ($1 - 14000000) * 73 / 100000)) row cells=""
  for row in 20 21 22 23; do cells+=$(e2e_cells "$row" "$col" 1); done
  echo "$cells"
}

e2e_sim radio 9
e2e_panel radio "SMETER 2"
e2e_panel radio "SIGNAL 14050000 22"
e2e_config "14.0,14.1,10,0.25,1"$'\r\n'
e2e_run --com1 "$E2E_SIM_PTY"
e2e_wait_for "VFO A:  14.195.00"
e2e_send p
e2e_wait_for "<S>  SCAN Stop above: OFF"
e2e_send Space
e2e_wait_for "Strongest: 14.050.00" 20
# A whole sweep (the upper limit's column read): the signal's column stands above the others.
e2e_wait_for "14.000.00 - 14.100.00"
_swept() { [ "$(column 14100000)" != "    " ]; }
e2e_wait_until 30 "the sweep did not reach 14.100 MHz" _swept
e2e_send x
e2e_wait_gone " SCANNING " 5
signal=$(column 14050000)
quiet=$(column 14030000)
case $signal in *█*) ;; *) e2e_fail "no bar at 14.050 MHz: '$signal'" ;; esac
[ "$(tr -cd '█' <<<"$signal" | wc -m)" -gt "$(tr -cd '█' <<<"$quiet" | wc -m)" ] ||
  e2e_fail "14.050 MHz ('$signal') stands no higher than 14.030 MHz ('$quiet')"
echo "ok: the signal at its frequency"
# T: to the strongest.
e2e_send t
e2e_wait_for "VFO A:  14.050.00" 10
echo "ok: T tunes to the strongest"
# A stop level: the scan stops on the signal and stays there.
e2e_send s
e2e_send_text "S9"
e2e_send Enter
e2e_wait_for "<S>  SCAN Stop above: S9"
e2e_send PPage
e2e_wait_for "VFO A:  14.050.01" 5
e2e_send Space
e2e_wait_gone " SCANNING " 30
e2e_wait_for "VFO A:  14.050.00" 5
echo "ok: the stop level keeps the scan on the signal"
e2e_send Escape
e2e_quit
e2e_stop_sims

# No S-meter, no chart: the page as it always was.
e2e_sim radio 1
e2e_run --com1 "$E2E_SIM_PTY"
e2e_wait_for "TS-940S @ COM1:"
e2e_send p
e2e_wait_for "<Esc>  EXIT SCAN CONTROL PAGE"
e2e_screen | grep -qF -e "Stop above" -e "STRONGEST" && e2e_fail "a chart on the TS-940S"
e2e_send Escape
e2e_quit
echo "scan chart end to end: ok"
