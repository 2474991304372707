#!/usr/bin/env bash
# Every key of the main screen against velmaro-sim: a session of keys gives
# exactly the expected setting commands on the wire, each with the queries it
# needs, the status poll runs once a second in between, the screen follows
# the radio when its front panel changes it, and an idle program uses next to
# no CPU.
. "$(dirname "$0")/lib.sh"
e2e_init keys "${1:-}" velmaro velmaro-sim tmux

e2e_sim com1 1
com1_pty=$E2E_SIM_PTY
e2e_sim com2 9
com2_pty=$E2E_SIM_PTY

wait_sent() { e2e_wait_received "${3:-com1}" "$1" "${2:-1}"; }

# Waits for the next status poll after now: its "IF;" and the redraw.
wait_poll() {
  local polls
  polls=$(e2e_received com1 | grep -c -x 'IF;')
  wait_sent "IF;" $((polls + 1))
  sleep 0.3
}

panel() { e2e_panel com1 "$1"; }

e2e_config
e2e_run --com1 "$com1_pty" --com2 "$com2_pty"
e2e_wait_for "TS-940S @ COM1:"
e2e_wait_for "14.195.00"

# Idle: a poll a second and nothing else.
e2e_pid
e2e_expect_idle 3 15 "idle"

# The display follows the radio's front panel within a poll.
panel "MD1;"
e2e_wait_for " LSB " 3
panel "FA00014200000;"
e2e_wait_for "14.200.00" 3
panel "FA00014195000;"
panel "MD2;"
e2e_wait_for " USB " 3
e2e_wait_for "VFO A:  14.195.00  Mhz." 3
start_settings=$(e2e_settings com1 | wc -l)

# a: typing overwrites the field from its first character.
e2e_send a
e2e_wait_for "VFO A:  14.195.00"
sleep 0.2
e2e_send_text "7.05"
e2e_send Enter
wait_sent "FA00007059500;"
e2e_wait_for "VFO A:   7.059.50  Mhz." 3

e2e_send v
wait_sent "FN1;"
wait_poll
[ "$(e2e_cells 6 3 5)" = "VFO B" ] || e2e_fail "VFO B is not shown in use"

e2e_send u
wait_sent "FB00008050000;"
wait_poll
e2e_wait_for "VFO B:   8.050.00  Mhz." 3
e2e_send d
wait_sent "FB00007050000;"
wait_poll

# PgUp held: the key repeats a dozen times a second.
for _ in $(seq 16); do
  e2e_send PPage
  sleep 0.08
done
wait_poll
wait_poll

e2e_send l
wait_sent "LK1;"
e2e_wait_for "LOCK" 3
e2e_send s
wait_sent "SP1;"
e2e_wait_for "SPLIT" 3
e2e_send r
wait_sent "RT1;"
wait_poll
e2e_wait_for "RIT: +0.00 KHz." 3
e2e_send Right
wait_sent "RU;"
e2e_send x
wait_sent "XT1;"
wait_poll
ritText=$(e2e_cells 9 54 10)
[ "$ritText" != "RIT: +0.00" ] || e2e_fail "the offset step does not show: $ritText"
[ "$(e2e_cells 10 54 10)" = "XIT: ${ritText:5}" ] || e2e_fail "XIT field: $(e2e_row 10)"
e2e_send z
wait_sent "RC;"
wait_poll
e2e_wait_for "RIT: +0.00 KHz." 3
e2e_send Space
wait_sent "TX;"
e2e_wait_for "TRANSMITTING" 3
e2e_send Space
wait_sent "RX;"
e2e_wait_gone "TRANSMITTING" 3

e2e_send m
e2e_wait_for " FSK "
e2e_send Down
e2e_send Enter
wait_sent "MD3;"
e2e_wait_for "from:  CW " 3
e2e_wait_gone " FSK " 3

# = copies VFO B, the one in use, into VFO A.
tuned=$(e2e_settings com1 | grep '^FB[0-9]' | tail -n 1)
e2e_send =
wait_sent "FA${tuned:2}"
wait_poll

# The session on COM1 ends here; i identifies the radio on COM2.
e2e_send i
wait_sent "ID;" 1 com2
e2e_wait_for "TS-850S @ COM2:" 5
e2e_wait_for "<I>  Select RADIO on I/O port COM1" 3
sleep 0.5
com1_after_i=$(e2e_received com1 | wc -l)

