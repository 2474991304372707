#!/usr/bin/env bash
# The transmitter on a lost session: with the transmitter keyed (space bar,
# "TX;" on the trace, TRANSMITTING shown), every way a signal or a crash ends
# VELMARO sends "RX;" before it exits, and the exit status says which signal
# it was; the confirmed exit with Esc and "y" sends nothing, and a transmitter
# already back on receive gets no second "RX;".
set -u
source "$(dirname "$0")/lib.sh"

BIN=$(cd "${1:?usage: test_transmit_on_signals.sh BUILD_DIR}" && pwd)
[ -x "$BIN/velmaro" ] && [ -x "$BIN/velmaro-sim" ] || e2e_fail "no velmaro and velmaro-sim in $BIN"
WORK=$(mktemp -d /tmp/velmaro-transmit.XXXXXX)
trap 'e2e_cleanup; rm -rf "$WORK"' EXIT

CONFIG=$'.030,30.0,1,0.5,1\r\n'

# how to end | exit status | "RX;" after the signal | keys before it
CASES=(
  "signal INT|130|yes|space"
  "signal TERM|143|yes|space"
  "signal HUP|129|yes|space"
  "signal QUIT|131|yes|space"
  "key C-c|130|yes|space"
  "signal SEGV|139|yes|space"
  "signal ABRT|134|yes|space"
  "confirmed exit|0|no|space"
  "signal TERM|143|no|space space"
)

# The commands velmaro sent, one a line ("TX;").
sent() { sed -n 's/^[0-9.]* > //p' "$WORK/trace" 2>/dev/null; }

wait_sent() {
  local command=$1 count=$2 tries=60
  while [ "$(sent | grep -cxF -- "$command")" -lt "$count" ] && [ "$tries" -gt 0 ]; do
    sleep 0.05
    tries=$((tries - 1))
  done
  [ "$(sent | grep -cxF -- "$command")" -ge "$count" ] || e2e_fail "no $command on the trace: $(sent | tr '\n' ' ')"
}

for row in "${CASES[@]}"; do
  IFS='|' read -r how status rx keys <<<"$row"
  rm -f "$WORK/trace"
  printf '%s' "$CONFIG" >"$WORK/VELMARO.CNF"
  e2e_start_sim "$BIN/velmaro-sim" "$WORK" 1 --baud 4800
  # No core files from the crash cases.
  e2e_start 80 25 "$WORK" bash -c \
    'ulimit -c 0; "$0" --com1 "$1" COM1 2>err; echo "velmaro status $?"; sleep 60' \
    "$BIN/velmaro" "$E2E_SIM_PTY"
  e2e_wait_for "TS-940S @ COM1: " 15
  e2e_wait_for "VFO A:  14.195.00  Mhz."
  PID=$(pgrep -P "$(e2e_pane '#{pane_pid}')" -x velmaro | head -n 1)
  [ -n "$PID" ] || e2e_fail "no velmaro process ($how)"

  presses=0
  for key in $keys; do
    e2e_send "$key"
    presses=$((presses + 1))
    if [ $((presses % 2)) = 1 ]; then
      e2e_wait_for "TRANSMITTING"
      wait_sent "TX;" 1
    else
      e2e_wait_gone "TRANSMITTING"
      wait_sent "RX;" 1
    fi
  done
  before=$(sent | grep -cxF "RX;")

  case $how in
    signal*) kill -s "${how#signal }" "$PID" ;;
    key*) e2e_send "${how#key }" ;;
    "confirmed exit")
      e2e_send Escape
      e2e_wait_for "ARE YOU SURE (Y/N)?"
      e2e_send y
      ;;
  esac
  e2e_wait_for "velmaro status $status" 5
  [ "$(e2e_pane '#{alternate_on}')" = 0 ] || e2e_fail "the alternate screen is still on ($how)"

  if [ "$rx" = yes ]; then
    wait_sent "RX;" $((before + 1))
    [ "$(sent | tail -n 1)" = "RX;" ] || e2e_fail "RX; is not the last command ($how): $(sent | tr '\n' ' ')"
  else
    # Whatever was to come has come by now.
    sleep 0.5
    after=$(sent | grep -cxF "RX;")
    [ "$after" = "$before" ] || e2e_fail "$how sent RX; again: $(sent | tr '\n' ' ')"
  fi
  e2e_cleanup
done

echo "transmit on signals: ok"
