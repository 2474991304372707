#!/usr/bin/env bash
# The Hamlib link on velmaro-sim's two radios of today, through Hamlib's own
# drivers: the IC-7300 (CI-V, Hamlib's model 3073) and the TS-590SG (2037).
#
#   test_hamlib_modern.sh BUILD_DIR ic7300|ts590sg
#
# 1. The one command a new user types, "velmaro --rig=NAME sim": velmaro-sim
#    as that radio behind a rigctld child at the radio's own line speed; the
#    main screen shows the radio's name and frequency.
# 2. Every main key on the radio's own wire (velmaro-sim's trace: CI-V
#    frames in hex for the IC-7300, text commands for the TS-590SG), the
#    mode list, a memory saved and recalled, and a short scan. Where Hamlib
#    4.5.4's driver cannot do a thing, the row says so and checks what the
#    program does instead: the key sends nothing and the field stays blank.
# 3. The IC-7300's line down, then junk on it: the notice and the
#    link-failure dialog through the Hamlib link, "Y" brings the radio back
#    once the line is sound.
#
# `make test` runs each personality as a test of its own
# (e2e.hamlib_modern.ic7300, e2e.hamlib_modern.ts590sg).
. "$(dirname "$0")/lib.sh"
e2e_init hamlib_modern "${1:-}" velmaro velmaro-sim tmux rigctld python3
personality=${2:-}

case $personality in
  ic7300)
    name=IC-7300 number=3073 speed=19200
    # The front panel in CI-V hex: 3.550 MHz, LSB.
    moved=("05 00 00 55 03 00" "06 00 01")
    recalled_frequency="FE FE 94 E0 25 00 00 00 25 14 00 FD"
    recalled_mode="FE FE 94 E0 26 00 03 00 01 FD"
    # A frequency from 14.000 to 14.100 MHz on VFO A.
    scan_step="FE FE 94 E0 25 00 [0-9]{2} [0-9]{2} (0[0-9]|10) 14 00 FD"
    ;;
  ts590sg)
    name=TS-590SG number=2037 speed=9600
    moved=("FA00003550000;" "MD1;")
    recalled_frequency="FA00014250000;"
    recalled_mode="MD3;"
    scan_step="FA000140[0-9]{5};|FA00014100000;"
    ;;
  *) e2e_fail "usage: $(basename "$0") BUILD_DIR ic7300|ts590sg" ;;
esac

# What velmaro-sim received from line AFTER on: each frame or command whole
# (a CI-V frame is its bytes in hex, separated by blanks).
received() { tail -n +"$((${2:-0} + 1))" "$E2E_WORK/$1.trace" | awk '$2 == ">" { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }
_has_received() { received radio "$2" | grep -q -x -F -- "$1"; }
# A CI-V command to the radio at 94h from the controller at E0h.
civ() { echo "FE FE 94 E0 $* FD"; }

# step WHAT EXPECTED [SCREEN] -- KEYS...: the keys go to the program, the
# radio receives EXPECTED (one frame or command, whole) after them, and
# SCREEN (when not empty) appears.
step() {
  local what=$1 expected=$2 screen=${3:-} from
  shift 3
  [ "${1:-}" = "--" ] && shift
  from=$(e2e_trace_lines radio)
  for key in "$@"; do
    case $key in
      text:*) e2e_send_text "${key#text:}" ;;
      *) e2e_send "$key" ;;
    esac
  done
  local tries=200
  until _has_received "$expected" "$from"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || e2e_fail "$what: the radio did not receive '$expected' within 10s; it received:
$(received radio "$from" | grep -v -x -F -f "$E2E_WORK/poll" | sort -u)"
    sleep 0.05
  done
  [ -z "$screen" ] || e2e_wait_for "$screen" 5
  echo "ok: $what"
}

# refused WHAT SCREEN_ROW SCREEN_COLUMN WIDTH EXPECTED_CELLS -- KEYS...: what
# Hamlib's driver cannot do: after the keys the radio received nothing but
# the status poll's reads, and the cells read as expected.
refused() {
  local what=$1 row=$2 column=$3 width=$4 cells=$5 from settings
  shift 5
  [ "${1:-}" = "--" ] && shift
  from=$(e2e_trace_lines radio)
  e2e_send "$@"
  sleep 1.5
  settings=$(received radio "$from" | grep -v -x -F -f "$E2E_WORK/poll") || true
  [ -z "$settings" ] || e2e_fail "$what: the radio received $(paste -sd '|' <<<"$settings")"
  [ "$(e2e_cells "$row" "$column" "$width")" = "$cells" ] ||
    e2e_fail "$what: the screen shows '$(e2e_cells "$row" "$column" "$width")', expected '$cells'"
  echo "ok: $what (refused)"
}

