#!/usr/bin/env bash
# Devices, the wire trace and the files' directory with the real binaries:
# a device named as a plain word is COM1's device (its digits choose no
# port), also by its name under /dev alone; a word that is neither is
# refused; without VELMARO.CNF a wrong device is said before the about page;
# --trace holds exactly the bytes velmaro-sim saw, both ways; a radio
# that does not answer shows the device tried and leaves time-outs in the
# trace; a device already held by another VELMARO is refused as such;
# TERM=dumb ends at once; --dir keeps the files in its directory, and a
# directory where nothing can be saved is said at start-up.
source "$(dirname "$0")/lib.sh"
e2e_init devices "${1:-}" velmaro velmaro-sim tmux
WORK=$E2E_WORK

# The direction and bytes of the lines of a trace that carry bytes.
wire_of() { grep -E '^[0-9]+\.[0-9]{3} [<>] ' "$1" | cut -d' ' -f2-; }

# A device word with a 2 in it, and port 2 in VELMARO.CNF: still COM1.
mkdir "$WORK/station"
printf '.030,30.0,1,0.5,2\r\n' >"$WORK/station/VELMARO.CNF"
e2e_sim radio2 1
e2e_run -C "$WORK/station" --trace wire.log "$WORK/radio2"
e2e_wait_for "TS-940S @ COM1: "
e2e_wait_for "VFO A:  14.195.00  Mhz."
e2e_send u
e2e_wait_for "VFO A:  15.195.00  Mhz."
e2e_quit
trace=$WORK/station/wire.log
[ -s "$trace" ] || e2e_fail "no trace written"
head -n 1 "$trace" | grep -qE "^[0-9]+\.[0-9]{3} ! open $WORK/radio2\$" || e2e_fail "first line: $(head -n 1 "$trace")"
tail -n 1 "$trace" | grep -qE '^[0-9]+\.[0-9]{3} ! close$' || e2e_fail "last line: $(tail -n 1 "$trace")"
grep -q '> FA00015195000;' "$trace" || e2e_fail "the 1 MHz step is not in the trace"
if ! diff <(wire_of "$trace") <(wire_of "$WORK/radio2.trace") >"$WORK/wire.diff"; then
  e2e_fail "velmaro's trace and the radio's differ: $(head -n 20 "$WORK/wire.diff")"
fi
awk '{ if ($1 + 0 < last) exit 1; last = $1 + 0 }' "$trace" || e2e_fail "time stamps go back"
e2e_cleanup

