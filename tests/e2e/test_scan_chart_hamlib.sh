#!/usr/bin/env bash
# The scan page's band chart through the Hamlib link: velmaro-sim's IC-7300
# behind a rigctld child with Hamlib's own driver, its S-meter (15 02) read
# at each step. A signal set on the radio (control line SIGNAL) shows as the
# tallest bar in its frequency's column, is named the strongest, and T tunes
# there.
. "$(dirname "$0")/lib.sh"
e2e_init scan_chart_hamlib "${1:-}" velmaro velmaro-sim tmux rigctld

# The cells of the chart's column of a frequency from 14.000 to 14.100 MHz.
column() {
  local col=$((4 + ($1 - 14000000) * 73 / 100000)) row cells=""
  for row in 20 21 22 23; do cells+=$(e2e_cells "$row" "$col" 1); done
  echo "$cells"
}

e2e_sim radio 3073
# 200 of the IC-7300's 0-255 is well above S9.
e2e_panel radio "SIGNAL 14050000 200"
e2e_config "14.0,14.1,10,0.25,1"$'\r\n'
e2e_run --rig=3073 --speed=19200 "$E2E_WORK/radio"
e2e_wait_for "VFO A:  14.195.00" 20
e2e_send p
e2e_wait_for "<S>  SCAN Stop above: OFF"
e2e_send Space
e2e_wait_for "Strongest: 14.050.00" 60
_swept() { [ "$(column 14100000)" != "    " ]; }
e2e_wait_until 60 "the sweep did not reach 14.100 MHz" _swept
e2e_send x
e2e_wait_gone " SCANNING " 5
signal=$(column 14050000)
quiet=$(column 14030000)
[ "$(tr -cd '█' <<<"$signal" | wc -m)" -gt "$(tr -cd '█' <<<"$quiet" | wc -m)" ] ||
  e2e_fail "14.050 MHz ('$signal') stands no higher than 14.030 MHz ('$quiet')"
echo "ok: the signal at its frequency"
e2e_send t
e2e_wait_for "VFO A:  14.050.00" 10
echo "ok: T tunes to the strongest"
e2e_send Escape
e2e_quit
