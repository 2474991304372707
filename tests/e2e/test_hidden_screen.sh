#!/usr/bin/env bash
# The hidden screen: while the terminal is too small and the notice stands
# in place of the page, keys reach no page and nothing but the status poll
# goes to the radio; the page comes back as it was. At 80 x 24 every text of
# the main screen, the input field and the exit question is in sight (only
# a frame line is left out) and the keys act. Ctrl+C still ends the program.
. "$(dirname "$0")/lib.sh"
e2e_init hidden_screen "${1:-}" velmaro velmaro-sim tmux

TITLE=" VELMARO Kenwood Radio Control V1.02 "
MAIN_TEXTS=("$TITLE" "TS-940S @ COM1: " "VFO A:  14.195.00  Mhz." "VFO B:   7.050.00  Mhz." "RIT: off"
  "<A>  VFO A Frequency Enter" "<PgUp-PgDn>  Tune VFO Frequency" "<Space Bar>  Transmit/Receive"
  "<M>  MODE Change from:  USB" "<I>  Select RADIO on I/O port COM2" "<Esc>  EXIT VELMARO Program")
# Keys that would send a command, open a page or end the program.
KEYS=(Space l s x r z u d v = a Escape i o p m PPage NPage Right M-d F3 h)

expect_main_screen() {
  local text
  for text in "${MAIN_TEXTS[@]}"; do e2e_wait_for "$text"; done
  ! e2e_screen | grep -qF "ARE YOU SURE" || e2e_fail "the exit question is up ($1)"
  ! e2e_screen | grep -qF "TRANSMITTING" || e2e_fail "the transmitter was keyed ($1)"
}

e2e_sim com1 1
e2e_config
e2e_run --com1 "$E2E_SIM_PTY" COM1
expect_main_screen "at start"

# Each size too small: the notice, every key refused, only the poll on the
# line, and the main screen back whole afterwards.
for size in "80 23" "79 25" "60 10" "80 1"; do
  set -- $size
  e2e_resize "$1" "$2"
  e2e_wait_for "Please enlarge the terminal to 80 x 24 (it is $1 x $2)"
  mark=$(e2e_trace_lines com1)
  for key in "${KEYS[@]}"; do e2e_send "$key"; sleep 0.05; done
  sleep 1.5
  e2e_wait_for "Please enlarge the terminal"
  odd=$(e2e_settings com1 "$mark" | tr '\n' ' ')
  [ -z "$odd" ] || e2e_fail "keys went through at $1 x $2: $odd"
  [ "$(e2e_received com1 "$mark" | grep -c -x 'IF;')" -gt 0 ] || e2e_fail "the poll stopped at $1 x $2"
  e2e_resize 80 25
  expect_main_screen "back from $1 x $2"
done

# 80 x 24: the main screen without its bottom frame line, every text in
# sight, and the keys act.
e2e_resize 80 24
expect_main_screen "at 80 x 24"
last=$(e2e_row 24)
[ "${last:0:5}" = "│  <S" ] || e2e_fail "row 24 is \"$last\""
mark=$(e2e_trace_lines com1)
e2e_send l
e2e_wait_for "LOCK"
e2e_wait_received com1 "LK1;" 1 "$mark"
# The input field in insert mode writes its label on the bottom line:
# another frame line makes room, and the label and every text stay in sight.
e2e_send a
sleep 0.3
[ "$(e2e_pane '#{cursor_flag}')" = 1 ] || e2e_fail "the input field did not open at 80 x 24"
e2e_send IC
e2e_wait_for "╡ Insert ╞"
e2e_screen | tail -n 1 | grep -qF "╡ Insert ╞" || e2e_fail "the field's label is not on the last line"
for text in "${MAIN_TEXTS[@]}"; do e2e_wait_for "$text"; done
e2e_send Escape
sleep 0.3
e2e_send Escape
e2e_wait_for "ARE YOU SURE (Y/N)?"
e2e_send n
e2e_wait_gone "ARE YOU SURE (Y/N)?"
expect_main_screen "after the exit question at 80 x 24"

# Ctrl+C still ends the program while the notice stands.
e2e_resize 70 20
e2e_wait_for "Please enlarge the terminal"
e2e_send C-c
e2e_expect_status 130

echo "hidden screen: ok"
