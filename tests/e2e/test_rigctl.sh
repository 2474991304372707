#!/usr/bin/env bash
# An independent check of velmaro-sim: Hamlib's rigctl drives it as the
# TS-940S (Hamlib model 2011), TS-850 (2009) and TS-950S (2012). Each setting
# is checked three ways: what went over the wire (the trace), what a fresh
# rigctl reads back, and the radio's own status reply. rigctl exits 0 even
# when a command fails and prints its errors on standard output, so its
# output is judged, not its exit status.
#
#   test_rigctl.sh BUILD_DIR [CHECK...]
#
# CHECK is a model (ts940s, ts850, ts950s) or options (velmaro-sim's command
# line); without one, all of them. `make test` runs each as a test of its own
# (e2e.rigctl.ts940s, ...), side by side.
source "$(dirname "$0")/lib.sh"
e2e_init rigctl "${1:-}" velmaro-sim rigctl
shift
sim=$E2E_SIM

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
expect_equal() {  # what, got, expected
  if [ "$2" != "$3" ]; then fail "$1: got '$2', expected '$3'"; else echo "ok: $1"; fi
}

# Starts velmaro-sim for a model; sets pty, trace and panel.
start_sim() {
  local model=$1
  trace="$E2E_WORK/radio$model.trace"
  panel="$E2E_WORK/radio$model.panel"
  e2e_sim "radio$model" "$model"
  pty=$E2E_SIM_PTY
}

# Runs rigctl with the commands; its output must hold no error.
rig() {
  local out
  out=$(timeout 60 rigctl -m "$hamlib" -r "$pty" -s 4800 "$@" 2>&1)
  if grep -qiE 'error|not available|timeout' <<<"$out"; then
    fail "rigctl -m $hamlib $*: $out"
  fi
  printf '%s' "$out"
}

# Asks the radio directly over its pty: command, reply length.
ask() {
  local reply=""
  stty -F "$pty" raw -echo 2>/dev/null
  exec 3<>"$pty"
  printf '%s' "$1" >&3
  IFS= read -r -t 2 -N "$2" reply <&3
  exec 3>&-
  printf '%s' "$reply"
}

# The status field at a position (counted from 1), read from the radio.
status_at() { local s; s=$(ask "IF;" 38); printf '%s' "${s:$(($1 - 1)):$2}"; }

# The trace holds this command line (as received, with ";").
traced() {
  if grep -qxF -- "$2" <(sed -n 's/^[0-9]*\.[0-9]\{3\} > //p' "$trace"); then
    echo "ok: $1 sent $2"
  else
    fail "$1: $2 not in the trace"
  fi
}

# Every command Hamlib sent got an answer of the form the radio gives: a
# "?;" may only answer PS;, which these radios do not know, and AI;, which
# they take only as a set command (AI0/AI1).
check_trace() {
  local last="" line
  while IFS= read -r line; do
    case "$line" in
      *" > "*) last=${line#* > } ;;
      *" < ?;") [ "$last" = "PS;" ] || [ "$last" = "AI;" ] || fail "$1: the radio refused $last" ;;
    esac
  done <"$trace"
  grep -qE '^[0-9]+\.[0-9]{3} [<>] .*;$' "$trace" || fail "$1: trace lines malformed"
  if grep -vqE '^[0-9]+\.[0-9]{3} [<>] .*;$' "$trace"; then fail "$1: trace lines malformed"; fi
}

# The operator acts on the front panel; the radio reads the pipe at once.
press() {
  printf '%s\n' "$1" >"$panel"
  sleep 0.3
}

