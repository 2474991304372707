#!/usr/bin/env bash
# The fault soak (tests/e2e/soak.py): velmaro in tmux against velmaro-sim on
# a faulty line that now and then goes away, keys of every page pressed in
# seeded random bursts, the screen, the wire, the files and the terminal
# checked after each. SOAK_SECONDS sets how long it runs (25 s by default, a
# short run for every test run; `make soak` runs it long), SOAK_SEED which
# keys and faults it draws (a number, or "random"; a failure prints it).
set -u
BUILD=${1:?usage: test_soak.sh BUILD_DIR}
. "$(dirname "$0")/lib.sh"
e2e_need python3 python3
e2e_need tmux tmux
python3 "$(dirname "$0")/soak.py" "$BUILD" --seconds "${SOAK_SECONDS:-25}" --seed "${SOAK_SEED:-1}"
