#!/usr/bin/env bash
# The rig server's connections on the real program: a client that
# half-closes after sending is answered everything and its setting carried
# out, on the Kenwood link and on the Hamlib link; a line outside ASCII is
# refused and the client stays; settings carried out while a frequency is
# typed and while the exit question waits; 100 idle and slow connections do not keep
# out a client that asks (20 of 20 answered); one owner of the transmitter,
# named with its time in the title bar, with --tx-limit and --tx-log; the
# unix socket (mode 0600, gone after the end); --allow and a refused peer in
# the trace; a journal line that cannot be written told and traced, a
# journal that cannot be opened refused at start.
set -u

. "$(dirname "$0")/lib.sh"
e2e_init server_net "${1:-}" velmaro velmaro-sim tmux python3
velmaro=$E2E_VELMARO sim=$E2E_SIM work=$E2E_WORK
client="$(dirname "$0")/rig_net_client.py"
net() { timeout 60 python3 "$client" "$@"; }
expect() {  # WHAT GOT EXPECTED
  [ "$2" = "$3" ] || e2e_fail "$1: got '$2', expected '$3'"
  echo "ok: $1"
}

# --- The Kenwood link: TS-940S on velmaro-sim. -------------------------------
dir=$work/kenwood
mkdir -p "$dir"
printf '.030,30.0,1,0.5,1\r\n' >"$dir/VELMARO.CNF"
e2e_start_sim "$sim" "$dir" 1
port=$(e2e_free_port)
e2e_start 80 25 "$dir" "$velmaro" --com1 "$E2E_SIM_PTY" --listen="$port" --tx-limit=4 --tx-log=tx.log 1
e2e_wait_for "Clients: 0" 15

# A setting, a read and an unended line, then the client's end of sending.
expect "half-close on the Kenwood link" "$(net halfclose "$port" 'F 7074000\nf\nm')" 'RPRT 0\n7074000\nUSB\n2400\n<EOF>'
grep -q '> FA00007074000;' "$dir/trace" || e2e_fail "the half-closed client's setting did not reach the radio"
e2e_wait_for " 7.074.00 " 3

expect "a line outside ASCII" "$(net ask "$port" 'b CQ CQ\xb0' f | tr '\n' ' ')" 'RPRT -1\n 7074000\n '

# While a frequency is typed (VFO B's field) and while the exit question
# waits, a client's setting is carried out and answered, not refused as busy;
# VFO A shows it once the field has gone.
e2e_send b
e2e_send_text 21
e2e_wait_for "VFO B:  21" 3
expect "F while a frequency is typed" "$(net ask "$port" 'F 7100000' f | tr '\n' ' ')" 'RPRT 0\n 7100000\n '
grep -q '> FA00007100000;' "$dir/trace" || e2e_fail "the setting made while a frequency was typed did not reach the radio"
e2e_send Escape
e2e_wait_for "VFO A:   7.100.00" 3
e2e_send Escape
e2e_wait_for "ARE YOU SURE (Y/N)?"
expect "F while the exit question waits" "$(net ask "$port" 'F 7074000' f | tr '\n' ' ')" 'RPRT 0\n 7074000\n '
e2e_send n
e2e_wait_for "VFO A:   7.074.00" 3

expect "a crowd of 100 idle and slow connections" "$(net crowd "$port" 100)" 20
e2e_wait_for "Clients: 0" 15

# One owner: A keys and holds; B is refused; the title names A and its time.
net hold "$port" 2.5 '\client_version E2E-A' 'T 1' >"$work/a.out" &
holder=$!
e2e_wait_for "TRANSMITTING" 5
expect "another client's T 1" "$(net ask "$port" 'T 1' 'T 0' | tr '\n' ' ')" 'RPRT -9\n RPRT -9\n '
e2e_wait_for "E2E-A 0:0" 3
wait "$holder"
grep -qx 'RPRT 0\\n' "$work/a.out" || e2e_fail "the owner's T 1: $(cat "$work/a.out")"
# The owner's connection has ended: its transmitter went back to receive.
e2e_wait_gone "TRANSMITTING" 5
e2e_wait_for "Clients: 0" 5

# --tx-limit=4: a client that keys and keeps talking is put back to receive.
started=$(date +%s)
net hold "$port" 7 'T 1' >"$work/limit.out"
grep -q '^0\\n$' "$work/limit.out" || e2e_fail "the transmit limit did not unkey: $(tr '\n' ' ' <"$work/limit.out")"
keyed=$(grep -c '^1\\n$' "$work/limit.out")
[ "$keyed" -ge 5 ] && [ "$keyed" -le 11 ] || e2e_fail "keyed for $keyed reads of 0.5 s (limit 4 s)"
echo "ok: --tx-limit"

