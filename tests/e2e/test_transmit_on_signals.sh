#!/usr/bin/env bash
# The transmitter on a lost session: with the transmitter keyed (space bar,
# "TX;" on the trace, TRANSMITTING shown), every way a signal or a crash ends
# VELMARO sends "RX;" before it exits, and the exit status says which signal
# it was; the confirmed exit with Esc and "y" puts the transmitter that the
# space bar keyed back on receive too, and a transmitter already back on
# receive gets no second "RX;". VELMARO's own wire trace
# (--trace) records the "RX;" as the radio's does. The same through the
# Hamlib link (--rig=2009, Hamlib's TS-850 driver in a rigctld child, against
# velmaro-sim's TS-850S): the program's "T 0" (on its trace) reaches the
# radio as "RX;", so rigctld was ended only after it had passed it on.
. "$(dirname "$0")/lib.sh"
e2e_init transmit_on_signals "${1:-}" velmaro velmaro-sim tmux
# No core files from the crash cases; in the sanitizer build the program's
# own crash handler, not the sanitizer's report, takes a SIGSEGV, as in a
# release build.
ulimit -c 0
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0"

# how it ends | exit status | "RX;" after it | keys before it
CASES=(
  "signal INT|130|yes|Space"
  "signal TERM|143|yes|Space"
  "signal HUP|129|yes|Space"
  "signal QUIT|131|yes|Space"
  "key C-c|130|yes|Space"
  "signal SEGV|139|yes|Space"
  "signal ABRT|134|yes|Space"
  "confirmed exit|0|yes|Space"
  "confirmed exit|0|no|Space Space"
  "signal TERM|143|no|Space Space"
)

rx_count() { e2e_received com1 | grep -c -x 'RX;'; }
# What VELMARO's own trace (--trace) says it sent.
TRACE=$E2E_WORK/wire.trace
traced_sent() { awk '$2 == ">" { print $3 }' "$TRACE"; }
# The receive command each link sends when the program ends: the radio's on
# the Kenwood link, rigctld's plain one on the Hamlib link (its settings go
# in the extended form, "+T currVFO 0", as the confirmed exit's does).
declare -A RECEIVE=([kenwood]='RX;' [hamlib]='[+]?T currVFO 0[\\]x0A')
traced_receives() { awk '$2 == ">" { $1 = ""; $2 = ""; print substr($0, 3) }' "$TRACE" | grep -c -x -E -- "${RECEIVE[$link]}"; }

_probed() { grep -q -F "< get_func: currVFO LOCK" "$TRACE"; }
# A poll has read the transmitter on since every "T 1" sent: the driver's
# keying is over, so that the signal's receive command does not meet it (the
# key's "T 1" may wait behind the poll's reads, the S-meter among them, and
# a "T 0" that comes while Hamlib's TS-850 driver still keys is dropped).
_keyed() { [ "$(grep -c -F "< PTT: 1" "$TRACE")" -ge "$1" ]; }

LINKS=(kenwood)
if command -v rigctld >/dev/null; then
  LINKS+=(hamlib)
elif [ -n "${VELMARO_CI:-}" ]; then
  e2e_fail "rigctld is not installed (package libhamlib-utils)"
else
  echo "NOTE: rigctld is not installed (package libhamlib-utils): the Hamlib link is not tried" >&2
fi

for link in "${LINKS[@]}"; do
for row in "${CASES[@]}"; do
  IFS='|' read -r how status rx keys <<<"$row"
  e2e_config
  if [ "$link" = kenwood ]; then
    e2e_sim com1 1
    e2e_run --trace "$TRACE" --com1 "$E2E_SIM_PTY" COM1
    e2e_wait_for "TS-940S @ COM1: " 15
  else
    e2e_sim com1 9
    e2e_run --trace "$TRACE" --rig=2009 "$E2E_SIM_PTY"
    e2e_wait_for "TS-850 @ COM1: " 15
  fi
  e2e_wait_for "VFO A:  14.195.00  Mhz."
  # On the Hamlib link the reads probed after the main screen stood (the
  # lock last) have come in, so that the key's "T 1" is the only request on
  # the way: Hamlib's TS-850 driver drops a "T 0" that reaches it while it
  # checks its "T 1", which the signal's receive command must not meet.
  [ "$link" = kenwood ] || e2e_wait_until 10 "the probes of the Hamlib link did not end" _probed
  e2e_pid

  presses=0
  for key in $keys; do
    e2e_send "$key"
    presses=$((presses + 1))
    if [ $((presses % 2)) = 1 ]; then
      e2e_wait_for "TRANSMITTING"
      e2e_wait_received com1 "TX;"
      [ "$link" = kenwood ] || e2e_wait_until 10 "rigctld did not carry out T 1" _keyed $(((presses + 1) / 2))
    else
      e2e_wait_gone "TRANSMITTING"
      e2e_wait_received com1 "RX;"
    fi
  done
  before=$(rx_count)
  traced_before=$(traced_receives)

  case $how in
    signal*) kill -s "${how#signal }" "$E2E_PID" ;;
    key*) e2e_send "${how#key }" ;;
    "confirmed exit")
      e2e_send Escape
      e2e_wait_for "ARE YOU SURE (Y/N)?"
      e2e_send y
      ;;
  esac
  e2e_expect_status "$status" 5
  e2e_expect_restored

  if [ "$rx" = yes ]; then
    e2e_wait_received com1 "RX;" $((before + 1))
    # (The confirmed exit reads the transmitter back after it.)
    [ "$(e2e_received com1 | grep -v -x 'IF;' | tail -n 1)" = "RX;" ] || e2e_fail "RX; is not the last command ($link, $how): $(e2e_received com1 | tr '\n' ' ')"
    # The program's own trace has it too, from the waiter or the handler.
    [ "$(traced_receives)" = $((traced_before + 1)) ] ||
      e2e_fail "the trace does not show the receive command sent ($link, $how): $(tail -n 3 "$TRACE" | tr '\n' ' ')"
    if [ "$link" = kenwood ]; then
      [ "$(traced_sent | grep -v -x 'IF;' | tail -n 1)" = "RX;" ] || e2e_fail "the trace does not end with the RX; sent ($how): $(tail -n 3 "$TRACE" | tr '\n' ' ')"
    fi
  else
    # Whatever was to come has come by now.
    sleep 0.5
    [ "$(rx_count)" = "$before" ] || e2e_fail "$how sent RX; again ($link): $(e2e_received com1 | tr '\n' ' ')"
    [ "$(traced_receives)" = "$traced_before" ] || e2e_fail "$how: the trace shows a receive command not sent ($link)"
  fi
  e2e_stop_program
  e2e_stop_sims
done
done

echo "transmit on signals: ok"
