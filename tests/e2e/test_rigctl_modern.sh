#!/usr/bin/env bash
# Hamlib's own drivers of two radios of today against velmaro-sim: rigctl
# -m 2037 on the simulated Kenwood TS-590SG and rigctl -m 3073 on the
# simulated Icom IC-7300 (CI-V), each at the radio's own line speed. Every
# item is set by one rigctl and read back by a fresh one (which learns it
# from the radio as it opens, or asks for it), and what the operator changes
# on the front panel (the control pipe) is read by a fresh rigctl too.
# rigctl exits 0 even when a command fails and prints its errors on standard
# output, so its output is judged, not its exit status. Where Hamlib 4.5.4's
# driver refuses an item, or cannot read it from the radio, the row says so
# and is left out.
#
#   test_rigctl_modern.sh BUILD_DIR [ts590sg|ic7300]
#
# Without a personality, both. `make test` runs each as a test of its own
# (e2e.rigctl_modern.ts590sg, e2e.rigctl_modern.ic7300), side by side.
source "$(dirname "$0")/lib.sh"
e2e_init rigctl_modern "${1:-}" velmaro-sim rigctl
shift

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The expected text may hold "*": the passband rigctl -m 2037 prints beside a
# mode is its driver's own default for the mode (the simulated TS-590SG has
# no filter commands); the IC-7300 reports its passband (1A 03).
expect_equal() {  # what, got, expected
  # shellcheck disable=SC2053
  if [[ $2 != $3 ]]; then fail "$1: got '$2', expected '$3'"; else echo "ok: $1"; fi
}

# One rigctl with these commands; its output (lines joined by blanks) must
# hold no error.
rig() {
  local out
  out=$(timeout 60 rigctl -m "$hamlib" -r "$E2E_SIM_PTY" -s "$speed" "$@" 2>&1)
  if grep -qiE 'error|not available|invalid|timeout|failed' <<<"$out"; then
    fail "rigctl -m $hamlib $*: $out"
  fi
  printf '%s' "$out" | paste -sd ' '
}

# The operator acts on the front panel; the radio reads the pipe at once.
press() {
  e2e_panel "$radio" "$1"
  sleep 0.3
}

# Rows, in order (each starts from what the rows before it left):
#   set|WHAT|RIGCTL SET COMMANDS|RIGCTL READ COMMANDS|EXPECTED
#       the set by one rigctl, the read by a fresh one
#   session|WHAT|RIGCTL COMMANDS|EXPECTED
#       set and read within one rigctl (the read asks the radio)
#   panel|WHAT|FRONT-PANEL LINE|RIGCTL READ COMMANDS|EXPECTED
#   skip|WHAT|REASON

# shellcheck disable=SC2034  # read through rows_name below
ts590sg_rows=(
  "set|frequency|F 7074000|f|7074000"
  "set|mode CW|M CW 0|m|CW *"
  "set|mode LSB|M LSB 0|m|LSB *"
  "set|data mode|M PKTUSB 0|m|PKTUSB *"
  "set|mode USB|M USB 0|m|USB *"
  "set|VFO B|V VFOB|v f|VFOB 7050000"
  "set|VFO A|V VFOA|v f|VFOA 7074000"
  "set|split on, transmit on VFO B|S 1 VFOB|s|1 VFOB"
  "set|transmit frequency|I 7010000|i|7010000"
  "set|transmit mode|X CW 0|x|CW *"
  "set|split off|S 0 VFOA|s|0 VFOA"
  "set|transmit|T 1|t|1"
  "set|receive|T 0|t|0"
  "set|RIT offset up|J 120|j|120"
  "set|RIT offset down|J -350|j|-350"
  "set|XIT offset|Z 200|z|200"
  "skip|RIT switch|Hamlib 4.5.4's TS-590SG driver has no RIT function (rigctl: Feature not available); J and Z switch it with RT1/XT1"
  "skip|XIT switch|Hamlib 4.5.4's TS-590SG driver has no XIT function (rigctl: Feature not available)"
  "set|lock|U LOCK 1|u LOCK|1"
  "set|unlock|U LOCK 0|u LOCK|0"
  "panel|frequency on the panel|FA00007025000;|f|7025000"
  "panel|mode on the panel|MD3;|m|CW *"
  "panel|VFO B on the panel|FR1;|v|VFOB"
  "panel|split on the panel|FR0;FT1;|s|1 VFOB"
  "panel|split off on the panel|FT0;|s|0 VFOA"
  "panel|transmit on the panel|TX;|t|1"
  "panel|receive on the panel|RX;|t|0"
  "panel|offset on the panel|RC;RU00150;|j|150"
  "panel|lock on the panel|LK1;|u LOCK|1"
)