# The status poll's reads: what the radio receives while no key is pressed,
# over more than the 5 s in which the rare reads (split, RIT, XIT, lock)
# come round, so that one of them in a refused key's window is not taken
# for the key's.
learn_poll() {
  local from
  from=$(e2e_trace_lines radio)
  sleep 5.6
  received radio "$from" | sort -u >"$E2E_WORK/poll"
  [ -s "$E2E_WORK/poll" ] || e2e_fail "the program does not poll the radio"
}

# --- 1. The one command.
trace=$E2E_WORK/velmaro.trace
e2e_config
e2e_run --rig="$name" sim --trace "$trace"
e2e_wait_for "$name @ COM1:" 20
e2e_wait_for "VFO A:  14.195.00" 10
grep -q "rigctld started (pid [0-9]*): .*-m $number -r /.* -s $speed " "$trace" ||
  e2e_fail "no rigctld -m $number at $speed bit/s on velmaro-sim's pty: $(grep 'rigctld started' "$trace")"
pgrep -f "velmaro-sim --model $number\$" >/dev/null || e2e_fail "no velmaro-sim --model $number runs"
e2e_quit
e2e_expect_restored
grep -qx "rig=$number" "$E2E_WORK/VELMARO.RIG" || e2e_fail "VELMARO.RIG: $(cat "$E2E_WORK/VELMARO.RIG")"
echo "ok: velmaro --rig=$name sim"

# --- 2. The keys on the wire: velmaro-sim with its trace behind the link.
rm -f "$E2E_WORK/VELMARO.RIG"
e2e_sim radio "$number"
e2e_config
e2e_run --rig="$number" --speed="$speed" "$E2E_WORK/radio"
e2e_wait_for "$name @ COM1:" 20
e2e_wait_for "VFO A:  14.195.00" 10
e2e_wait_for "VFO B:   7.050.00" 5
learn_poll
_in_use() { [ "$(e2e_cells 6 3 5)" = "$1" ]; }
_shows_no_lock() { [ "$(e2e_cells 8 3 4)" = "    " ]; }

if [ "$personality" = ic7300 ]; then
  # Hamlib's IC-7300 driver sets the frequency of the VFO in use with 25 00
  # (the selected VFO), then selects VFO A again (07 00).
  step "PgUp" "$(civ 25 00 10 50 19 14 00)" "VFO A:  14.195.01" -- PPage
  step "PgDn" "$(civ 25 00 00 50 19 14 00)" "VFO A:  14.195.00" -- NPage
  step "a: VFO A typed" "$(civ 25 00 00 00 25 14 00)" "VFO A:  14.250.00" -- a text:14.250.00 Enter
  step "b: VFO B typed" "$(civ 25 01 00 00 03 07 00)" "VFO B:   7.030.00" -- b text:7.030.00 Enter
  step "=: VFO B takes VFO A's frequency" "$(civ 25 01 00 00 25 14 00)" "VFO B:  14.250.00" -- =
  step "b: VFO B typed again" "$(civ 25 01 00 00 03 07 00)" "VFO B:   7.030.00" -- b text:7.030.00 Enter
  # The IC-7300 cannot report its VFO (Hamlib 4.5.4's driver has no get_vfo
  # for it): the program shows the VFO it selected, and a VFO chosen on the
  # front panel is not followed.
  step "v: VFO B in use" "$(civ 07 01)" "" -- v
  e2e_wait_until 5 "VFO B not shown in use" _in_use "VFO B"
  step "v: VFO A in use" "$(civ 07 00)" "" -- v
  e2e_wait_until 5 "VFO A not shown in use" _in_use "VFO A"
  e2e_panel radio "07 01"
  sleep 1.5
  _in_use "VFO A" || e2e_fail "a VFO chosen on the IC-7300's front panel is shown: $(e2e_cells 6 3 5)"
  step "v: VFO A selected again" "$(civ 07 00)" "" -- v v
  # (Hamlib 4.5.4's driver sets the other VFO's mode with 26 00, the
  # selected VFO's, instead of 26 01; the program sets modes only on the
  # VFO in use, with M, and never asks for that.)
  step "s: split on" "$(civ 0F 01)" "SPLIT" -- s
  step "s: split off" "$(civ 0F 00)" "" -- s
  e2e_wait_gone "SPLIT" 5
  step "r: RIT on" "$(civ 21 01 01)" "RIT: +0.00 KHz." -- r
  step "Right: the offset 10 Hz up" "$(civ 21 00 10 00 00)" "RIT: +0.01 KHz." -- Right
  step "x: XIT (the radio's TX offset) on" "$(civ 21 02 01)" "XIT: +0.01" -- x
  step "z: the offset zero" "$(civ 21 00 00 00 00)" "RIT: +0.00 KHz." -- z
  step "r: RIT off" "$(civ 21 01 00)" "" -- r
  step "x: XIT off" "$(civ 21 02 00)" "RIT: off" -- x
  step "l: lock on" "$(civ 16 50 01)" "LOCK" -- l
  step "l: lock off" "$(civ 16 50 00)" "" -- l
  e2e_wait_until 5 "LOCK still shown" _shows_no_lock
  step "Space: transmit" "$(civ 1C 00 01)" "TRANSMITTING" -- Space
  step "Space: receive" "$(civ 1C 00 00)" "" -- Space
  e2e_wait_gone "TRANSMITTING" 5
  # The mode list: the IC-7300's modes by Hamlib's names; CW one below USB.
  e2e_send m
  e2e_wait_for " RTTY " 5
  step "m: CW" "$(civ 26 00 03 00 01)" "from:  CW " -- Down Enter
