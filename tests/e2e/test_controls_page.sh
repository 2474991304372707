#!/usr/bin/env bash
# The radio's controls page on velmaro-sim's IC-7300 through Hamlib's own
# driver (rigctld -m 3073): each control changed with the keys reaches the
# radio (its CI-V frame on velmaro-sim's trace) and the page shows the value
# read back; controls the radio refuses are left out; the key help names
# <C> there and not on a Kenwood of the nine, whose c is refused.
. "$(dirname "$0")/lib.sh"
e2e_init controls_page "${1:-}" velmaro velmaro-sim tmux rigctld
work=$E2E_WORK

# What velmaro-sim received from line AFTER on, each frame whole (in hex).
received() { tail -n +"$((${2:-0} + 1))" "$work/$1.trace" | awk '$2 == ">" { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }
_has_frame() { received radio "$2" | grep -q -E -x -- "FE FE 94 E0 $1 FD"; }
# The page's cell of the control at INDEX (eight a column): its value.
value_of() {
  local index=$1 row col
  row=$((15 + index % 8))
  col=$((index < 8 ? 17 : 54))
  e2e_cells "$row" "$col" 12
}
_value_is() { [ "$(value_of "$1" | sed 's/ *$//')" = "$2" ]; }

# control WHAT INDEX FRAME VALUE -- KEYS: from the top of the page to the
# control, the keys; the radio receives FRAME (an extended regular
# expression of its bytes) and the page shows VALUE.
control() {
  local what=$1 index=$2 frame=$3 value=$4 from i
  shift 5
  from=$(e2e_trace_lines radio)
  for ((i = 0; i < index; i++)); do e2e_send Down; done
  e2e_send "$@"
  e2e_wait_until 10 "$what: the radio did not receive $frame: $(received radio "$from" | sort -u | paste -sd '|')" \
    _has_frame "$frame" "$from"
  e2e_wait_until 10 "$what: the page shows '$(value_of "$index")', not '$value'" _value_is "$index" "$value"
  # Back to the top: Up as often.
  for ((i = 0; i < index; i++)); do e2e_send Up; done
  echo "ok: $what"
}

e2e_sim radio 3073
e2e_config
e2e_run --rig=3073 --speed=19200 "$work/radio"
e2e_wait_for "IC-7300 @ COM1:" 20
e2e_wait_for "VFO A:  14.195.00" 10
e2e_wait_for "<C>  Radio CONTROLS Page" 10
e2e_send c
e2e_wait_for "IC-7300 RADIO CONTROLS" 10
e2e_wait_for "EXIT CONTROLS" 20
for label in "RF power" "AF gain" "RF gain" "Squelch" "Filter" "AGC" "Preamp" "Attenuator" "NB" "NR" \
  "Compressor" "VOX" "Key speed" "Tuner" "Power"; do
  e2e_screen | grep -qF " $label " || e2e_fail "no $label on the page"
done
_value_is 0 "100 %" || e2e_fail "RF power shows '$(value_of 0)'"
_value_is 5 "MEDIUM" || e2e_fail "AGC shows '$(value_of 5)'"

control "RF power down" 0 "14 0A 02 4[12]" "95 %" -- Left
control "AF gain up" 1 "14 01 01 40" "55 %" -- Right
control "RF gain down" 2 "14 02 02 4[12]" "95 %" -- -
control "squelch up" 3 "14 03 00 1[23]" "5 %" -- +
control "filter wider" 4 "1A 03 .." "3100 Hz" -- Right
control "AGC to the next" 5 "16 12 03" "SLOW" -- Space
control "preamp 1" 6 "16 02 01" "1 dB" -- Right
control "attenuator on" 7 "11 20" "20 dB" -- Space
control "NB on" 8 "16 22 01" "ON  50 %" -- Space
control "NR on" 9 "16 40 01" "ON  50 %" -- Space
control "compressor on" 10 "16 44 01" "ON  50 %" -- Space
control "VOX on" 11 "16 46 01" "ON  50 %" -- Space
control "key speed up" 12 "14 0C .. .." "28 WPM" -- Right
control "tuner on" 13 "1C 01 01" "ON" -- Space
e2e_send Escape
e2e_wait_gone "RADIO CONTROLS" 5
e2e_wait_for "<C>  Radio CONTROLS Page" 5

# Controls the radio refuses are left out: RF power and the tuner.
e2e_panel radio "REFUSE 140A,1C01"
e2e_send c
e2e_wait_for "EXIT CONTROLS" 20
! e2e_screen | grep -qF -e " RF power " -e " Tuner " || e2e_fail "a control the radio refuses is shown"
e2e_screen | grep -qF " AF gain " || e2e_fail "AF gain is gone too"
e2e_send Escape
e2e_wait_gone "RADIO CONTROLS" 5
e2e_quit
echo "ok: the IC-7300's controls"

# The Kenwood link on a TS-940S: no controls, no <C>, c refused (nothing sent).
e2e_stop_sims
rm -f "$work/radio.trace" "$work/VELMARO.RIG"
e2e_sim radio 1
e2e_run --com1 "$E2E_SIM_PTY"
e2e_wait_for "TS-940S @ COM1:" 10
e2e_screen | grep -qF "<C>" && e2e_fail "the key help names <C> on a TS-940S"
e2e_send c
sleep 1
e2e_screen | grep -qF "RADIO CONTROLS" && e2e_fail "c opened the page on a TS-940S"
e2e_quit
echo "controls page end to end: ok"
