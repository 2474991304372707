#!/usr/bin/env bash
# Losing the radio while VELMARO runs, each way a station loses it: the radio
# process killed, its pty closed under the program (the device then reads EIO,
# as a pulled USB adapter does), a TCP serial bridge that closes the
# connection or goes away, and a radio that stops answering. Each ends in the
# link-failure dialog ("I/O Waiting!" first where replies go missing); "y"
# with the radio back reconnects and repaints the main screen whole; "y"
# without it ends the program with a message on the restored terminal. A
# line flooded with junk leaves the program answering keys. No crash, no
# hang, and next to no CPU while the dialog waits or the link fails.
source "$(dirname "$0")/lib.sh"
e2e_init link-loss "${1:-}" velmaro velmaro-sim tmux python3
HERE=$(cd "$(dirname "$0")" && pwd)
# KEEP=1 keeps the work directory (traces, messages) for a look afterwards.
WORK=$E2E_WORK

e2e_config
DIALOG="Do you want to try again (Y/N)?"
TITLE=" VELMARO Kenwood Radio Control V1.02 "

# start_sim FAULTS: a TS-940S behind $WORK/radio with a trace and a front
# panel; FAULTS as --fault takes them, or "" for none. SIM is its pid.
start_sim() {
  local faults=()
  [ -n "$1" ] && faults=(--fault "$1")
  e2e_sim radio 1 "${faults[@]}"
  SIM=$E2E_SIM_PID
}

stop_sim() { e2e_stop "$SIM"; }

panel() { e2e_panel radio "$1"; }

_bridge_ready() { [ -s "$WORK/bridge.out" ] && [ -p "$WORK/bridge.ctl" ]; }

# start_bridge: the TCP bridge to $WORK/radio; PORT its port, BRIDGE its pid.
start_bridge() {
  rm -f "$WORK/bridge.ctl"
  python3 "$HERE/tcp_bridge.py" "$WORK/radio" --control "$WORK/bridge.ctl" >"$WORK/bridge.out" 2>&1 &
  BRIDGE=$!
  e2e_background "$BRIDGE"
  e2e_wait_until 5 "the bridge did not start" _bridge_ready
  PORT=$(head -n 1 "$WORK/bridge.out")
  [ -n "$PORT" ] || e2e_fail "the bridge printed no port: $(cat "$WORK/bridge.out")"
}

bridge() { echo "$1" >"$WORK/bridge.ctl"; }

# run_velmaro DEVICE [TEXT]: velmaro on COM1 in the work directory, the
# terminal's modes recorded around it, until TEXT (the radio's name) shows;
# E2E_PID is its process.
run_velmaro() {
  e2e_run --com1 "$1" COM1
  e2e_wait_for "${2:-TS-940S @ COM1: }" 15
  e2e_pid
}

# The main screen, whole: title, both panels with the radio's values and
# every line of key help (the status fields come with the first poll).
MAIN_TEXTS=("$TITLE" "TS-940S @ COM1: " "VFO A:  14.195.00  Mhz." "VFO B:   7.050.00  Mhz." "RIT: off"
  "<A>  VFO A Frequency Enter" "<PgUp-PgDn>  Tune VFO Frequency" "<Space Bar>  Transmit/Receive"
  "<M>  MODE Change from:  USB" "<I>  Select RADIO on I/O port COM2" "<Esc>  EXIT VELMARO Program")
expect_main_screen() {
  local tries=100 screen text missing
  while [ "$tries" -gt 0 ]; do
    screen=$(e2e_screen)
    missing=""
    for text in "${MAIN_TEXTS[@]}"; do
      grep -qF -- "$text" <<<"$screen" || missing=$text
    done
    [ -z "$missing" ] && break
    sleep 0.05
    tries=$((tries - 1))
  done
  [ -z "$missing" ] || e2e_fail "the main screen lacks \"$missing\""
  local bottom
  bottom=$(e2e_row 25)
  [ "${bottom:0:3}" = "╘══" ] || e2e_fail "row 25 is \"$bottom\""
  grep -qF "$DIALOG" <<<"$screen" && e2e_fail "the dialog is still on the screen"
  return 0
}

# expect_idle WHAT: velmaro uses next to no CPU over 2 seconds (at most 10 %).
expect_idle() { e2e_expect_idle 2 20 "$1"; }

expect_alive() { e2e_expect_alive "the link went"; }

# The commands the radio received from trace line N on.
received_after() { e2e_received radio "$1"; }
trace_lines() { e2e_trace_lines radio; }

# Waits until the radio received the command after trace line N.
wait_received() { e2e_wait_received radio "$2" 1 "$1"; }

# answer_yes [AI0]: "y" in the dialog with the radio back; the radio is
# identified again and the main screen comes back whole. With AI0, the
# reconnection must send it too (it is not sent while ten or more failures
# stand, and the count is reset only once the radio is identified).
answer_yes() {
  local mark
  mark=$(trace_lines)
  e2e_send y
  [ "${1:-}" = AI0 ] && wait_received "$mark" "AI0;"
  wait_received "$mark" "ID;"
  e2e_wait_gone "$DIALOG"
  expect_main_screen
  expect_alive
}