else
  step "PgUp" "FA00014195010;" "VFO A:  14.195.01" -- PPage
  step "PgDn" "FA00014195000;" "VFO A:  14.195.00" -- NPage
  step "a: VFO A typed" "FA00014250000;" "VFO A:  14.250.00" -- a text:14.250.00 Enter
  step "b: VFO B typed" "FB00007030000;" "VFO B:   7.030.00" -- b text:7.030.00 Enter
  step "=: VFO B takes VFO A's frequency" "FB00014250000;" "VFO B:  14.250.00" -- =
  step "b: VFO B typed again" "FB00007030000;" "VFO B:   7.030.00" -- b text:7.030.00 Enter
  step "v: VFO B in use" "FR1;" "" -- v
  e2e_wait_until 5 "VFO B not shown in use" _in_use "VFO B"
  step "v: VFO A in use" "FR0;" "" -- v
  e2e_wait_until 5 "VFO A not shown in use" _in_use "VFO A"
  step "s: split on" "FT1;" "SPLIT" -- s
  step "s: split off" "FT0;" "" -- s
  e2e_wait_gone "SPLIT" 5
  # Hamlib 4.5.4's TS-590SG driver has no RIT and no XIT function (rigctl's
  # u RIT and U XIT: "Feature not available"), but reads and sets the
  # offset (j, J): the RIT field shows the offset the radio reports, the
  # offset keys set it through J (the driver switches RIT on with RT1; when
  # RIT and XIT are both off, then moves the offset with RU/RD), and r and x
  # send nothing. (The driver answers a read of the offset within half a
  # second of its last status read from that read: the new offset shows
  # with a later read.)
  e2e_wait_for "RIT: +0.00 KHz." 5
  step "Right: the offset 10 Hz up" "RU00010;" "" -- Right
  e2e_wait_for "RIT: +0.01 KHz." 15
  # A key soon after a step, while the driver would still reckon from its
  # reply of before the step: the radio ends where the keys say.
  step "Right: 10 Hz up again" "RU00010;" "" -- Right
  e2e_send Right
  e2e_wait_for "RIT: +0.03 KHz." 15
  step "Left: 10 Hz down" "RD00010;" "" -- Left
  e2e_send z
  e2e_wait_for "RIT: +0.00 KHz." 15
  step "Right: 10 Hz up" "RU00010;" "" -- Right
  e2e_wait_for "RIT: +0.01 KHz." 15
  refused "r: no RIT switch through the driver" 9 54 22 "RIT: +0.01 KHz.  <←→> " -- r
  refused "x: no XIT switch through the driver" 10 50 28 "$(printf '%28s' '')" -- x
  step "z: the offset zero" "RD00010;" "" -- z
  e2e_wait_for "RIT: +0.00 KHz." 15
  step "l: lock on" "LK1;" "LOCK" -- l
  step "l: lock off" "LK0;" "" -- l
  e2e_wait_until 5 "LOCK still shown" _shows_no_lock
  step "Space: transmit" "TX;" "TRANSMITTING" -- Space
  step "Space: receive" "RX;" "" -- Space
  e2e_wait_gone "TRANSMITTING" 5
  e2e_send m
  e2e_wait_for " RTTY " 5
  step "m: CW" "MD3;" "from:  CW " -- Down Enter
