#!/usr/bin/env bash
# The memory page against velmaro-sim: a memory saved with a comment lands in
# VELMARO.MEM byte for byte, survives a restart, recalls the radio with the
# expected commands on the wire (read off the radio's trace), and F4 lists
# the memory files of the directory.
set -u

build=$(cd "${1:?usage: test_memory.sh BUILD_DIR}" && pwd)
. "$(dirname "$0")/lib.sh"

velmaro="$build/velmaro"
sim="$build/velmaro-sim"
[ -x "$velmaro" ] && [ -x "$sim" ] || e2e_fail "velmaro and velmaro-sim are not built in $build"

work=$(mktemp -d /tmp/velmaro-memory.XXXXXX)
cleanup() {
  e2e_cleanup
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

e2e_start_sim "$sim" "$work" 1
trace="$work/trace"
panel="$work/panel"
pty=$E2E_SIM_PTY

# A configuration file, so that the about screen does not come first, and a
# second memory file for the chooser to list.
printf '.030,30.0,1,0.5,1\r\n' >"$work/VELMARO.CNF"
head -c 1100 /dev/zero >"$work/OTHER.MEM"

# The radio on VFO A, 14.250 MHz USB, before the first start.
echo "FA00014250000;" >"$panel"

# Runs velmaro in the work directory until TEXT shows. The exit status goes
# to a file: tmux now and then marks a pane dead without one.
start_velmaro() {
  e2e_tmux kill-session -t "$E2E_TARGET" 2>/dev/null
  rm -f "$work/status"
  e2e_start 80 25 "$work" sh -c '"$@"; echo "$?" >status' velmaro "$velmaro" --com1 "$pty"
  e2e_wait_for "$1"
}

quit_velmaro() {
  e2e_send Escape
  e2e_wait_for "ARE YOU SURE"
  e2e_send y
  e2e_wait_exit >/dev/null 2>&1
  local status
  status=$(cat "$work/status" 2>/dev/null)
  [ "$status" = 0 ] || e2e_fail "velmaro ended with status '$status'"
}

open_page() {
  e2e_send o
  e2e_wait_for "TS-940S LOCAL MEMORY CONTROL"
  e2e_wait_for "FILE = VELMARO"
}

# The list row of memory 6 (screen row 8) from the number to the comment.
memory_row() {
  local line
  line=$(e2e_row 8)
  echo "${line:1:56}"
}

# The commands the radio received after line N of the trace, without the
# status poll's queries.
commands_after() {
  tail -n +"$(($1 + 1))" "$trace" | sed -n 's/^[0-9.]* > //p' | grep -v -x -e 'IF;' -e 'FA;' -e 'FB;' -e 'LK;'
}

start_velmaro "14.250.00"
open_page
# The page's status box follows the radio.
e2e_wait_for "Freq.: 14.250.00"
e2e_wait_for "MODE.: USB"

# Save into memory 6 (selected on the first opening) with a comment.
e2e_send F1
e2e_send_text "E2E-TEST"
e2e_send Enter
e2e_wait_for "E2E-TEST"
# The field's marker goes when the row is painted again after the store.
e2e_wait_gone ">E2E-TEST"
row=$(memory_row)
case "$row" in
  "  6   14.250.00   USB    A    E2E-TEST"*) ;;
  *) e2e_fail "memory 6 shows \"$row\"" ;;
esac
e2e_send Escape
e2e_wait_gone "LOCAL MEMORY CONTROL"
quit_velmaro

# The file: 22 records, memory 6 as saved, every other byte NUL.
expected="$work/expected.mem"
{
  head -c 250 /dev/zero
  printf '%s' "00014250000" "0" "2" "E2E-TEST                 " "0" "00007050000"
  head -c 800 /dev/zero
} >"$expected"
cmp "$work/VELMARO.MEM" "$expected" ||
  e2e_fail "VELMARO.MEM differs: $(od -c "$work/VELMARO.MEM" | head -n 30)"

# Elsewhere on the band and in CW, then a new run: the memory is still there.
echo "FA00021000000;" >"$panel"
echo "MD3;" >"$panel"
start_velmaro "21.000.00"
open_page
e2e_wait_for "E2E-TEST"
row=$(memory_row)
case "$row" in
  "  6   14.250.00   USB    A    E2E-TEST"*) ;;
  *) e2e_fail "after the restart memory 6 shows \"$row\"" ;;
esac

# Enter recalls it: the whole sequence, in order, on the wire.
mark=$(wc -l <"$trace")
e2e_send Enter
e2e_wait_for "Freq.: 14.250.00"
e2e_wait_for "MODE.: USB"
sent=$(commands_after "$mark" | head -n 4 | tr '\n' ' ')
[ "$sent" = "SP0; FN0; FA00014250000; MD2; " ] || e2e_fail "the recall sent: $sent"

# F4 lists both memory files; Esc keeps the file.
e2e_send F4
e2e_wait_for "Available Memory files:"
e2e_wait_for "OTHER.MEM"
e2e_wait_for "VELMARO.MEM"
e2e_send Escape
e2e_wait_gone "Available Memory files:"
e2e_wait_for "FILE = VELMARO"
e2e_wait_for "E2E-TEST"

e2e_send Escape
e2e_wait_gone "LOCAL MEMORY CONTROL"
e2e_wait_for "14.250.00"
quit_velmaro
cmp "$work/VELMARO.MEM" "$expected" || e2e_fail "the second run changed VELMARO.MEM"
echo "memory page end to end: ok"
