#!/usr/bin/env bash
# The Hamlib link on radios that leave reads unanswered, as real firmware
# does: velmaro-sim's IC-7300 and TS-590SG with RIT, XIT and the lock left
# unanswered from the start (--fault mute=...), through real rigctld, whose
# driver spends its time-out times its tries on each of them.
#
#   test_hamlib_unanswered.sh BUILD_DIR ic7300|ts590sg
#
# 1. The main screen stands on the frequency and the mode before rigctld has
#    given up on the first unanswered read; the other reads are probed after.
# 2. What the radio does not answer is blank, its key help gone and its key
#    refused (nothing goes to the radio); no "I/O Waiting!", no dialog, the
#    clock runs and the frequency follows the front panel.
# 3. A read that stops answering while the program runs (MUTE on the control
#    pipe): its field goes blank and its key help with it; the link stays up.
#
# `make test` runs each personality as a test of its own
# (e2e.hamlib_unanswered.ic7300, e2e.hamlib_unanswered.ts590sg).
. "$(dirname "$0")/lib.sh"
e2e_init hamlib_unanswered "${1:-}" velmaro velmaro-sim tmux rigctld
personality=${2:-}

case $personality in
  ic7300)
    # RIT, XIT and their offset (21h) and the lock (16 50); mid-run the split
    # (0F). The front panel in CI-V hex: 3.550 MHz.
    name=IC-7300 number=3073 speed=19200 muted=21+1650
    lock_sent="FE FE 94 E0 16 50 01 FD" rit_sent="FE FE 94 E0 21 01 01 FD"
    moved="05 00 00 55 03 00" moved_again="05 00 00 00 07 00"
    stop="MUTE 0F" stopped_help="<S>  Split VFO On/Off" stopped_cells=""
    ;;
  ts590sg)
    # Hamlib 4.5.4's TS-590SG driver has no RIT and no XIT function; RT, XT
    # and LK left unanswered; mid-run the status read (IF), which gives the
    # driver the VFO, PTT, split and the offset.
    name=TS-590SG number=2037 speed=9600 muted=RT+XT+LK
    lock_sent="LK1;" rit_sent="RT1;"
    moved="FA00003550000;" moved_again="FA00007000000;"
    stop="MUTE IF" stopped_help="<Z>  ZERO RIT/XIT" stopped_cells=""
    ;;
  *) e2e_fail "usage: $(basename "$0") BUILD_DIR ic7300|ts590sg" ;;
esac

received() { tail -n +"$((${2:-0} + 1))" "$E2E_WORK/$1.trace" | awk '$2 == ">" { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }
trace=$E2E_WORK/velmaro.trace
left_out() { grep -c "left out of the poll" "$trace" || true; }
no_notice() {
  if e2e_screen | grep -qF -e "I/O Waiting!" -e "try again"; then
    e2e_fail "$1: the notice or the dialog stands: $(e2e_row 2)"
  fi
}

e2e_sim radio "$number" --baud "$speed" --fault "mute=$muted"
e2e_config
started=$(date +%s.%N)
e2e_run --rig="$number" --speed="$speed" "$E2E_WORK/radio" --trace "$trace"
# 1. The main screen stands on the frequency and the mode, well before the
#    driver gives up on an unanswered read (4 s and more).
e2e_wait_for "VFO A:  14.195.00" 10
stood=$(date +%s.%N)
e2e_wait_for "$name @ COM1:" 5
awk -v a="$started" -v b="$stood" 'BEGIN { exit !(b - a < 3.5) }' ||
  e2e_fail "the main screen stood only after $(awk -v a="$started" -v b="$stood" 'BEGIN { print b - a }') s"
echo "ok: the main screen stands on the frequency and the mode"

# 2. The probes of RIT, XIT and the lock end; their fields are blank, their
#    keys gone from the help and refused.
_probed() { grep -q "left out of the poll: get_func: currVFO LOCK" "$trace"; }
e2e_wait_until 30 "the lock's probe did not end" _probed
no_notice "after the probes"
e2e_wait_gone "<L>  LOCK Frequency On/Off" 5
e2e_wait_gone "<R>  RIT On/Off" 5
e2e_wait_gone "<X>  XIT On/Off" 5
e2e_wait_gone "<I>  Select RADIO" 5
# On Hamlib's Kenwood drivers the RIT field is the offset's, which the
# TS-590SG gives through IF; on the IC-7300 it goes with 21h.
if [ "$personality" = ic7300 ] && [ "$(e2e_cells 9 54 22)" != "                      " ]; then
  e2e_fail "the RIT field is not blank: '$(e2e_cells 9 54 22)'"
fi
[ "$(e2e_cells 8 3 4)" = "    " ] || e2e_fail "the LOCK field is not blank: '$(e2e_cells 8 3 4)'"
from=$(e2e_trace_lines radio)
e2e_send l
e2e_send r
e2e_send x
# What a refused key would have sent would be on the radio's wire by the
# next poll's answers.
_polled() { [ "$(received radio "$from" | wc -l)" -ge 8 ]; }
e2e_wait_until 10 "the poll stopped" _polled
if received radio "$from" | grep -q -x -F -e "$lock_sent" -e "$rit_sent"; then
  e2e_fail "a refused key went to the radio: $(received radio "$from" | sort -u | tr '\n' '|')"
fi
[ "$(e2e_cells 8 3 4)" = "    " ] || e2e_fail "l showed a lock: '$(e2e_cells 8 3 4)'"
echo "ok: RIT, XIT and the lock blank, their keys gone and refused"

# The link stays up: the clock runs, the frequency follows the front panel.
clock=$(e2e_cells 2 71 8)
_ticked() { [ "$(e2e_cells 2 71 8)" != "$clock" ]; }
e2e_wait_until 5 "the clock stands still" _ticked
e2e_panel radio "$moved"
e2e_wait_for "VFO A:   3.550.00" 5
no_notice "with the front panel moved"
echo "ok: the link stays up"

# 3. A read that stops answering mid-run: its field blank, the link up.
e2e_panel radio "$stop"
_blank() {
  local cells
  # shellcheck disable=SC2086
  cells=$(e2e_cells $stopped_cells)
  [ -z "${cells// /}" ]
}
if [ -n "$stopped_help" ]; then
  e2e_wait_gone "$stopped_help" 30
else
  _gone() { grep -q "left out of the poll: get_vfo" "$trace"; }
  e2e_wait_until 30 "the VFO read was not left out" _gone
  e2e_wait_until 5 "the VFO name is not blank" _blank
fi
no_notice "after a read stopped answering"
# rigctld spends its time-out times its tries on each read that now goes
# unanswered (on the TS-590SG several come from the one IF) before it comes
# to the frequency again.
e2e_panel radio "$moved_again"
e2e_wait_for "VFO A:   7.000.00" 60
no_notice "at the end"
echo "ok: a read that stops answering leaves its field blank, the link up"

e2e_quit
e2e_expect_restored
echo "hamlib unanswered ($personality): ok"
