#!/usr/bin/env bash
# A terminal that stops reading (a stalled SSH session) stalls neither the
# radio nor the network clients: the screen lags, the answers and the status
# poll do not (tests/e2e/stalled_terminal.py).
set -u

build=$(cd "${1:?usage: test_rig_server_stall.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
[ -x "$build/velmaro" ] && [ -x "$build/velmaro-sim" ] || e2e_fail "velmaro and velmaro-sim are not built in $build"

work=$(mktemp -d /tmp/velmaro-stall.XXXXXX)
trap 'e2e_cleanup; rm -rf "$work"' EXIT
printf '.030,30.0,1,0.5,1\r\n' >"$work/VELMARO.CNF"
e2e_start_sim "$build/velmaro-sim" "$work" 1 --baud 0
python3 "$here/stalled_terminal.py" "$build/velmaro" "$E2E_SIM_PTY" "$work/trace" || e2e_fail "the stalled terminal held up the program"