e2e_send Escape
e2e_wait_for " ARE YOU SURE (Y/N)? "
e2e_send n
e2e_wait_gone "ARE YOU SURE" 3
e2e_wait_for "<Esc>  EXIT VELMARO Program" 3
e2e_send Escape
e2e_wait_for " ARE YOU SURE (Y/N)? "
com2_before_y=$(e2e_settings com2 | wc -l)
e2e_send y
e2e_expect_status 0 5
sleep 0.3

# Every setting command of the session on COM1, in order.
expected_settings="FA00007059500;
FN1;
FB00008050000;
FB00007050000;"
tune_sets=$(e2e_settings com1 | tail -n +"$((start_settings + 1))" | sed -n '5,$p' | grep '^FB[0-9]')
expected_settings+=$'\n'"$tune_sets"
expected_settings+="
LK1;
SP1;
RT1;
RU;
XT1;
RC;
TX;
RX;
MD3;
FA${tuned:2}"
actual=$(e2e_settings com1 | tail -n +"$((start_settings + 1))")
[ "$actual" = "$expected_settings" ] || e2e_fail "setting commands on COM1:
$actual
expected:
$expected_settings"

# The tuning steps: 10 Hz until the tens of hertz read 0, then 100 Hz, and
# 1 kHz after more than five 100 Hz steps on a whole kilohertz.
steps=$(awk -v from=7050000 '
  { f = substr($0, 3, 11) + 0; d = f - from; old = from; from = f
    if (n == 0) want = 10
    else if (int(old / 10) % 10 == 0) { want = 100; count++; if (count > 5 && int(old / 10) % 100 == 0) want = 1000 }
    n++
    if (d != want) { print "step " n " from " old ": " d " Hz, expected " want; bad = 1 } }
  END { if (n < 4) { print "only " n " tuning steps"; bad = 1 }; exit bad }' <<<"$tune_sets") ||
  e2e_fail "tuning: $steps"

# Each step that needs a frequency asks for it just before setting it.
pairs=$(e2e_received com1 | grep -B1 -x -e 'FB0000[0-9]*;' | grep -c -x 'FB;')
[ "$pairs" -eq "$(($(wc -l <<<"$tune_sets") + 2))" ] ||
  e2e_fail "$pairs frequency queries before the $(wc -l <<<"$tune_sets") tuning steps and the two megahertz steps"
# The offset step reads the status and the other VFO right after it.
[ "$(e2e_received com1 | grep -A2 -x 'RU;' | paste -sd' ')" = "RU; IF; FA;" ] ||
  e2e_fail "the offset step's queries: $(e2e_received com1 | grep -A2 -x 'RU;' | paste -sd' ')"

# The poll ran about once a second throughout, and asked the lock every time.
polls=$(e2e_received com1 | grep -c -x 'IF;')
locks=$(e2e_received com1 | grep -c -x 'LK;')
seconds=$(awk '$2 == ">" && $3 == "IF;" { if (first == "") first = $1; last = $1 } END { printf "%d", last - first }' "$E2E_WORK/com1.trace")
[ "$polls" -ge "$seconds" ] || e2e_fail "$polls status polls in $seconds s"
[ "$locks" -ge "$((polls - 6))" ] || e2e_fail "$locks lock queries for $polls polls"
gap=$(awk '$2 == ">" && $3 == "IF;" { if (t != "" && $1 - t > g) g = $1 - t; t = $1 } END { printf "%.1f", g }' "$E2E_WORK/com1.trace")
awk -v g="$gap" 'BEGIN { exit !(g <= 2.0) }' || e2e_fail "the status poll paused for $gap s"

# Nothing more went to COM1 after the switch to COM2, and nothing to COM2
# after the exit was confirmed.
[ "$(e2e_received com1 | wc -l)" = "$com1_after_i" ] || e2e_fail "commands to COM1 after the port switch"
com2_settings=$(e2e_settings com2)
[ "$com2_settings" = "AI0;
ID;" ] || e2e_fail "commands to COM2: $com2_settings"
[ "$(wc -l <<<"$com2_settings")" = "$com2_before_y" ] || e2e_fail "commands to COM2 after the exit was confirmed"
grep -q ',2' "$E2E_WORK/VELMARO.CNF" || e2e_fail "VELMARO.CNF does not keep COM2: $(cat "$E2E_WORK/VELMARO.CNF")"

echo "main keys: ok"
