#!/usr/bin/env bash
# Signals to the whole program: SIGINT, SIGTERM and SIGHUP end it on any page
# (the main screen, an input field, the memory page, the link-failure dialog)
# with status 128 + the signal, the terminal restored and no file written;
# Ctrl+C from the keyboard does the same; Ctrl+Z (SIGTSTP) hands the terminal
# back to the shell and fg redraws the screen whole, and so do SIGTSTP and
# SIGCONT sent from outside.
source "$(dirname "$0")/lib.sh"
e2e_init signals "${1:-}" velmaro velmaro-sim tmux
WORK=$E2E_WORK

CONFIG=$'1.8,2.0,5,1.0,1\r\n'
TITLE=" VELMARO Kenwood Radio Control V1.02 "

e2e_sim radio 1

# A memory file with one memory in it, to see that nothing writes it.
{
  head -c 250 /dev/zero
  printf '%s' "00014250000" "0" "2" "SIGNALS                  " "0" "00007050000"
  head -c 800 /dev/zero
} >"$WORK/VELMARO.MEM"
cp "$WORK/VELMARO.MEM" "$WORK/expected.mem"

run_velmaro() {
  e2e_config "$CONFIG"
  e2e_run --com1 "$WORK/radio" COM1
  e2e_wait_for "TS-940S @ COM1: " 15
  e2e_wait_for "VFO A:  14.195.00  Mhz."
  e2e_pid
  PID=$E2E_PID
}

# expect_end STATUS: the program ended with STATUS, the terminal as before,
# the files untouched.
expect_end() {
  e2e_wait_for "velmaro status $1"
  e2e_expect_restored
  e2e_expect_config "$CONFIG"
  cmp -s "$WORK/VELMARO.MEM" "$WORK/expected.mem" || e2e_fail "VELMARO.MEM changed"
}

# Puts the program on a page: main, field (VFO A entry), memory, dialog.
go_to() {
  case $1 in
    main) ;;
    field)
      e2e_send a
      sleep 0.3
      [ "$(e2e_pane '#{cursor_flag}')" = 1 ] || e2e_fail "the input field did not open"
      ;;
    memory)
      e2e_send o
      e2e_wait_for "SIGNALS"
      ;;
    dialog)
      e2e_panel radio "LINK DOWN"
      e2e_wait_for "Do you want to try again (Y/N)?"
      ;;
  esac
}

status_of() { case $1 in INT) echo 130 ;; TERM) echo 143 ;; HUP) echo 129 ;; esac; }

# SIGINT, SIGTERM and SIGHUP on every page.
for page in main field memory dialog; do
  for signal in INT TERM HUP; do
    run_velmaro
    go_to "$page"
    kill -s "$signal" "$PID"
    expect_end "$(status_of "$signal")"
    e2e_stop_program
    if [ "$page" = dialog ]; then
      e2e_panel radio "LINK UP"
      sleep 0.2
    fi
  done
done

# Ctrl+C from the keyboard, on the main screen and in an input field.
for page in main field; do
  run_velmaro
  go_to "$page"
  e2e_send C-c
  expect_end 130
  e2e_stop_program
done

# The main screen, whole, with the radio's values and the clock running.
expect_main_screen() {
  local text
  for text in "$TITLE" "TS-940S @ COM1: " "VFO A:  14.195.00  Mhz." "VFO B:   7.050.00  Mhz." \
    "<A>  VFO A Frequency Enter" "<Space Bar>  Transmit/Receive" "<M>  MODE Change from:  USB" \
    "<Esc>  EXIT VELMARO Program"; do
    e2e_wait_for "$text"
  done
  local bottom clock now
  bottom=$(e2e_row 25)
  [ "${bottom:0:3}" = "╘══" ] || e2e_fail "row 25 is \"$bottom\""
  clock=$(e2e_row 2)
  clock=${clock:70:8}
  # Polls come once a second, a little late now and then.
  local tries=60
  while [ "$tries" -gt 0 ]; do
    now=$(e2e_row 2)
    [ "${now:70:8}" != "$clock" ] && return 0
    sleep 0.05
    tries=$((tries - 1))
  done
  e2e_fail "the clock stands at $clock"
}

# start_in_shell: an interactive shell (job control) that runs velmaro.
start_in_shell() {
  e2e_config "$CONFIG"
  rm -f "$WORK/before" "$WORK/stopped" "$WORK/after"
  e2e_start_shell
  e2e_send_text "stty -g >before; $E2E_VELMARO --com1 $WORK/radio COM1"
  e2e_send Enter
  e2e_wait_for "TS-940S @ COM1: " 15
  e2e_pid
  PID=$E2E_PID
}

# While stopped the shell has its terminal back, in its own modes; the shell
# clears the screen and writes over it before fg.
expect_stopped() {
  e2e_wait_for "Stopped"
  [ "$(e2e_pane '#{alternate_on}')" = 0 ] || e2e_fail "the alternate screen is on while stopped"
  e2e_send_text "stty -g >stopped; clear; echo garbage written while stopped; fg"
  e2e_send Enter
}

# After the exit: status 0 and the shell's modes as before.
end_in_shell() {
  e2e_send Escape
  e2e_wait_for "ARE YOU SURE (Y/N)?"
  e2e_send y
  e2e_wait_for 'prompt$'
  e2e_send_text "echo \"status \$?\"; stty -g >after"
  e2e_send Enter
  e2e_wait_for "status 0"
  local tries=40
  while [ ! -s "$WORK/after" ] && [ "$tries" -gt 0 ]; do
    sleep 0.05
    tries=$((tries - 1))
  done
  cmp -s "$WORK/before" "$WORK/stopped" || e2e_fail "terminal modes not restored while stopped"
  cmp -s "$WORK/before" "$WORK/after" || e2e_fail "terminal modes not restored at the end"
  e2e_stop_program
}

MEMORY_TEXTS=("TS-940S LOCAL MEMORY CONTROL" "FUNCTION KEYS:" "CURRENT STATUS:" "<Esc> = Exit" " 22 " "SIGNALS"
  "Freq.: 14.195.00")
expect_memory_page() {
  local text
  for text in "${MEMORY_TEXTS[@]}"; do e2e_wait_for "$text"; done
  grep -qF "garbage" <<<"$(e2e_screen)" && e2e_fail "the page was not drawn again whole"
  return 0
}

# Ctrl+Z on the main screen; fg brings it back whole and the program goes on
# to its exit.
start_in_shell
e2e_send C-z
expect_stopped
expect_main_screen
grep -qF "garbage" <<<"$(e2e_screen)" && e2e_fail "the main screen was not drawn again whole"
end_in_shell

# SIGTSTP sent from outside while the memory page is shown, then fg.
start_in_shell
go_to memory
kill -s TSTP "$PID"
expect_stopped
expect_memory_page
e2e_send Escape
expect_main_screen
end_in_shell

# Without job control (no shell to continue it) a stop cannot happen: the
# program hands the terminal back, takes it again at once and draws the page
# whole; SIGCONT changes nothing.
run_velmaro
go_to memory
kill -s TSTP "$PID"
sleep 0.3
[ "$(awk '{ print $3 }' "/proc/$PID/stat")" != T ] || e2e_fail "velmaro stopped with nobody to continue it"
expect_memory_page
kill -s CONT "$PID"
expect_memory_page
e2e_send Escape
expect_main_screen
kill -s TERM "$PID"
expect_end 143

echo "signals: ok"
