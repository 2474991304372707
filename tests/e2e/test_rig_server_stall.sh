#!/usr/bin/env bash
# A terminal that stops reading (a stalled SSH session) stalls neither the
# radio nor the network clients: the screen lags, the answers and the status
# poll do not (tests/e2e/stalled_terminal.py).
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
e2e_init stall "${1:-}" velmaro velmaro-sim python3
build=$E2E_BIN work=$E2E_WORK
printf '.030,30.0,1,0.5,1\r\n' >"$work/VELMARO.CNF"
e2e_start_sim "$build/velmaro-sim" "$work" 1 --baud 0
python3 "$here/stalled_terminal.py" "$build/velmaro" "$E2E_SIM_PTY" "$work/trace" || e2e_fail "the stalled terminal held up the program"