fi

# o: VFO A at 14.250 MHz in CW saved to memory 1, the radio moved on its
# front panel, the memory recalled: the frequency and the mode go back.
e2e_send o
e2e_wait_for "$name LOCAL MEMORY CONTROL" 5
e2e_wait_for "Freq.: 14.250.00" 5
e2e_send F1
e2e_send_text "MODERN"
e2e_send Enter
e2e_wait_for "MODERN" 5
e2e_send Escape
e2e_wait_gone "LOCAL MEMORY CONTROL" 5
for line in "${moved[@]}"; do e2e_panel radio "$line"; done
e2e_wait_for "VFO A:   3.550.00" 5
e2e_wait_for "from:  LSB " 5
e2e_send o
e2e_wait_for "MODERN" 5
from=$(e2e_trace_lines radio)
e2e_send Enter
e2e_wait_until 10 "recall: the frequency did not reach the radio" _has_received "$recalled_frequency" "$from"
e2e_wait_until 10 "recall: the mode did not reach the radio" _has_received "$recalled_mode" "$from"
e2e_send Escape
e2e_wait_gone "LOCAL MEMORY CONTROL" 5
e2e_wait_for "VFO A:  14.250.00" 5
e2e_wait_for "from:  CW " 5
echo "ok: memory saved and recalled"

# p: a scan from 14.0 to 14.1 MHz steps the radio through the range.
e2e_send p
e2e_wait_for "PROGRAM SCAN CONTROL" 5
e2e_send l
e2e_send_text "14.0"
e2e_send Enter
e2e_send u
e2e_send_text "14.1"
e2e_send Enter
e2e_send p
e2e_send_text "0.25"
e2e_send Enter
e2e_wait_for "Pause Time:  0.25" 5
from=$(e2e_trace_lines radio)
e2e_send Space
e2e_wait_for "SCANNING" 5
_scanned() { [ "$(received radio "$from" | grep -c -x -E -- "$scan_step")" -ge 3 ]; }
e2e_wait_until 10 "the scan did not step the radio through 14.0-14.1 MHz" _scanned
e2e_send x
e2e_wait_gone "SCANNING" 5
e2e_send Escape
e2e_wait_for "<Esc>  EXIT VELMARO Program" 5
echo "ok: a short scan"

if [ "$personality" = ic7300 ]; then
  # The CI-V line down: Hamlib's driver times out behind rigctld; the notice,
  # then the dialog. The line back up and "Y": a new rigctld on it, the
  # radio shown again, and it follows the front panel.
  e2e_panel radio "LINK DOWN"
  e2e_wait_for "I/O Waiting!" 10
  e2e_wait_for "Do you want to try again (Y/N)?" 30
  e2e_panel radio "LINK UP"
  sleep 0.5
  e2e_send y
  e2e_wait_for "$name @ COM1:" 20
  e2e_wait_gone "I/O Waiting!" 10
  e2e_panel radio "05 00 00 00 21 00"
  e2e_wait_for "VFO A:  21.000.00" 10
  echo "ok: the line down, then back"
  # Junk on the line: every reply with the high bit set, which Hamlib's
  # driver reads as digits of a frequency far outside the radio's ranges
  # and reports with no error. The notice, the dialog, and "Y" once the
  # line is sound.
  e2e_panel radio "JUNK HIGH"
  e2e_wait_for "I/O Waiting!" 10
  e2e_wait_for "Do you want to try again (Y/N)?" 20
  e2e_panel radio "JUNK OFF"
  e2e_send y
  e2e_wait_for "$name @ COM1:" 20
  e2e_wait_for "VFO A:  21.000.00" 10
  e2e_wait_gone "I/O Waiting!" 10
  echo "ok: junk on the line, then a sound line"
fi

e2e_quit
e2e_expect_restored
e2e_exit