quit_velmaro() {
  e2e_quit
  e2e_wait_for "velmaro status 0"
  e2e_expect_restored
}

# 1. The radio process killed: its pty goes; the dialog, which waits without
# using the CPU; the radio back on the same device and "y".
start_sim ""
run_velmaro "$WORK/radio"
expect_main_screen
stop_sim
e2e_wait_for "$DIALOG"
e2e_wait_for "Timeout error... no response from IF232C Interface!"
expect_idle "in the dialog after the radio was killed"
start_sim ""
answer_yes AI0

# 2. The pty closed under the program (EIO on the device), the same way. A
# terminal resized while the dialog waits gets the notice, then the dialog
# again with its cursor.
panel "LINK DOWN"
e2e_wait_for "$DIALOG"
expect_idle "in the dialog after the device failed"
e2e_resize 50 12
e2e_wait_for "Please enlarge the terminal to 80 x 24"
e2e_resize 80 25
e2e_wait_for "$DIALOG"
[ "$(e2e_pane '#{cursor_flag} #{cursor_y},#{cursor_x}')" = "1 17,46" ] ||
  e2e_fail "the cursor of the dialog is at $(e2e_pane '#{cursor_flag} #{cursor_y},#{cursor_x}')"
panel "LINK UP"
answer_yes AI0
quit_velmaro
e2e_stop_program

# 3. Through a TCP serial bridge: the bridge closes the connection; "y"
# connects again through it.
start_bridge
run_velmaro "tcp:127.0.0.1:$PORT"
expect_main_screen
bridge CLOSE
e2e_wait_for "$DIALOG"
expect_idle "in the dialog after the bridge closed the connection"
answer_yes AI0

# 4. Seven replies lost on the way: "I/O Waiting!" comes after the sixth and
# goes with the next good reply, without a dialog.
mark=$(trace_lines)
bridge "DROP 7"
e2e_wait_for "I/O Waiting!"
e2e_wait_gone "I/O Waiting!"
grep -qF "$DIALOG" <<<"$(e2e_screen)" && e2e_fail "the dialog came for seven lost replies"
expect_main_screen
[ "$(received_after "$mark" | grep -c -x 'IF;')" -ge 2 ] || e2e_fail "the poll stopped"

# 5. The radio stops answering (every reply lost): the notice stays, from
# the tenth failure on nothing is sent and the program waits without using
# the CPU. A key that comes while a transaction waits drops the link and the
# dialog asks (one that the main loop reads first only gives its tone: c has
# no command); replies again and "y".
bridge "DROP 1000000"
e2e_wait_for "I/O Waiting!"
# Four more failures at 0.2 s each reach ten: from then on nothing goes out
# (waited for as a second and a half without a command, however long the
# four take on a busy machine).
silent=0
for _ in $(seq 20); do
  before=$(trace_lines)
  sleep 1.5
  [ "$(received_after "$before" | wc -l)" = 0 ] && silent=1 && break
done
[ "$silent" = 1 ] || e2e_fail "commands still went out after ten failures: $(received_after "$before")"
mark=$(trace_lines)
expect_idle "while the radio does not answer"
[ "$(received_after "$mark" | wc -l)" = 0 ] || e2e_fail "commands went out after ten failures: $(received_after "$mark")"
for _ in $(seq 40); do
  grep -qF "$DIALOG" <<<"$(e2e_screen)" && break
  e2e_send c
  sleep 0.25
done
e2e_wait_for "$DIALOG"
[ "$(received_after "$mark" | wc -l)" = 0 ] || e2e_fail "a key sent a command: $(received_after "$mark")"
bridge PASS
answer_yes

# 6. A bridge that floods the line with junk as fast as the program takes
# it: the program still answers keys; the radio's own replies again and the
# main screen is whole.
bridge FLOOD
sleep 1
e2e_send Escape
e2e_wait_for "ARE YOU SURE (Y/N)?" 5
e2e_send n
e2e_wait_gone "ARE YOU SURE (Y/N)?" 5
bridge CALM
expect_main_screen
expect_alive

# 7. The bridge gone altogether: the dialog; "y" finds nothing to connect to,
# says so naming the device and asks again; "n" ends the program, terminal
# restored.
e2e_stop "$BRIDGE"
e2e_wait_for "$DIALOG"
expect_idle "in the dialog after the bridge went away"
e2e_send y
e2e_wait_for "cannot open serial port COM1 (tcp:127.0.0.1:$PORT)"
e2e_wait_for "$DIALOG"
kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "velmaro ended on \"y\" with the device missing"
e2e_send n
e2e_wait_for "velmaro status 1"
e2e_expect_restored
e2e_stop_program
stop_sim

# 8. No answer at all from the start: "I/O Waiting!" while the
# identification fails, without using the CPU; a key drops the link, the
# dialog asks; a good radio back and "y" goes on to the main screen.
start_sim "silent"
run_velmaro "$WORK/radio" "I/O Waiting!"
expect_idle "while no radio answers"
e2e_send x
e2e_wait_for "$DIALOG"
stop_sim
start_sim ""
answer_yes
grep -qF "I/O Waiting!" <<<"$(e2e_screen)" && e2e_fail "the notice stayed after the reconnection"
quit_velmaro
e2e_expect_config

echo "link loss: ok"