check_model() {
  local name=$1 model=$2 vfo_command=$3
  hamlib=$4
  echo "== $name: velmaro-sim --model $model, rigctl -m $hamlib"
  start_sim "$model" || return

  # Frequency, mode and PTT: set in one rigctl, read back by a fresh one.
  expect_equal "$name frequency" "$(rig f)" "14195000"
  rig F 7050000 >/dev/null
  traced "$name set frequency" "FA00007050000;"
  expect_equal "$name frequency read back" "$(rig f)" "7050000"
  expect_equal "$name status frequency" "$(status_at 3 11)" "00007050000"

  expect_equal "$name mode" "$(rig m | head -n 1)" "USB"
  rig M CW 0 >/dev/null
  traced "$name set mode" "MD3;"
  expect_equal "$name mode read back" "$(rig m | head -n 1)" "CW"
  expect_equal "$name status mode" "$(status_at 30 1)" "3"

  expect_equal "$name PTT" "$(rig t)" "0"
  rig T 1 >/dev/null
  traced "$name transmit" "TX;"
  expect_equal "$name PTT read back" "$(rig t)" "1"
  expect_equal "$name status transmit" "$(status_at 29 1)" "1"
  rig T 0 >/dev/null
  traced "$name receive" "RX;"
  expect_equal "$name PTT off read back" "$(rig t)" "0"
  expect_equal "$name status receive" "$(status_at 29 1)" "0"

  # VFO and split: Hamlib 4.5 switches a radio found on VFO B to VFO A while
  # it opens and back when it closes, so each step starts on VFO A (set on
  # the front panel) and reads back within the same rigctl.
  expect_equal "$name VFO" "$(rig v)" "VFOA"
  expect_equal "$name VFO set and read back" "$(rig V VFOB v)" "VFOB"
  traced "$name set VFO" "${vfo_command}1;"
  expect_equal "$name status VFO" "$(status_at 31 1)" "1"
  expect_equal "$name frequency of VFO B" "$(rig f)" "7050000"
  press "${vfo_command}0;"
  expect_equal "$name status VFO after the panel" "$(status_at 31 1)" "0"

  expect_equal "$name split" "$(rig s | head -n 1)" "0"
  if [ "$model" = 8 ]; then
    # Hamlib's TS-950S driver has no split functions; its raw command path
    # sets receive and transmit VFO apart as the driver of the TS-850 does.
    rig w "FR0;FT1;" >/dev/null
    traced "$name set split" "FT1;"
    expect_equal "$name status split" "$(status_at 33 1)" "1"
    rig w "FT0;" >/dev/null
    expect_equal "$name status split off" "$(status_at 33 1)" "0"
  else
    expect_equal "$name split set and read back" "$(rig S 1 VFOB s | tr '\n' ' ')" "1 VFOB"
    if [ "$model" = 1 ]; then traced "$name set split" "SP1;"; else traced "$name set split" "FT1;"; fi
    expect_equal "$name status split" "$(status_at 33 1)" "1"
    expect_equal "$name status receive VFO in split" "$(status_at 31 1)" "0"
    # Hamlib's TS-850 driver cannot read split, so it turns split off only
    # in the rigctl that knows it turned it on.
    expect_equal "$name split off read back" "$(rig S 1 VFOB S 0 VFOA s | head -n 1)" "0"
    if [ "$model" = 1 ]; then traced "$name split off" "SP0;"; else traced "$name split off" "FT0;"; fi
    expect_equal "$name status split off" "$(status_at 33 1)" "0"
  fi
  if [ "$model" = 1 ]; then
    press "SP1;"
    expect_equal "$name split from the panel read back" "$(rig s | tr '\n' ' ')" "1 VFOB"
    press "SP0;"
  fi

  # The operator turns the dial: rigctl sees it.
  press "FA00021200000;"
  expect_equal "$name front-panel frequency" "$(rig f)" "21200000"

  check_trace "$name"
}

check_options() {
  echo "== velmaro-sim options"
  "$sim" --help | grep -q "^Usage: velmaro-sim" || fail "--help shows no usage"
  for bad in "--bogus" "--model x" "--baud" "--fault drop=2" "extra"; do
    # shellcheck disable=SC2086
    message=$("$sim" $bad 2>&1 >/dev/null)
    status=$?
    [ "$status" = 2 ] || fail "velmaro-sim $bad: exit status $status, expected 2"
    grep -q "^velmaro-sim: " <<<"$message" || fail "velmaro-sim $bad: no message ($message)"
  done
}

[ $# -gt 0 ] || set -- ts940s ts850 ts950s options
for check in "$@"; do
  case $check in
    ts940s) check_model "TS-940S" 1 FN 2011 ;;
    ts850) check_model "TS-850" 9 FR 2009 ;;
    ts950s) check_model "TS-950S" 8 FR 2012 ;;
    options) check_options ;;
    *) e2e_fail "no check $check (ts940s, ts850, ts950s, options)" ;;
  esac
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all rigctl checks passed: $*"