# shellcheck disable=SC2034
ic7300_rows=(
  "set|frequency|F 7074000|f|7074000"
  "set|mode CW|M CW 0|m|CW 500"
  "set|mode LSB|M LSB 0|m|LSB 2400"
  "set|data mode|M PKTUSB 0|m|PKTUSB 2400"
  "set|passband|M USB 1800|m|USB 1800"
  "set|AM passband|M AM 0|m|AM 6000"
  "set|mode USB|M USB 0|m|USB 2400"
  "skip|VFO read|Hamlib 4.5.4's IC-7300 driver has no VFO read (rigctl v: Feature not available), and its open selects VFO A (07 00)"
  "session|VFO B|V VFOB f|7050000"
  "session|VFO A|V VFOA f|7074000"
  "set|split on, transmit on VFO B|S 1 VFOB|s|1 VFOB"
  "set|transmit frequency|I 7010000|i|7010000"
  "skip|transmit mode|Hamlib 4.5.4's IC-7300 driver sets it with 0F 01, 0F 00, 26 00 03 00 01: split off, then the mode of the selected VFO (A) rather than 26 01 for the other (B); its read then swaps to VFO B (07 01, 26 00, 07 00) and finds B's mode unchanged"
  "set|split off|S 0 VFOA|s|0 VFOA"
  "set|transmit|T 1|t|1"
  "set|receive|T 0|t|0"
  "set|RIT offset up|J 120|j|120"
  "set|RIT offset down|J -350|j|-350"
  "set|XIT offset|Z 200|z|200"
  "set|RIT on|U RIT 1|u RIT|1"
  "set|RIT off|U RIT 0|u RIT|0"
  "set|XIT on|U XIT 1|u XIT|1"
  "set|XIT off|U XIT 0|u XIT|0"
  "set|lock|U LOCK 1|u LOCK|1"
  "set|unlock|U LOCK 0|u LOCK|0"
  "panel|frequency on the panel|05 00 50 02 07 00|f|7025000"
  "panel|mode on the panel|06 03 01|m|CW 1200"
  "panel|passband on the panel|1A 03 07|m|CW 400"
  "panel|split on the panel|0F 01|s|1 VFOB"
  "panel|split off on the panel|0F 00|s|0 VFOA"
  "panel|transmit on the panel|1C 00 01|t|1"
  "panel|receive on the panel|1C 00 00|t|0"
  "panel|offset on the panel|21 00 50 01 00|j|150"
  "panel|RIT on the panel|21 01 01|u RIT|1"
  "panel|lock on the panel|16 50 01|u LOCK|1"
)

declare -A hamlib_of=([ts590sg]=2037 [ic7300]=3073)
declare -A model_of=([ts590sg]=TS-590SG [ic7300]=IC-7300)
declare -A speed_of=([ts590sg]=9600 [ic7300]=19200)

wanted=("$@")
[ "${#wanted[@]}" -gt 0 ] || wanted=(ts590sg ic7300)
for personality in "${wanted[@]}"; do
  [ -n "${hamlib_of[$personality]:-}" ] || e2e_fail "no personality $personality (ts590sg, ic7300)"
  hamlib=${hamlib_of[$personality]}
  speed=${speed_of[$personality]}
  radio="radio-$personality"
  echo "== ${model_of[$personality]}: velmaro-sim --model ${model_of[$personality]}, rigctl -m $hamlib -s $speed"
  # The radio's own line speed: velmaro-sim's default for it.
  e2e_sim "$radio" "${model_of[$personality]}"
  rows_name="${personality}_rows[@]"
  for row in "${!rows_name}"; do
    IFS='|' read -r kind what first second expected <<<"$row"
    read -r -a set_args <<<"$first"
    read -r -a read_args <<<"$second"
    case "$kind" in
      set)
        out=$(rig "${set_args[@]}")
        [ -z "$out" ] || fail "$what: rigctl ${first} answered '$out'"
        expect_equal "$what" "$(rig "${read_args[@]}")" "$expected"
        ;;
      session)
        expect_equal "$what" "$(rig "${set_args[@]}")" "$second"
        ;;
      panel)
        press "$first"
        expect_equal "$what" "$(rig "${read_args[@]}")" "$expected"
        ;;
      skip) echo "skipped: $what: $first" ;;
    esac
  done
  if grep -q "not possible" "$E2E_WORK/$radio.out"; then fail "the front panel refused a line: $(cat "$E2E_WORK/$radio.out")"; fi
  e2e_stop "$E2E_SIM_PID"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