# A device named without /dev/ (the pty as pts/N): that device, on COM1.
mkdir "$WORK/bare"
printf '%s' "$E2E_CONFIG" >"$WORK/bare/VELMARO.CNF"
e2e_sim bare1 1
case $E2E_SIM_PTY in
  /dev/*) ;;
  *) e2e_fail "the pty is not under /dev: $E2E_SIM_PTY" ;;
esac
e2e_run -C "$WORK/bare" --trace wire.log "${E2E_SIM_PTY#/dev/}"
e2e_wait_for "TS-940S @ COM1: "
e2e_quit
head -n 1 "$WORK/bare/wire.log" | grep -qE "^[0-9]+\.[0-9]{3} ! open $E2E_SIM_PTY\$" ||
  e2e_fail "the bare name opened: $(head -n 1 "$WORK/bare/wire.log")"
e2e_cleanup

# A word that is neither a device under /dev nor a port: refused, status 1,
# before the terminal is taken and before any device is opened.
e2e_run -C "$WORK/bare" --trace refused.log ttyVELMARO0
e2e_expect_status 1
grep -qF "'ttyVELMARO0' is neither a device (there is no /dev/ttyVELMARO0) nor a port (COM1, COM2, 1 or 2)" \
  "$WORK/bare/err" || e2e_fail "the word was answered with: $(cat "$WORK/bare/err")"
[ -e "$WORK/bare/refused.log" ] && e2e_fail "a device was opened: $(cat "$WORK/bare/refused.log")"
e2e_cleanup

# No VELMARO.CNF and a device that cannot be opened: the message comes at
# once, without the about page waiting for a key first.
mkdir "$WORK/first-run"
e2e_run -C "$WORK/first-run" --com1 "$WORK/nothing-here"
e2e_expect_status 1 5
grep -qF "cannot open serial port COM1 ($WORK/nothing-here): No such file or directory" "$WORK/first-run/err" ||
  e2e_fail "the wrong device said: $(cat "$WORK/first-run/err")"
[ -e "$WORK/first-run/VELMARO.CNF" ] && e2e_fail "VELMARO.CNF was written"
e2e_cleanup

# A radio that does not answer: the screen names the device tried, the
# trace has the time-outs.
mkdir "$WORK/silent"
printf '%s' "$E2E_CONFIG" >"$WORK/silent/VELMARO.CNF"
e2e_sim quiet1 1 --fault silent
e2e_run -C "$WORK/silent" --trace wire.log --com1 "$WORK/quiet1" COM1
e2e_wait_for "I/O Waiting!"
e2e_wait_for "/quiet1"
e2e_row 2 | grep -qF "trying " || e2e_fail "the device tried is not named: $(e2e_row 2)"
grep -qE '^[0-9.]+ ! time-out: 0 of 6 reply bytes within 0.2 s$' "$WORK/silent/wire.log" ||
  e2e_fail "no time-out in the trace: $(tail -n 5 "$WORK/silent/wire.log")"
e2e_cleanup

# A device that another VELMARO holds is refused with a message that says so.
e2e_sim held1 1
mkdir "$WORK/first" "$WORK/second"
printf '%s' "$E2E_CONFIG" >"$WORK/first/VELMARO.CNF"
printf '%s' "$E2E_CONFIG" >"$WORK/second/VELMARO.CNF"
e2e_run -C "$WORK/first" "$WORK/held1"
e2e_wait_for "TS-940S @ COM1: "
first_socket=$E2E_SOCKET
e2e_run -C "$WORK/second" "$WORK/held1"
e2e_expect_status 1
grep -qF "cannot open serial port COM1 ($WORK/held1): another program holds the device" "$WORK/second/err" ||
  e2e_fail "the second VELMARO said: $(cat "$WORK/second/err")"
E2E_SOCKET=$first_socket
E2E_RUN_DIR=$WORK/first
e2e_quit
e2e_cleanup

# A terminal that cannot place the cursor: a message and status 1, nothing painted.
e2e_run_program -C "$WORK/second" velmaro env TERM=dumb "$E2E_VELMARO" --simulate
e2e_expect_status 1
grep -qF 'the terminal "dumb" cannot place the cursor' "$WORK/second/err" ||
  e2e_fail "TERM=dumb said: $(cat "$WORK/second/err")"
e2e_screen | grep -qF "VELMARO" && e2e_fail "the screen was painted on a dumb terminal"
e2e_cleanup

# --dir: VELMARO.CNF is read from and written to the directory named, the
# trace path stays where the program was started.
mkdir "$WORK/data" "$WORK/elsewhere"
printf '.500,29.0,5,1.0,1\r\n' >"$WORK/data/VELMARO.CNF"
e2e_run -C "$WORK/elsewhere" --dir "$WORK/data" --trace wire.log --simulate
e2e_wait_for "TS-940S @ COM1: "
e2e_quit
e2e_cleanup
[ -f "$WORK/elsewhere/wire.log" ] || e2e_fail "the trace is not where the program was started"
[ -e "$WORK/elsewhere/VELMARO.CNF" ] && e2e_fail "VELMARO.CNF was written outside --dir"
[ "$(cat "$WORK/data/VELMARO.CNF")" = $'.500,29.0,5,1.0,1\r' ] || e2e_fail "VELMARO.CNF in --dir: $(od -c "$WORK/data/VELMARO.CNF")"

# VELMARO_DIR does the same; a directory where nothing can be made is said
# in the bottom border, and the program runs on.
e2e_run_program -C "$WORK/elsewhere" velmaro env VELMARO_DIR=/proc "$E2E_VELMARO" --simulate
e2e_wait_for "HIT ANY KEY"
e2e_send x
e2e_wait_for "TS-940S @ COM1: "
e2e_row 25 | grep -qF "settings and memories are not saved: cannot write in /proc" ||
  e2e_fail "no notice of the directory: $(e2e_row 25)"
e2e_send u
e2e_wait_for "VFO A:  15.195.00  Mhz."
e2e_cleanup

# --dir naming no directory ends at once.
e2e_run -C "$WORK/elsewhere" --dir "$WORK/none" --simulate
e2e_expect_status 1
grep -qF "cannot use the directory $WORK/none: No such file or directory" "$WORK/elsewhere/err" ||
  e2e_fail "--dir without a directory said: $(cat "$WORK/elsewhere/err")"
echo "PASS"
