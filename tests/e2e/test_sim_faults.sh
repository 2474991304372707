#!/usr/bin/env bash
# velmaro-sim's named-command faults with the real binary: commands muted
# (left unanswered) or refused (answered with the radio's error) from the
# start with --fault, and changed mid-run through the control pipe (MUTE,
# REFUSE, ANSWER ... / ANSWER ALL), on the TS-590SG's Kenwood text and the
# IC-7300's CI-V; the radio's trace shows a muted command received and
# nothing sent for it, and a refused one not carried out.
source "$(dirname "$0")/lib.sh"
e2e_init sim_faults "${1:-}" velmaro-sim

# The pty as a raw line of our own on fd 3; ask sends bytes and reads the
# first COUNT bytes that come back, as hex ("46 41 ..."), empty on none.
open_line() {
  exec 3<>"$E2E_SIM_PTY" || e2e_fail "cannot open $E2E_SIM_PTY"
  stty -F "$E2E_SIM_PTY" raw -echo || e2e_fail "cannot make $E2E_SIM_PTY raw"
}
ask() {
  printf "$1" >&3
  timeout 3 dd bs=1 count="$2" status=none <&3 | od -An -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}
hex() { printf '%s' "$1" | od -An -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
# The pipe and the pty are read apart. A control line is followed on the
# pipe by a front-panel change; once a read shows that change, the control
# before it has acted. Each try's answer has the same length, so nothing is
# left on the line for the next.
ask_until() {
  local bytes=$1 count=$2 expected=$3 reply="" _
  for _ in $(seq 50); do
    reply=$(ask "$bytes" "$count")
    [ "$reply" = "$expected" ] && return 0
  done
  e2e_fail "$bytes brought \"$reply\", expected \"$expected\""
}
kenwood_control() {
  e2e_panel ts590 "$1"$'\n'"FB000$2;"
  ask_until 'FB;' 14 "$(hex "FB000$2;")"
}

# 1. The TS-590SG with RT, XT and LK unanswered from the start: "LK;FA;"
#    brings the frequency alone, and RT1 (RIT on) is not carried out.
e2e_sim ts590 TS-590SG --baud 0 --fault mute=RT+XT+LK
open_line
[ "$(ask 'LK;FA;' 14)" = "$(hex 'FA00014195000;')" ] || e2e_fail "LK was answered or FA was not"
ask 'RT1;IF;' 38 >"$E2E_WORK/status"
[ "$(cut -d' ' -f24 "$E2E_WORK/status")" = "$(hex 0)" ] || e2e_fail "RT1 was carried out: $(cat "$E2E_WORK/status")"
grep -q ' > LK;$' "$E2E_WORK/ts590.trace" || e2e_fail "the trace lacks the muted LK;"
grep -q ' < LK' "$E2E_WORK/ts590.trace" && e2e_fail "the trace shows an answer to LK;"

# 2. Mid-run: PTT refused, then reads that stop answering, then all again.
kenwood_control "REFUSE TX" 07100000
[ "$(ask 'TX1;ID;' 8)" = "$(hex '?;ID023;')" ] || e2e_fail "TX1 was not refused"
[ "$(ask 'IF;' 38 | cut -d' ' -f29)" = "$(hex 0)" ] || e2e_fail "the refused TX1 keyed the radio"
kenwood_control "MUTE FA,ID" 07200000
[ "$(ask 'FA;ID;FB;' 14)" = "$(hex 'FB00007200000;')" ] || e2e_fail "FA or ID was answered"
kenwood_control "ANSWER ALL" 07300000
[ "$(ask 'LK;FA;' 18)" = "$(hex 'LK0;FA00014195000;')" ] || e2e_fail "LK or FA is still unanswered"
exec 3>&-

# 3. The IC-7300 with 21 (RIT/delta TX) refused from the start: FA (NG);
#    then 03 (the frequency read) muted through the pipe, and 21 answered again.
e2e_sim ic7300 IC-7300 --baud 0 --fault refuse=21
open_line
[ "$(ask '\xFE\xFE\x94\xE0\x21\x00\xFD' 6)" = "fe fe e0 94 fa fd" ] || e2e_fail "21 00 was not refused"
# Split switched on from the panel after the controls shows when they acted.
e2e_panel ic7300 $'MUTE 03\nANSWER 21\n0F 01'
ask_until '\xFE\xFE\x94\xE0\x0F\xFD' 7 "fe fe e0 94 0f 01 fd"
[ "$(ask '\xFE\xFE\x94\xE0\x03\xFD\xFE\xFE\x94\xE0\x21\x01\xFD' 8)" = "fe fe e0 94 21 01 00 fd" ] ||
  e2e_fail "03 was answered or 21 01 was not"
grep -q ' > FE FE 94 E0 03 FD$' "$E2E_WORK/ic7300.trace" || e2e_fail "the trace lacks the muted 03"
grep -q ' < FE FE E0 94 03 ' "$E2E_WORK/ic7300.trace" && e2e_fail "the trace shows an answer to 03 after MUTE 03"
# A bad name on the pipe is said on the radio's error output, and changes nothing.
e2e_panel ic7300 "MUTE RT"
e2e_wait_until 5 "no word of the bad name" grep -q 'control: MUTE takes command names' "$E2E_WORK/ic7300.out"
exec 3>&-
echo "PASS"
