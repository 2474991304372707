#!/usr/bin/env bash
# The network rig server against Hamlib's own client: rigctl -m 2 (NET
# rigctl, what WSJT-X, fldigi and loggers use through libhamlib) drives
# VELMARO on velmaro-sim as the TS-940S, the TS-850S and the R5000. Each
# setting is checked three ways: what rigctl reads back, what went over the
# wire (the radio's trace) and what VELMARO's screen shows within a second.
# Then the transmitter's safety: a client that keyed it and goes, falls
# silent, or whose program ends leaves the radio receiving, and the space bar
# unkeys what a client keyed. And an address already taken ends the start.
set -u

. "$(dirname "$0")/lib.sh"
e2e_init server "${1:-}" velmaro velmaro-sim tmux rigctl python3
build=$E2E_BIN velmaro=$E2E_VELMARO sim=$E2E_SIM work=$E2E_WORK
client="$(dirname "$0")/rig_client.py"

# The commands the radio received, one a line, without the times.
received() { awk '$2 == ">" { print $3 }' "$trace"; }
wait_sent() {  # COMMAND [COUNT]: the radio has received COMMAND COUNT times
  local count=${2:-1}
  for _ in $(seq 100); do
    [ "$(received | grep -c -x -F -- "$1")" -ge "$count" ] && return 0
    sleep 0.05
  done
  e2e_fail "the radio did not receive $1 (x$count)"
}
# The last status the radio sent.
last_status() { awk '$2 == "<" && $3 ~ /^IF/ { s = substr($0, index($0, "IF")) } END { print s }' "$trace"; }

rig() { timeout 30 rigctl -m 2 -r "127.0.0.1:$port" "$@" 2>&1; }
expect() { e2e_expect_equal "$@"; }

# VELMARO with the server on a radio of the model, in its own directory.
start() { e2e_start_rig_server "$1"; }

# --- get and set through rigctl, on three models -----------------------------

for model in 1 9; do
  start "$model"
  name=$([ "$model" = 1 ] && echo TS-940S || echo TS-850S)
  # The offset one RU moves: 10 Hz, 20 Hz on the TS-850S.
  step=$([ "$model" = 1 ] && echo 10 || echo 20)
  e2e_wait_for "$name"

  expect "$name: f" "$(rig f)" "14195000"
  expect "$name: F 7074000" "$(rig F 7074000 f)" "7074000"
  wait_sent "FA00007074000;"
  e2e_wait_for " 7.074.00 " 1

  expect "$name: M LSB 2400" "$(rig M LSB 2400 m | tr '\n' ' ')" "LSB 2400 "
  wait_sent "MD1;"
  e2e_wait_for " LSB " 1

  expect "$name: V VFOB" "$(rig V VFOB v f | tr '\n' ' ')" "VFOB 7050000 "
  wait_sent "FN1;"
  e2e_row 6 | grep -q "^│ VFO B" || e2e_fail "$name: the screen does not show VFO B"
  expect "$name: V VFOA" "$(rig V VFOA v)" "VFOA"

  expect "$name: S 1 VFOB" "$(rig S 1 VFOB s | tr '\n' ' ')" "1 VFOB "
  wait_sent "SP1;"
  e2e_wait_for "SPLIT" 1
  # rigctl asks "i" as "f" of VFO B, which the protocol without VFO
  # arguments (\chk_vfo 0) answers for the VFO in use, from rigctld too.
  expect "$name: I 7080000 sets the transmit VFO" "$(python3 "$client" ask "$port" "I 7080000" i | tr '\n' ' ')" 'RPRT 0\n 7080000\n '
  e2e_wait_for " 7.080.00 " 1
  wait_sent "FB00007080000;"
  expect "$name: S 0 VFOA" "$(rig S 0 VFOA s | tr '\n' ' ')" "0 VFOA "
  wait_sent "SP0;"
  e2e_wait_gone "SPLIT" 1

  # The offset is walked in the radio's steps (the IF reports the result):
  # rigctld's driver for these radios switches RIT on and sends no offset.
  expect "$name: J 500" "$(rig J 500 j)" "500"
  wait_sent "RT1;"
  wait_sent "RU;" $((500 / step))
  e2e_wait_for "+0.50 KHz." 1
  expect "$name: J 0" "$(rig J 0 j)" "0"
  wait_sent "RT0;"
  e2e_wait_for "RIT: off" 1
  [ "$(last_status | cut -c 24)" = 0 ] || e2e_fail "$name: the radio's RIT is still on: $(last_status)"

  # PTT: one connection keys, reads back and unkeys.
  python3 "$client" hold "$port" 3 "T 1" "t" >"$dir/ptt.out" &
  holder=$!
  wait_sent "TX;"
  e2e_wait_for "TRANSMITTING" 1
  wait "$holder"
  expect "$name: T 1, t" "$(tr '\n' ' ' <"$dir/ptt.out")" 'RPRT 0\n 1\n '
  e2e_cleanup