# The journal: one line each, the owner named.
[ "$(wc -l <"$dir/tx.log")" = 2 ] || e2e_fail "tx.log: $(cat "$dir/tx.log")"
grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z [0-9.]+ 7074000 USB E2E-A$' "$dir/tx.log" || e2e_fail "tx.log: $(cat "$dir/tx.log")"
sed -n 2p "$dir/tx.log" | grep -Eq ' ([4-5])\.[0-9] 7074000 USB 127\.0\.0\.1:[0-9]+$' || e2e_fail "tx.log: $(cat "$dir/tx.log")"
echo "ok: --tx-log"
e2e_stop_program

# --- The Hamlib link: velmaro-sim's TS-590SG behind rigctld. -----------------
if command -v rigctld >/dev/null; then
  e2e_sim radio 2037
  port=$(e2e_free_port)
  e2e_config
  e2e_run --rig=2037 --speed=9600 "$E2E_WORK/radio" --listen="$port"
  e2e_wait_for "TS-590SG @ COM1:" 20
  e2e_wait_for "Clients: 0" 10
  expect "half-close on the Hamlib link" "$(net halfclose "$port" 'F 7074000\nf')" 'RPRT 0\n7074000\n<EOF>'
  e2e_wait_received radio "FA00007074000;"
  e2e_wait_for " 7.074.00 " 3
  e2e_quit
else
  echo "skipped: the Hamlib link (no rigctld)"
fi

# --- The unix socket and the allow-list. -------------------------------------
dir=$work/unix
mkdir -p "$dir"
printf '.030,30.0,1,0.5,1\r\n' >"$dir/VELMARO.CNF"
e2e_start_sim "$sim" "$dir" 1
e2e_start 80 25 "$dir" "$velmaro" --com1 "$E2E_SIM_PTY" --listen=unix:rig.sock 1
e2e_wait_for "Clients: 0" 15
[ -S "$dir/rig.sock" ] || e2e_fail "no socket at rig.sock"
expect "the unix socket's mode" "$(stat -c %a "$dir/rig.sock")" 600
expect "a read on the unix socket" "$(net ask "unix:$dir/rig.sock" f)" '14195000\n'
e2e_send Escape
e2e_wait_for "ARE YOU SURE (Y/N)?"
e2e_send y
for _ in $(seq 50); do [ -e "$dir/rig.sock" ] || break; sleep 0.1; done
[ -e "$dir/rig.sock" ] && e2e_fail "the socket outlived the program"
echo "ok: the socket is gone after the end"
e2e_stop_program

dir=$work/allow
mkdir -p "$dir"
printf '.030,30.0,1,0.5,1\r\n' >"$dir/VELMARO.CNF"
e2e_start_sim "$sim" "$dir" 1
port=$(e2e_free_port)
e2e_start 80 25 "$dir" "$velmaro" --com1 "$E2E_SIM_PTY" --listen="$port" --allow=127.0.0.2/32 --trace=velmaro.trace \
  --tx-log=/dev/full 1
e2e_wait_for "Clients: 0" 15
expect "a peer of the allow-list" "$(net refused "$port" 127.0.0.2)" 'answered 14195000\n'
expect "the local address" "$(net ask "$port" f)" '14195000\n'
expect "a peer outside the allow-list" "$(net refused "$port" 127.0.0.3)" closed
grep -q "refused 127.0.0.3:" "$dir/velmaro.trace" || e2e_fail "the refused peer is not in the trace"
echo "ok: the refused peer is in the trace"
# A journal line on a full disk: told in the bottom border, kept in the trace.
expect "a transmission while the journal is full" "$(net ask "$port" 'T 1' 'T 0' | tr '\n' ' ')" 'RPRT 0\n RPRT 0\n '
e2e_wait_for "Tx log not written: cannot write /dev/full: No space left on device" 5
grep -q "tx-log not written (cannot write /dev/full: No space left on device): .* 127\.0\.0\.1:" "$dir/velmaro.trace" ||
  e2e_fail "the journal line is not in the trace"
echo "ok: a journal line not written is told and traced"
# A journal that cannot be opened is refused at start.
message=$("$velmaro" --simulate --tx-log="$dir/none/tx.log" </dev/null 2>&1)
status=$?
expect "the exit status with a journal in no directory" "$status" 1
case $message in *"--tx-log"*"No such file or directory"*) echo "ok: the journal refused at start" ;; *) e2e_fail "--tx-log in no directory: $message" ;; esac
message=$("$velmaro" --simulate --listen="0.0.0.0:$(e2e_free_port)" </dev/null 2>&1)
case $message in *"--allow"*) echo "ok: 0.0.0.0 without --allow refused" ;; *) e2e_fail "0.0.0.0 without --allow: $message" ;; esac
e2e_stop_program
echo "all passed"
