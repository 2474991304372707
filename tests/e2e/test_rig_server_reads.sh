#!/usr/bin/env bash
# The rig server's reads of what the radio alone knows, in the real binary
# on velmaro-sim: the S-meter ("l STRENGTH", "l RAWSTR" through SM, in
# Hamlib's dB above S9) and the filter's passband ("m" through FL) on the
# TS-850S, TS-950S and TS-790A; and a status reply cut before a field: a
# read of that field fails as rigctld's does (a protocol error, RPRT -8),
# never with a made-up value, and the screen keeps the last good one. And a
# raw "TX;" counts as the client's PTT.
set -u

. "$(dirname "$0")/lib.sh"
e2e_init server-reads "${1:-}" velmaro velmaro-sim tmux python3
velmaro=$E2E_VELMARO sim=$E2E_SIM work=$E2E_WORK
client="$(dirname "$0")/rig_client.py"

ask() { python3 "$client" ask "$port" "$@"; }
expect() { e2e_expect_equal "$@"; }
# VELMARO with the server on a radio of the model, in its own directory.
start() { e2e_start_rig_server "$1"; }
panel() { echo "$1" >"$dir/panel"; }
sent() { awk '$2 == ">" { print $3 }' "$dir/trace" | grep -c -x -F -- "$1"; }

# --- the S-meter and the filter ----------------------------------------------
for model in 9 8 7; do
  start "$model"
  # Raw 15 is S9: 0 dB on the TS-850S and TS-950S (Hamlib's table), and
  # 15 x 4 - 54 = 6 on the TS-790A (Hamlib's rule where it has no table).
  panel "SMETER 15"
  strength=$([ "$model" = 7 ] && echo 6 || echo 0)
  e2e_expect_soon "model $model: l STRENGTH at S9" "$strength\\n" ask 'l STRENGTH'
  expect "model $model: l RAWSTR" "$(ask 'l RAWSTR')" "15\\n"
  panel "SMETER 30"
  # Full scale: 66 dB over S9 by the table, 30 x 4 - 54 = 66 as well.
  e2e_expect_soon "model $model: l STRENGTH full scale" "66\\n" ask 'l STRENGTH'
  [ "$(sent 'SM;')" -ge 3 ] || e2e_fail "model $model: the S-meter was not read with SM"
  if [ "$model" != 7 ]; then
    # velmaro-sim's filter is FL007007, 2.7 kHz; a mode with "0" sets the
    # filter of the normal passband, a mode with 500 Hz the 500 Hz filter.
    expect "model $model: m reads the filter" "$(ask m)" "USB\\n2700\\n"
    expect "model $model: M CW 500" "$(ask 'M CW 500' m)" "RPRT 0\\n"$'\n'"CW\\n500\\n"
    [ "$(sent 'FL009009;')" = 1 ] || e2e_fail "model $model: the 500 Hz filter was not set"
    expect "model $model: x" "$(ask x)" "CW\\n500\\n"
    expect "model $model: get_vfo_info" "$(ask '\get_vfo_info VFOA')" "14195000\\nCW\\n500\\n0\\n0\\n"
  fi
  e2e_stop_program
  e2e_stop_sims
done

# --- a raw command -------------------------------------------------------------
# A raw "TX;" keys the transmitter as "T 1" does: the client leaving takes it back.
start 1
e2e_wait_for "14.195.00"
expect "send_raw FA" "$(ask '\send_raw ; FA;')" "FA00014195000;\\n"
expect "send_raw TX" "$(ask '\send_raw ; TX;')" "\\n"
for _ in $(seq 100); do
  [ "$(sent 'RX;')" -ge 1 ] && break
  sleep 0.05
done
[ "$(sent 'TX;')" = 1 ] && [ "$(sent 'RX;')" -ge 1 ] || e2e_fail "the raw TX of a client that left was not taken back"
echo "ok: the raw TX of a client that left is taken back"
# Raw reads the radio refuses are answered with its "?;" and do not make a
# sound line look failing.
refused=$(ask "$(printf '\\send_raw ; XX; %.0s' 1 2 3 4 5 6 7 8)")
expect "eight refused raw reads" "$refused" "$(printf '?;\\n%.0s' 1 2 3 4 5 6 7 8)"
# (Each refusal counts as a failed exchange; six in a row would bring the
# notice, and a key then would drop the link: a status read, answered,
# follows each one.)
unchecked=$(awk '$2 == ">" && $3 == "XX;" { if (open) n++; open = 1 } $2 == ">" && $3 == "IF;" { open = 0 }
                 END { print n + 0 }' "$dir/trace")
[ "$(sent 'XX;')" = 8 ] && [ "$unchecked" = 0 ] || e2e_fail "refused raw reads follow each other unchecked ($unchecked)"
! e2e_screen | grep -qF "I/O Waiting!" || e2e_fail "refused raw reads brought the link-failure notice"
echo "ok: refused raw reads leave the link sound"

# --- a cut status --------------------------------------------------------------
expect "f with the whole status" "$(ask f)" "14195000\\n"
for length in 5 8 13; do
  panel "STATUS LENGTH $length"
  # "IF" and fewer than the eleven digits of the frequency: it is unknown
  # from the next poll on (a second and more; the shorter status before
  # answers the same, so the wait is for the poll, at the least).
  sleep 1.3
  e2e_expect_soon "f, status of $length bytes" "RPRT -8\\n" ask f
  expect "get_vfo_info, status of $length bytes" "$(ask '\get_vfo_info VFOA')" "RPRT -8\\n"
  expect "+get_vfo_info, status of $length bytes" "$(ask '+\get_vfo_info VFOA')" "get_vfo_info: VFOA\\nRPRT -8\\n"
  # The screen keeps the last good frequency, no ";" in it.
  e2e_screen | grep -qF "14.195.00" || e2e_fail "the screen lost the frequency with a status of $length bytes"
  ! e2e_screen | grep -qF ";" || e2e_fail "the screen shows a ';' with a status of $length bytes"
done
# A status that holds the frequency but stops before the mode.
panel "STATUS LENGTH 20"
e2e_expect_soon "f, status of 20 bytes" "14195000\\n" ask f
expect "m, status of 20 bytes" "$(ask m)" "RPRT -8\\n"
expect "t, status of 20 bytes" "$(ask t)" "RPRT -8\\n"
panel "STATUS NORMAL"
e2e_expect_soon "m with the whole status again" "USB\\n2400\\n" ask m
e2e_stop_program
echo "PASS"