done

# The R5000 is a receiver: no transmitter, split, RIT or XIT, as rigctld refuses them.
start 5
e2e_wait_for "R5000"
expect "R5000: F 7074000" "$(rig F 7074000 f)" "7074000"
wait_sent "FA00007074000;"
e2e_wait_for " 7.074.00 " 1
expect "R5000: M AM 6000" "$(rig M AM 6000 m | tr '\n' ' ')" "AM 6000 "
wait_sent "MD5;"
e2e_wait_for " AM " 1
expect "R5000: V VFOB" "$(rig V VFOB v)" "VFOB"
wait_sent "FN1;"
rig T 1 | grep -q "Invalid parameter" || e2e_fail "R5000: T 1 was not refused"
rig S 1 VFOB | grep -q "Feature not available" || e2e_fail "R5000: S 1 VFOB was not refused"
rig J 500 | grep -q "Feature not available" || e2e_fail "R5000: J 500 was not refused"
received | grep -q -x -e 'TX;' -e 'SP1;' -e 'RT1;' && e2e_fail "R5000: a refused setting went to the radio"
echo "ok: R5000 refuses T, S and J and sends nothing for them"
e2e_cleanup

# --- the transmitter's safety -------------------------------------------------

start 1
# A client keys and goes away without "T 0".
python3 "$client" ask "$port" "T 1" >/dev/null
wait_sent "TX;"
wait_sent "RX;"
e2e_wait_gone "TRANSMITTING" 2
echo "ok: a client that keyed and went leaves the radio receiving"

# A client keys and falls silent: after the time-out the radio receives.
python3 "$client" hold "$port" 14 "T 1" >/dev/null &
holder=$!
wait_sent "TX;" 2
e2e_wait_for "TRANSMITTING" 1
sleep 9
received | tail -n 20 | grep -q -x "RX;" && [ "$(received | grep -c -x 'RX;')" -ge 2 ] \
  && e2e_fail "the radio went back to receive before the time-out"
wait_sent "RX;" 2
e2e_wait_gone "TRANSMITTING" 2
wait "$holder"
echo "ok: a keyed client that falls silent is unkeyed after the time-out"

# The space bar unkeys what a client keyed.
python3 "$client" hold "$port" 4 "T 1" >/dev/null &
holder=$!
wait_sent "TX;" 3
e2e_wait_for "TRANSMITTING" 1
e2e_send Space
wait_sent "RX;" 3
e2e_wait_gone "TRANSMITTING" 1
expect "t after the space bar" "$(rig t)" "0"
wait "$holder"

# VELMARO ends while a client's PTT is on: the radio receives.
python3 "$client" hold "$port" 10 "T 1" >/dev/null &
holder=$!
wait_sent "TX;" 4
e2e_wait_for "TRANSMITTING" 1
e2e_send Escape
e2e_wait_for "ARE YOU SURE"
e2e_send y
status=$(e2e_wait_exit)
expect "exit status" "$status" "0"
wait_sent "RX;" 4
[ "$(received | tail -n 1)" = "RX;" ] || e2e_fail "RX; was not the last command: $(received | tail -n 3)"
echo "ok: the exit puts a client's transmitter back to receive"
wait "$holder"
e2e_cleanup

