#!/usr/bin/env bash
# Every end the program can notice leaves the radio receiving, read on the
# radio's side (velmaro-sim's trace), with the transmitter keyed by the space
# bar through Hamlib's TS-850 driver (rigctld -m 2009, the program's child):
# 1. the terminal lost (its tmux server killed): "RX;" reaches the radio;
# 2. the rigctld child killed: a new one passes "RX;" on before the dialog;
# 3. the radio silent behind rigctld, then "N" in the dialog once it answers
#    again: "RX;" through a new child (and on the Kenwood link: "RX;" after "N");
# 4. VELMARO killed (SIGKILL): no rigctld child is left holding the radio's port;
# 5. a signal right after the key reached the radio: "RX;" follows it.
. "$(dirname "$0")/lib.sh"
e2e_init transmitter_ends "${1:-}" velmaro velmaro-sim tmux rigctld

trace=$E2E_WORK/velmaro.trace
child_pid() { grep -o 'rigctld started (pid [0-9]*)' "$trace" | tail -n 1 | grep -o '[0-9]*'; }
children() { grep -c 'rigctld started' "$trace"; }
rx_count() { e2e_received com1 | grep -c -x 'RX;'; }
_gone() { ! kill -0 "$1" 2>/dev/null; }

keyed() {
  rm -f "$trace" "$E2E_WORK/VELMARO.RIG"
  e2e_config
  e2e_sim com1 9
  e2e_run --trace "$trace" "$@" "$E2E_SIM_PTY"
  e2e_wait_for "TS-850" 15
  e2e_wait_for "VFO A:  14.195.00  Mhz." 10
  e2e_pid
  e2e_send Space
  e2e_wait_for "TRANSMITTING" 10
  e2e_wait_received com1 "TX;"
  RX_BEFORE=$(rx_count)
}

# 1. The terminal lost.
keyed --rig=2009
child=$(child_pid)
e2e_stop_program
e2e_wait_received com1 "RX;" $((RX_BEFORE + 1))
e2e_wait_until 10 "rigctld $child outlived the lost terminal" _gone "$child"
e2e_stop_sims

# 2. The child killed while keyed.
keyed --rig=2009
kill -KILL "$(child_pid)"
e2e_wait_for "Do you want to try again (Y/N)?" 20
[ "$(rx_count)" -gt "$RX_BEFORE" ] || e2e_fail "the dialog came before RX; reached the radio: $(e2e_received com1 | tail -n 5 | tr '\n' ' ')"
[ "$(children)" = 2 ] || e2e_fail "$(children) rigctld children, expected a second one for the receive"
e2e_send n
e2e_expect_status 1 10
e2e_stop_program
e2e_stop_sims

# 3. The radio silent behind rigctld, "N" once it answers again.
keyed --rig=2009
e2e_panel com1 "MUTE IF,FA,FB,ID,LK,FL,MD,AI"
e2e_wait_for "Do you want to try again (Y/N)?" 60
e2e_panel com1 "ANSWER ALL"
before=$(rx_count)
e2e_send n
e2e_expect_status 1 30
e2e_wait_received com1 "RX;" $((before + 1))
e2e_stop_program
e2e_stop_sims
# The same on the Kenwood link.
rm -f "$E2E_WORK/VELMARO.RIG"
e2e_config
e2e_sim com1 9
e2e_run --com1 "$E2E_SIM_PTY" COM1
e2e_wait_for "TS-850S @ COM1: " 15
e2e_send Space
e2e_wait_for "TRANSMITTING" 10
e2e_wait_received com1 "TX;"
e2e_panel com1 "MUTE IF,FA,FB,ID,LK"
# A key that comes while a read waits under the notice drops the link ("w"
# has no command of its own: between the reads it brings only the tone).
e2e_wait_for "I/O Waiting!" 15
_dialog_after_key() {
  e2e_send w
  sleep 0.2
  e2e_screen | grep -q "Do you want to try again (Y/N)?"
}
e2e_wait_until 20 "no dialog on the silent radio" _dialog_after_key
before=$(rx_count)
e2e_send n
e2e_expect_status 1 10
e2e_wait_received com1 "RX;" $((before + 1))
e2e_stop_program
e2e_stop_sims

# 4. VELMARO killed.
keyed --rig=2009
child=$(child_pid)
kill -KILL "$E2E_PID"
e2e_wait_until 10 "rigctld $child outlived VELMARO killed" _gone "$child"
e2e_stop_program
e2e_stop_sims
# 5. A signal right after the key reached the radio (before the read-back),
# when Hamlib's driver still holds the status from before the key.
rm -f "$trace" "$E2E_WORK/VELMARO.RIG"
e2e_config
e2e_sim com1 9
e2e_run --trace "$trace" --rig=2009 "$E2E_SIM_PTY"
e2e_wait_for "VFO A:  14.195.00  Mhz." 15
e2e_pid
e2e_send Space
e2e_wait_received com1 "TX;"
kill -TERM "$E2E_PID"
e2e_expect_status 143 10
e2e_wait_received com1 "RX;" 1
e2e_stop_program
e2e_stop_sims
echo "transmitter ends: ok"
e2e_exit
