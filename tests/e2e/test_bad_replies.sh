#!/usr/bin/env bash
# Replies as old radios, interfaces and bad cables send them. A status reply
# shorter than 38 bytes but whole (ended by ";") is taken at once: the screen
# shows the radio, no notice comes, no poll waits out the 0.2 s deadline. A
# line that answers junk (NUL bytes, high-bit bytes, an endless line), after
# a good start or from the start, is a failing line: "I/O Waiting!" comes, a
# key brings the link-failure dialog, and once the line is sound again "y"
# brings the radio back; junk never names a model.
. "$(dirname "$0")/lib.sh"
e2e_init bad_replies "${1:-}" velmaro velmaro-sim tmux

DIALOG="Do you want to try again (Y/N)?"

# The longest time from a status reply to the next command, in ms, over the
# trace lines after AFTER.
longest_gap_after_status() {
  tail -n +"$(($2 + 1))" "$E2E_WORK/$1.trace" | awk '
    $2 == "<" && $3 ~ /^IF/ { at = $1; next }
    $2 == ">" && at != "" { gap = ($1 - at) * 1000; if (gap > most) most = gap; at = "" }
    END { printf "%d\n", most }'
}

# 1. Short status replies, whole: taken at once.
for length in 34 "34 PADDED" 20 3; do
  e2e_sim com1 4
  e2e_panel com1 "STATUS LENGTH $length"
  e2e_config
  e2e_run --com1 "$E2E_SIM_PTY" COM1
  e2e_wait_for "TS-440S @ COM1: "
  mark=$(e2e_trace_lines com1)
  sleep 7
  ! e2e_screen | grep -qF "I/O Waiting!" || e2e_fail "the notice came with status replies of $length bytes"
  polls=$(e2e_received com1 "$mark" | grep -c -x 'IF;')
  [ "$polls" -ge 5 ] || e2e_fail "only $polls polls in 7 s with status replies of $length bytes"
  gap=$(longest_gap_after_status com1 "$mark")
  [ "$gap" -lt 150 ] || e2e_fail "a poll waited $gap ms after a status reply of $length bytes"
  [ "$length" = 3 ] || e2e_wait_for "VFO A:  14.195.00  Mhz."
  e2e_quit
  e2e_stop_program
  e2e_stop_sims
done

# Whether the link of radio NAME was dropped after trace line AFTER (velmaro
# opened the port again: "AI0;" once more) or the dialog stands.
_dropped() { e2e_received "$1" "$2" | grep -qx 'AI0;' || e2e_screen | grep -qF "$DIALOG"; }

# A key while the notice stands drops the link when it is read at the end of
# an exchange; one pressed between two polls goes to the main screen. So a
# key without a command there ("w", refused with a tone) is pressed again
# until the link is dropped; each try a little later than a whole number of
# seconds after the last, so that the tries do not all fall between two polls.
press_until_dropped() {
  local name=$1 mark tries wait
  for tries in 1 2 3 4 5 6 7 8; do
    mark=$(e2e_trace_lines "$name")
    sleep "0.$((tries * 3 % 10))"
    e2e_send w
    for wait in $(seq 50); do
      _dropped "$name" "$mark" && return 0
      sleep 0.05
    done
  done
  e2e_fail "no key dropped the link of $name"
}

# 2. Junk after a good start: the notice, a key, the dialog; the line sound
# again and "y": the radio is back.
for junk in NUL HIGH ENDLESS; do
  e2e_sim com1 1
  e2e_config
  e2e_run --com1 "$E2E_SIM_PTY" COM1
  # A good start: the radio named and its status shown.
  e2e_wait_for "TS-940S @ COM1: "
  e2e_wait_for "VFO A:  14.195.00  Mhz."
  e2e_panel com1 "JUNK $junk"
  e2e_wait_for "I/O Waiting!" 15
  press_until_dropped com1
  e2e_wait_for "$DIALOG" 10
  e2e_panel com1 "JUNK OFF"
  sleep 0.3
  e2e_send y
  e2e_wait_for "TS-940S @ COM1: " 10
  e2e_wait_for "VFO A:  14.195.00  Mhz."
  e2e_wait_gone "I/O Waiting!" 5
  e2e_quit
  e2e_stop_program
  e2e_stop_sims
done

# 3. Junk from the start: no model is named, the title bar with the notice
# stands, a key brings the dialog.
for junk in nul high endless; do
  e2e_sim com1 1 --junk "$junk"
  e2e_config
  e2e_run --com1 "$E2E_SIM_PTY" COM1
  e2e_wait_for "I/O Waiting!" 15
  ! e2e_screen | grep -qE "TS-|Knwd" || e2e_fail "junk ($junk) named a model"
  e2e_send x
  e2e_wait_for "$DIALOG" 10
  e2e_send n
  e2e_expect_status 1
  e2e_stop_program
  e2e_stop_sims
done

echo "bad replies: ok"
