#!/usr/bin/env bash
# Faults of the Hamlib link: the rigctld child killed mid-run (the notice
# or the dialog, "Y" starts it again), a radio that stops answering behind
# rigctld, a far rigctld (--rigctld=HOST:PORT) that vanishes and comes back,
# and no rigctld on PATH (a message naming the package, the terminal
# restored).
. "$(dirname "$0")/lib.sh"
e2e_init hamlib_faults "${1:-}" velmaro velmaro-sim tmux rigctld rigctl python3

trace=$E2E_WORK/velmaro.trace
child_pid() { grep -o 'rigctld started (pid [0-9]*)' "$trace" | tail -n 1 | grep -o '[0-9]*'; }
child_port() { grep -o 'rigctld started (pid [0-9]*): .* -t [0-9]*' "$trace" | tail -n 1 | grep -o '[0-9]*$'; }
children() { grep -c 'rigctld started' "$trace"; }

# 1. The child killed: the dialog, "Y" starts a new one, the radio is back.
e2e_config
e2e_run --rig=1 --trace "$trace"
e2e_wait_for "Dummy @ COM1:"
e2e_wait_for "145.000.00"
first=$(child_pid)
kill -KILL "$first"
e2e_wait_for "Do you want to try again (Y/N)?" 10
e2e_send y
e2e_wait_for "Dummy @ COM1:" 10
e2e_wait_for "145.000.00" 5
[ "$(children)" = 2 ] || e2e_fail "$(children) rigctld children started, expected 2"
second=$(child_pid)
[ "$second" != "$first" ] || e2e_fail "the same child after Y"
kill -0 "$second" 2>/dev/null || e2e_fail "the new child does not run"
# The program goes on working with it.
e2e_send a
sleep 0.2
e2e_send_text "14.25"
e2e_send Enter
_child_has() { [ "$(rigctl -m 2 -r "127.0.0.1:$(child_port)" --vfo f VFOA 2>/dev/null | head -n 1)" = 14250000 ]; }
e2e_wait_until 5 "the new child did not take the frequency" _child_has
e2e_quit
e2e_expect_restored
sleep 0.3
kill -0 "$second" 2>/dev/null && e2e_fail "rigctld $second still runs after the program ended"

# 2. A radio that stops answering: velmaro-sim's line goes down behind
# Hamlib's TS-850 driver; the notice, then the dialog; the line back up and
# "Y": a new rigctld on it, the radio shown again.
e2e_sim com1 9
rm -f "$trace"
e2e_config
e2e_run --rig=2009 "$E2E_WORK/com1" --trace "$trace"
e2e_wait_for "TS-850 @ COM1:" 15
e2e_wait_for "14.195.00"
e2e_panel com1 "LINK DOWN"
e2e_wait_for "Do you want to try again (Y/N)?" 40
e2e_panel com1 "LINK UP"
sleep 0.5
e2e_send y
e2e_wait_for "TS-850 @ COM1:" 20
e2e_wait_for "14.195.00" 10
e2e_panel com1 "FA00021100000;"
e2e_wait_for "21.100.00" 10
e2e_quit
e2e_stop_sims

# 3. A far rigctld that vanishes and comes back on its port.
port=$(e2e_free_port)
rigctld -m 1 -T 127.0.0.1 -t "$port" >"$E2E_WORK/far.out" 2>&1 &
far=$!
e2e_background "$far"
e2e_wait_listening "$port"
e2e_config
e2e_run --rigctld="127.0.0.1:$port"
e2e_wait_for "Dummy @ 127.0.0.1:$port: " 10
e2e_wait_for "145.000.00"
# (rigctld ended by SIGTERM waits for its clients to leave.)
kill -KILL "$far"
e2e_stop "$far"
e2e_wait_for "Do you want to try again (Y/N)?" 15
# "Y" while it is still gone: the dialog says why and asks again.
e2e_send y
e2e_wait_for "Do you want to try again (Y/N)?" 15
rigctld -m 1 -T 127.0.0.1 -t "$port" >"$E2E_WORK/far.out" 2>&1 &
far=$!
e2e_background "$far"
e2e_wait_listening "$port"
rigctl -m 2 -r "127.0.0.1:$port" F 7123000 >/dev/null 2>&1
e2e_send y
e2e_wait_for "Dummy @ 127.0.0.1:$port: " 10
e2e_wait_for "7.123.00" 5
e2e_quit
kill -KILL "$far"
e2e_stop "$far"

# 4. No rigctld on PATH: a named --rig ends before the terminal is taken; a
# remembered one after the terminal is restored; both name the package.
nopath=$E2E_WORK/nopath
mkdir -p "$nopath"
set +e
message=$(cd "$E2E_WORK" && PATH=$nopath "$E2E_VELMARO" --rig=IC-7300 2>&1 </dev/null)
status=$?
set -e
[ "$status" = 1 ] || e2e_fail "--rig without rigctld ended with $status"
case $message in *libhamlib-utils*) ;; *) e2e_fail "the message names no package: $message" ;; esac
printf 'rig=1\n' >"$E2E_WORK/VELMARO.RIG"
e2e_config
e2e_run_program velmaro env PATH="$nopath" "$E2E_VELMARO"
e2e_expect_status 1 10
e2e_expect_restored
grep -q libhamlib-utils "$E2E_WORK/err" || e2e_fail "the remembered rig without rigctld: $(cat "$E2E_WORK/err")"
e2e_exit
