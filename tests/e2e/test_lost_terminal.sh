#!/usr/bin/env bash
# A terminal that goes away without its hang-up signal reaching VELMARO (run
# in a session of its own, as under su): the closed terminal only reads as
# ended and reports a hang-up. On every page that waits for keys VELMARO then
# ends as on SIGHUP: a keyed transmitter gets "RX;" first, VELMARO.CNF is
# neither written nor changed, the exit status is 129, and the CPU time used
# stays small (no loop on the dead terminal).
. "$(dirname "$0")/lib.sh"
e2e_init lost_terminal "${1:-}" velmaro velmaro-sim tmux python3

WRAPPER=$(cd "$(dirname "$0")" && pwd)/no_hangup.py
RESULT=$E2E_WORK/result
# Start-up and a few seconds on the pages take a few hundredths of a second;
# a loop on the dead terminal takes all the CPU until it is killed.
MOST_CPU=0.5

# page | keys from the main screen | text that shows the page | keyed
CASES=(
  "main screen, keyed||TRANSMITTING|yes"
  "about page|||no"
  "memory page, keyed|o|LOCAL MEMORY CONTROL|yes"
  "scan page, keyed|p|PROGRAM SCAN CONTROL|yes"
  "mode list, keyed|m|MODE Change from:|yes"
  "exit question, keyed|Escape|ARE YOU SURE (Y/N)?|yes"
)

result_field() { awk -v field="$1" '{ print $field }' "$RESULT"; }
_has_result() { [ -s "$RESULT" ]; }
_has_pid() { [ -s "$RESULT.pid" ]; }

for row in "${CASES[@]}"; do
  IFS='|' read -r page keys shows keyed <<<"$row"
  rm -f "$RESULT" "$RESULT.pid" "$E2E_WORK/VELMARO.CNF"
  # Without VELMARO.CNF the about page comes first and waits for its key.
  [ "$page" = "about page" ] || e2e_config
  e2e_sim com1 1
  e2e_start 80 25 "$E2E_WORK" python3 "$WRAPPER" "$RESULT" "$E2E_VELMARO" --com1 "$E2E_SIM_PTY" COM1
  e2e_wait_until 5 "no program started ($page)" _has_pid
  pid=$(cat "$RESULT.pid")
  if [ "$page" = "about page" ]; then
    e2e_wait_for "Version"
  else
    e2e_wait_for "VFO A:  14.195.00  Mhz." 15
    e2e_send Space
    e2e_wait_for "TRANSMITTING"
    e2e_wait_received com1 "TX;"
    for key in $keys; do e2e_send "$key"; done
    [ -z "$shows" ] || e2e_wait_for "$shows"
  fi
  config_before=$(od -c "$E2E_WORK/VELMARO.CNF" 2>&1)

  # The terminal goes: its tmux server ends, the pane's pty closes.
  e2e_stop_program
  for _ in $(seq 200); do
    _has_result && break
    sleep 0.05
  done
  if ! _has_result; then
    ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null)
    kill "$pid" 2>/dev/null
    e2e_fail "$page: velmaro still runs 10 s after its terminal closed (${ticks:-?} clock ticks of CPU)"
  fi
  [ "$(result_field 1)" = 129 ] || e2e_fail "$page: exit status $(result_field 1), expected 129"
  awk -v most="$MOST_CPU" '{ exit !($2 <= most) }' "$RESULT" ||
    e2e_fail "$page: velmaro used $(result_field 2) s of CPU"
  [ "$(od -c "$E2E_WORK/VELMARO.CNF" 2>&1)" = "$config_before" ] ||
    e2e_fail "$page: VELMARO.CNF changed: $(cat -A "$E2E_WORK/VELMARO.CNF" 2>&1)"
  if [ "$keyed" = yes ]; then
    [ "$(e2e_received com1 | tail -n 1)" = "RX;" ] ||
      e2e_fail "$page: RX; is not the last command: $(e2e_received com1 | tail -n 5 | tr '\n' ' ')"
  else
    [ "$(e2e_received com1 | grep -c -x 'RX;')" = 0 ] || e2e_fail "$page: RX; sent unkeyed"
  fi
  echo "$page: status 129, $(result_field 2) s of CPU"
  e2e_stop_sims
done

echo "lost terminal: ok"
