#!/usr/bin/env bash
# The memory page against velmaro-sim: a memory saved with a comment lands in
# VELMARO.MEM byte for byte, survives a restart, recalls the radio with the
# expected commands on the wire (read off the radio's trace), and F4 lists
# the memory files of the directory.
. "$(dirname "$0")/lib.sh"
e2e_init memory "${1:-}" velmaro velmaro-sim tmux
work=$E2E_WORK

e2e_sim radio 1
pty=$E2E_SIM_PTY

# A configuration file, so that the about screen does not come first, and a
# second memory file for the chooser to list.
e2e_config
head -c 1100 /dev/zero >"$work/OTHER.MEM"

# The radio on VFO A, 14.250 MHz USB, before the first start.
e2e_panel radio "FA00014250000;"

# Runs velmaro in the work directory until TEXT shows.
start_velmaro() {
  e2e_stop_program
  e2e_run --com1 "$pty"
  e2e_wait_for "$1"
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
e2e_quit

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
e2e_panel radio "FA00021000000;"
e2e_panel radio "MD3;"
start_velmaro "21.000.00"
open_page
e2e_wait_for "E2E-TEST"
row=$(memory_row)
case "$row" in
  "  6   14.250.00   USB    A    E2E-TEST"*) ;;
  *) e2e_fail "after the restart memory 6 shows \"$row\"" ;;
esac

# Enter recalls it: the whole sequence, in order, on the wire.
mark=$(e2e_trace_lines radio)
e2e_send Enter
e2e_wait_for "Freq.: 14.250.00"
e2e_wait_for "MODE.: USB"
sent=$(e2e_settings radio "$mark" | head -n 4 | tr '\n' ' ')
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
e2e_quit
cmp "$work/VELMARO.MEM" "$expected" || e2e_fail "the second run changed VELMARO.MEM"
echo "memory page end to end: ok"
