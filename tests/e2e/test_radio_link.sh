#!/usr/bin/env bash
# The radio link with the real binaries: velmaro on the pty of velmaro-sim
# identifies every model and shows its name; a radio that does not answer
# brings up "I/O Waiting!" and, after a key, the link-failure dialog; a pulled
# link (velmaro-sim killed) ends in the dialog and "y" reconnects; with the
# devices named a key during the notice brings the dialog, not the other
# port; key i with COM2's device missing says why and stays on COM1; a port
# that cannot be opened ends the program with a message naming port and
# device.
source "$(dirname "$0")/lib.sh"
e2e_init radio-link "${1:-}" velmaro velmaro-sim tmux
WORK=$E2E_WORK

e2e_config

# start_sim LINK MODEL [OPTION...]: a simulated radio behind $WORK/LINK.
start_sim() {
  e2e_sim "$@"
  LAST_SIM=$E2E_SIM_PID
}

# run_velmaro ARG...: velmaro in the work directory; its error output goes to
# $WORK/err and its exit status is shown when it ends.
run_velmaro() { e2e_run "$@"; }

expect_exit() {
  e2e_wait_for "velmaro status $1"
}

quit_velmaro() {
  e2e_quit
  expect_exit 0
}

# Every model by its name; the VHF/UHF radios show their frequency whole.
names=("" "TS-940S" "TS-811" "TS-711" "TS-440S" "R5000" "TS-140S" "TS-790A" "TS-950S" "TS-850S")
for model in 1 2 3 4 5 6 7 8 9 13; do
  name=${names[$model]:-"Knwd <$model>"}
  start_sim "radio$model" "$model"
  run_velmaro --com1 "$WORK/radio$model" COM1
  e2e_wait_for "$name @ COM1: "
  case $model in
    2) e2e_wait_for "VFO A:  430.100.00 Mhz." ;;
    3 | 7) e2e_wait_for "VFO A:  144.200.00 Mhz." ;;
    *) e2e_wait_for "VFO A:  14.195.00  Mhz." ;;
  esac
  quit_velmaro
  e2e_cleanup
done

# A radio that does not answer, the port given on the command line: the
# notice, then a key drops the link and the dialog asks; "n" ends the program
# with status 1 and writes nothing.
e2e_config
start_sim mute 1 --fault silent
run_velmaro --com1 "$WORK/mute" COM1
e2e_wait_for "I/O Waiting!"
e2e_send x
e2e_wait_for "Timeout error... no response from IF232C Interface!"
[ "$(e2e_row 15)" = "              Timeout error... no response from IF232C Interface!" ] ||
  e2e_fail "row 15 is \"$(e2e_row 15)\""
[ "$(e2e_row 18)" = "              Do you want to try again (Y/N)?" ] || e2e_fail "row 18 is \"$(e2e_row 18)\""
[ "$(e2e_pane '#{cursor_y},#{cursor_x},#{cursor_flag}')" = "17,46,1" ] ||
  e2e_fail "the cursor is at $(e2e_pane '#{cursor_y},#{cursor_x},#{cursor_flag}')"
e2e_send n
expect_exit 1
e2e_expect_config
e2e_cleanup

# The link pulled while running: the dialog; a radio back on the same device
# and "y": the main screen again with that radio.
start_sim pulled 1
PULLED=$LAST_SIM
run_velmaro --com1 "$WORK/pulled" COM1
e2e_wait_for "TS-940S @ COM1: "
e2e_stop "$PULLED"
e2e_wait_for "Do you want to try again (Y/N)?"
start_sim pulled 4
e2e_send y
e2e_wait_for "TS-440S @ COM1: "
e2e_wait_for "VELMARO Kenwood Radio Control V1.02"
quit_velmaro
e2e_cleanup

# No radio on COM1, the devices named by --com1 and --com2 (or by
# VELMARO_COM1): the port is chosen, so a key during the notice brings the
# dialog, and nothing goes to the other port's device, named or not.
for how in options variable; do
  e2e_config
  rm -f "$WORK/wire.log"
  start_sim mute 1 --fault silent
  start_sim other 9
  if [ "$how" = options ]; then
    run_velmaro --trace wire.log --com1 "$WORK/mute" --com2 "$WORK/other"
  else
    e2e_run_program velmaro env VELMARO_COM1="$WORK/mute" "$E2E_VELMARO" --trace wire.log
  fi
  e2e_wait_for "I/O Waiting!"
  e2e_send x
  e2e_wait_for "Do you want to try again (Y/N)?"
  e2e_send n
  expect_exit 1
  e2e_expect_config
  opens=$(grep -E '^[0-9.]+ ! open ' "$WORK/wire.log" | sed -E 's/^[0-9.]+ ! open //' | sort -u)
  [ "$opens" = "$WORK/mute" ] || e2e_fail "$how: opened besides COM1's device: $opens"
  [ -z "$(e2e_received other)" ] || e2e_fail "$how: COM2's radio was asked: $(e2e_received other | head -n 3)"
  e2e_cleanup
done

# Key i while COM2's device is missing: the bottom border says why, the
# radio on COM1 stays in use, and the next confirmed exit keeps port 1.
e2e_config
start_sim here 1
run_velmaro --com1 "$WORK/here" --com2 "$WORK/gone"
e2e_wait_for "TS-940S @ COM1: "
e2e_send i
e2e_wait_for "/gone): No such file or directory"
e2e_row 25 | grep -qF "Stays on COM1: cannot open COM2 (" || e2e_fail "the notice: $(e2e_row 25)"
e2e_send u
e2e_wait_for "VFO A:  15.195.00  Mhz."
e2e_wait_gone "Stays on COM1"
e2e_row 2 | grep -qF "TS-940S @ COM1: " || e2e_fail "title after key i: $(e2e_row 2)"
quit_velmaro
e2e_expect_config $'.030,30.0,1,0.5,1\r\n'
e2e_cleanup

# A port that cannot be opened: a message naming port and device, status 1.
run_velmaro --com1 "$WORK/nowhere" COM1
expect_exit 1
grep -qF "COM1 ($WORK/nowhere)" "$WORK/err" || e2e_fail "the message is \"$(cat "$WORK/err")\""
e2e_cleanup

echo "radio link: ok"
