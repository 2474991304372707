#!/usr/bin/env bash
# The rig server under faults: 64 clients at once and a 65th let in (the one
# idle longest yields), garbage, a 1 MB line, high-bit bytes refused, half a
# line and silence, connections
# in a loop (tests/e2e/rig_client.py faults), with no descriptor left behind;
# and requests while a scan runs and while the link-failure dialog waits,
# answered from the state or refused as busy within a bounded time.
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
e2e_init server-faults "${1:-}" velmaro velmaro-sim tmux python3
build=$E2E_BIN velmaro=$E2E_VELMARO sim=$E2E_SIM work=$E2E_WORK
panel() { printf '%s\n' "$1" >"$work/panel"; }
# One request on a connection of its own; its answer, escaped, within SECONDS.
ask() { timeout "${2:-3}" python3 "$here/rig_client.py" ask "$port" "$1"; }

printf '.030,30.0,1,0.5,1\r\n' >"$work/VELMARO.CNF"
# The radio behind a link that stays when the pty is made anew (LINK UP).
e2e_start_sim "$sim" "$work" 1 --link "$work/radio"
port=$(e2e_free_port)
e2e_start 80 25 "$work" "$velmaro" --com1 "$work/radio" --listen="$port" 1
e2e_wait_for "Clients: 0"
pid=$(e2e_pane '#{pane_pid}')

python3 "$here/rig_client.py" faults "$port" "$pid" || e2e_fail "the server did not stand the faults"
e2e_wait_for "TS-940S @ COM1"
e2e_wait_for "VFO A:  14.195.00"

# While a scan runs, reads come from the state and settings are refused as busy.
e2e_send p
e2e_wait_for "PROGRAM SCAN CONTROL"
e2e_send l
e2e_send_text "14.0"
e2e_send Enter
e2e_send u
e2e_send_text "14.1"
e2e_send Enter
e2e_send Space
e2e_wait_for "SCANNING"
reply=$(ask f) || e2e_fail "no answer to f during the scan"
[[ "$reply" =~ ^140[0-9]{5}\\n$ ]] || e2e_fail "f during the scan: '$reply'"
reply=$(ask "F 7000000") || e2e_fail "no answer to F during the scan"
[ "$reply" = 'RPRT -14\n' ] || e2e_fail "F during the scan: '$reply'"
grep -q '> FA00007000000;' "$work/trace" && e2e_fail "a client's setting went out during the scan"
echo "ok: during a scan f is answered from the state and F refused as busy"
e2e_send x
e2e_wait_gone "SCANNING"
e2e_send Escape
e2e_wait_gone "PROGRAM SCAN CONTROL"
reply=$(ask "F 7000000") || e2e_fail "no answer to F after the scan"
[ "$reply" = 'RPRT 0\n' ] || e2e_fail "F after the scan: '$reply'"
e2e_wait_for " 7.000.00 " 1

# While the link-failure dialog waits for its key, requests still get answers.
panel "LINK DOWN"
e2e_wait_for "Do you want to try again (Y/N)?" 20
reply=$(ask f) || e2e_fail "no answer to f while the dialog waits"
[ "$reply" = '7000000\n' ] || e2e_fail "f while the dialog waits: '$reply'"
reply=$(ask "T 1") || e2e_fail "no answer to T 1 while the dialog waits"
[[ "$reply" =~ ^RPRT\ -(5|6|14)\\n$ ]] || e2e_fail "T 1 while the dialog waits: '$reply'"
echo "ok: while the dialog waits f is answered from the state and T 1 refused"
panel "LINK UP"
e2e_send y
e2e_wait_for "Clients:" 10
e2e_wait_for "TS-940S @ COM1" 10
reply=$(ask f 5) || e2e_fail "no answer after the link came back"
[ "$reply" = '7000000\n' ] || e2e_fail "f after the link came back: '$reply'"
echo "ok: the server goes on after the link came back"
echo "PASS"
