#!/usr/bin/env bash
# Hamlib's rigctl reads velmaro-sim's status reply of each model: the
# operator sets frequency, mode, VFO and split on the front panel, and a
# fresh rigctl of that radio's Hamlib model must read them back. Each model
# answers in its own layout (the TS-440S with blanks after the split digit,
# the TS-950S with its tone fields), so this shows that the layouts are ones
# the radios' own drivers read. Where Hamlib 4.5.4's driver is known to read
# a field wrongly, or cannot read it at all, that check is left out and the
# reason is given in the table below.
#
#   test_rigctl_layouts.sh BUILD_DIR [MODEL...]
#
# MODEL is velmaro-sim's model number; without one, every model of the
# table. `make test` runs each model as a test of its own
# (e2e.rigctl_layouts.1, ...), side by side.
source "$(dirname "$0")/lib.sh"
e2e_init rigctl_layouts "${1:-}" velmaro-sim rigctl
shift

failures=0
expect_equal() {  # what, got, expected
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: got '$2', expected '$3'"
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

# The operator acts on the front panel; the radio reads the pipe at once.
press() {
  e2e_panel "radio$model" "$1"
  sleep 0.3
}

# One fresh rigctl reads frequency, mode, VFO and split; printed as
# "FREQUENCY MODE VFO SPLIT" (the passband and the transmit VFO left out),
# without the split where the model's driver cannot read it.
read_back() {
  local fields=4
  [ "$reads" = all ] || fields=3
  timeout 60 rigctl -m "$hamlib" -r "$E2E_SIM_PTY" -s 4800 "$@" f m v s 2>&1 | sed -n '1p;2p;4p;5p' |
    head -n "$fields" | paste -sd ' '
}

# What read_back must print: frequency, mode, VFO, split.
expected_line() {
  if [ "$reads" = all ]; then echo "$1 $2 $3 $4"; else echo "$1 $2 $3"; fi
}

# name, velmaro-sim model, Hamlib model, a frequency for VFO B in the
# radio's range, how the panel selects VFO B and split ("FN": FN1 and SP1;
# "FR": FR1 and FR0;FT1), what is read:
#   all      frequency, mode, VFO and split
#   nosplit  no split: Hamlib's driver has no split read (TS-811, TS-711:
#            no split function; TS-140S: rigctl answers 0 from its cache and
#            asks the radio nothing; TS-950S: no split function)
#   session  the TS-850: Hamlib selects VFO A with FR0 when it opens (and
#            puts VFO B back when it closes), so VFO B is selected and read
#            within one rigctl; its driver cannot read split either
# The R-5000 (Hamlib 2015) is not read: the driver's status length of 32
# (33 before an edit in 2015) shifts every field by one against the 38-byte
# reply, so it reads scan as split, the mode as the function and the
# transmit flag as the mode, and its open refuses the reply ("expected = 32,
# got 37"), after which not even the frequency is read.
models=(
  "TS-940S 1 2011 00007050000 FN all"
  "TS-811 2 2008 00435000000 FN nosplit"
  "TS-711 3 2006 00145000000 FN nosplit"
  "TS-440S 4 2002 00007050000 FN all"
  "TS-140S 6 2025 00007050000 FN nosplit"
  "TS-790A 7 2007 01296100000 FN all"
  "TS-950S 8 2012 00007050000 FR nosplit"
  "TS-850S 9 2009 00007050000 FR session"
)

wanted=("$@")
checked=0
for row in "${models[@]}"; do
  read -r name model hamlib vfob select reads <<<"$row"
  if [ "${#wanted[@]}" -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qx "$model"; then continue; fi
  vfob_hertz=$((10#$vfob))
  checked=$((checked + 1))
  echo "== $name: velmaro-sim --model $model, rigctl -m $hamlib"
  e2e_sim "radio$model" "$model" --baud 0
  start=$(head -n 1 <(timeout 30 rigctl -m "$hamlib" -r "$E2E_SIM_PTY" -s 4800 f 2>&1))

  # CW on VFO A, no split: "rigctl -m 2002 after MD3 reads CW".
  press "MD3;"
  expect_equal "$name CW on VFO A" "$(read_back)" "$(expected_line "$start" CW VFOA 0)"

  # LSB on VFO B.
  press "FB$vfob;"
  press "MD1;"
  if [ "$reads" = session ]; then
    expect_equal "$name LSB on VFO B" "$(read_back V VFOB)" "$(expected_line "$vfob_hertz" LSB VFOB 0)"
  else
    press "${select}1;"
    expect_equal "$name LSB on VFO B" "$(read_back)" "$(expected_line "$vfob_hertz" LSB VFOB 0)"
    press "${select}0;"
  fi

  # FM on VFO A, transmitting on VFO B (split).
  press "MD4;"
  if [ "$select" = FN ]; then press "SP1;"; else press "FR0;FT1;"; fi
  expect_equal "$name FM on VFO A in split" "$(read_back)" "$(expected_line "$start" FM VFOA 1)"
  if [ "$select" = FN ]; then press "SP0;"; else press "FT0;"; fi
  expect_equal "$name split off" "$(read_back)" "$(expected_line "$start" FM VFOA 0)"

  e2e_stop "$E2E_SIM_PID"
done

[ "$checked" -gt 0 ] || e2e_fail "no model of the table among: $*"
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all layout checks passed"