start 1
python3 "$client" hold "$port" 10 "T 1" >/dev/null &
holder=$!
wait_sent "TX;"
e2e_wait_for "TRANSMITTING" 1
kill -TERM "$(e2e_pane '#{pane_pid}')"
e2e_wait_exit >/dev/null
wait_sent "RX;"
echo "ok: SIGTERM puts a client's transmitter back to receive"
wait "$holder"
e2e_cleanup

# The memory page covers the title bar: a client's transmitter shows in its
# status box, in the alert look, until the client goes.
start 1
e2e_send o
e2e_wait_for "LOCAL MEMORY CONTROL"
e2e_wait_for "Freq.: 14.195.00"
python3 "$client" hold "$port" 3 "T 1" >/dev/null &
holder=$!
wait_sent "TX;"
_memory_transmitting() { [ "$(e2e_cells 24 61 12)" = "TRANSMITTING" ]; }
e2e_wait_until 3 "TRANSMITTING did not show on the memory page" _memory_transmitting
case $(e2e_style 24 61) in
  *blink*) ;;
  *) e2e_fail "TRANSMITTING on the memory page looks \"$(e2e_style 24 61)\", not the alert's blink" ;;
esac
wait "$holder"
wait_sent "RX;"
_memory_receiving() { [ "$(e2e_cells 24 61 12)" = "            " ]; }
e2e_wait_until 3 "TRANSMITTING stayed on the memory page" _memory_receiving
echo "ok: the memory page shows a client's transmitter"
e2e_cleanup

# --- a first start: clients answered while the about page waits ------------

dir="$work/first"
mkdir -p "$dir"
e2e_start_sim "$sim" "$dir" 1
trace="$dir/trace"
port=$(e2e_free_port)
e2e_start 80 25 "$dir" "$velmaro" --com1 "$E2E_SIM_PTY" --listen="$port" 1
e2e_wait_for "HIT ANY KEY to run VELMARO" 20
expect "first start: chk_vfo" "$(python3 "$client" ask "$port" '\chk_vfo')" '0\n'
expect "first start: f" "$(rig f)" "14195000"
expect "first start: F 7074000" "$(rig F 7074000 f)" "7074000"
wait_sent "FA00007074000;"
# Hamlib's own open of the server (\dump_state, the capabilities) succeeds.
expect "first start: a mode read through rigctl's open" "$(rig m | tr '\n' ' ')" "USB 2400 "
e2e_screen | grep -qF "HIT ANY KEY to run VELMARO" || e2e_fail "first start: the about page went"
e2e_send x
e2e_wait_for " 7.074.00 " 5
echo "ok: a first start answers clients while the about page waits for its key"
e2e_cleanup

# --- listening fails ---------------------------------------------------------

port=$(e2e_free_port)
python3 -c "import socket,time; s=socket.socket(); s.bind(('127.0.0.1', $port)); s.listen(); time.sleep(5)" &
blocker=$!
sleep 0.3
message=$("$velmaro" --simulate --listen="$port" </dev/null 2>&1)
status=$?
kill "$blocker" 2>/dev/null
expect "a port in use: status" "$status" "1"
grep -q "cannot listen on 127.0.0.1:$port: Address already in use" <<<"$message" \
  || e2e_fail "a port in use: the message is '$message'"
message=$("$velmaro" --simulate --listen=192.0.2.1:4532 </dev/null 2>&1)
expect "an address not of this machine: status" "$?" "1"
grep -q "cannot listen on 192.0.2.1:4532" <<<"$message" || e2e_fail "a foreign address: '$message'"
echo "ok: an address that cannot be had ends the start with its name"
echo "PASS"
