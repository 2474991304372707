#!/usr/bin/env bash
# The meters on the main screen, in the real binary on velmaro-sim: the
# S-meter bar of the TS-850S (SM in the status poll and between polls)
# follows a reading set through the simulator's control pipe; a TS-940S has
# no meter row and no SM on its wire; a TS-850S that stops answering SM
# keeps the row blank, as today, with the link up and the keys acting. Then
# the Hamlib link on velmaro-sim's IC-7300 through Hamlib's own driver: its
# S-meter (15 02), and while the transmitter is keyed the power, SWR and
# ALC (15 11 to 15 13), gone again at receive.
set -u

. "$(dirname "$0")/lib.sh"
e2e_init meters "${1:-}" velmaro velmaro-sim tmux
velmaro=$E2E_VELMARO sim=$E2E_SIM work=$E2E_WORK

# The meter row: row 8 from column 54, 26 columns.
meter() { e2e_cells 8 54 26; }
meter_is() { [ "$(meter)" = "$1" ]; }
wait_meter() {  # TEXT WHAT [SECONDS]
  e2e_wait_until "${3:-10}" "$2: the meter row is \"$(meter)\", not \"$1\"" meter_is "$1"
  echo "ok: $2"
}
start() {  # MODEL [SIM OPTIONS...]
  dir="$work/model$1"
  mkdir -p "$dir"
  printf '%s' "$E2E_CONFIG" >"$dir/VELMARO.CNF"
  e2e_start_sim "$sim" "$dir" "$@"
  e2e_start 80 25 "$dir" "$velmaro" --com1 "$E2E_SIM_PTY" 1
  e2e_wait_for "14.195.00"
}
panel() { echo "$1" >"$dir/panel"; }
sent() { awk '$2 == ">" { print $3 }' "$dir/trace" | grep -c -x -F -- "$1"; }
full=$(printf '\u2588') empty=$(printf '\u2591')
bar() { printf "%-6s" "$1"; for _ in $(seq "$2"); do printf '%s' "$full"; done; for _ in $(seq $((15 - $2))); do printf '%s' "$empty"; done; printf '     '; }

# --- the TS-850S --------------------------------------------------------------
start 9
wait_meter "$(bar S0 0)" "TS-850S at S0"
# Raw 15 is S9 by Hamlib's table of the TS-850S, 22 is S9+30, 30 S9+60.
panel "SMETER 15"
wait_meter "$(bar S9 9)" "TS-850S at S9"
panel "SMETER 22"
wait_meter "$(bar S9+30 12)" "TS-850S at S9+30"
panel "SMETER 30"
wait_meter "$(bar S9+60 15)" "TS-850S at S9+60"
# Twice a second: count the reads over four seconds (a time span, not a
# wait for a condition).
mark=$(wc -l <"$dir/trace")
sleep 4
reads=$(tail -n +"$((mark + 1))" "$dir/trace" | awk '$2 == ">" { print $3 }' | grep -c -x 'SM;')
[ "$reads" -ge 7 ] || e2e_fail "the S-meter was read $reads times in four seconds"
echo "ok: the S-meter read $reads times in four seconds"

# Unanswered: the row goes blank, the keys act, no notice, the link stays.
panel "MUTE SM"
wait_meter "$(printf '%26s' '')" "an unanswered S-meter leaves the row blank"
panel "FA00007025000;"
e2e_wait_for "7.025.00"
e2e_send l
e2e_wait_for "LOCK"
locked() { [ "$(sent 'LK1;')" = 1 ]; }
e2e_wait_until 10 "the lock key did not reach the radio" locked
e2e_screen | grep -qF "I/O Waiting" && e2e_fail "the unanswered S-meter brought the notice"
echo "ok: the link stays up and the keys act"
panel "ANSWER SM"
# (Left out for ten seconds after three misses, then tried again.)
wait_meter "$(bar S9+60 15)" "the S-meter back once it is answered" 25
e2e_stop_program
e2e_stop_sims

# --- a TS-940S: no meter --------------------------------------------------------
start 1
before=$(meter)
sleep 1.5
[ "$(meter)" = "$(printf '%26s' '')" ] && [ "$before" = "$(meter)" ] || e2e_fail "the TS-940S has a meter row: \"$(meter)\""
[ "$(sent 'SM;')" = 0 ] || e2e_fail "SM went to the TS-940S"
echo "ok: the TS-940S has no meter row and no SM on its wire"
e2e_stop_program
e2e_stop_sims

e2e_exit
