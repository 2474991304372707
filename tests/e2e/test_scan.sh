#!/usr/bin/env bash
# The scan against velmaro-sim: the limits set on the scan page, a scan of
# 14.0 to 14.1 MHz in 1 kHz steps with a pause of 0.25 s read off the radio's
# trace (the steps, their spacing, the wrap, no status poll in between), any
# key stopping it, and the parameters back after a restart.
. "$(dirname "$0")/lib.sh"
e2e_init scan "${1:-}" velmaro velmaro-sim tmux
work=$E2E_WORK

# The TS-940S: no S-meter, so no band chart's S-meter read between the
# steps (that scan: test_scan_chart.sh).
e2e_sim radio 1
trace="$work/radio.trace"
pty=$E2E_SIM_PTY

# The VFO 50 Hz below the upper limit: the first step clears the hertz digits.
e2e_panel radio "FA00014099500;"

e2e_config

# Runs velmaro in the work directory and waits for the main screen.
start_velmaro() {
  e2e_stop_program
  e2e_run --com1 "$pty"
  e2e_wait_for "14.099.50"
}

# Leaves the scan page and the program with Esc, Esc, y.
quit_velmaro() {
  e2e_send Escape
  e2e_wait_gone "PROGRAM SCAN CONTROL"
  e2e_quit
}

start_velmaro
e2e_send p
e2e_wait_for "PROGRAM SCAN CONTROL"
e2e_wait_for "Lower SCAN Freq: .030"

# Each field starts with its text; typing overwrites it from the left.
e2e_send l
e2e_send_text "14.0"
e2e_send Enter
e2e_send u
e2e_send_text "14.1"
e2e_send Enter
e2e_send p
e2e_send_text "0.25"
e2e_send Enter
e2e_wait_for "Pause Time:  0.25"
e2e_wait_for "Lower SCAN Freq: 14.0"
e2e_wait_for "Upper SCAN Freq: 14.1"
e2e_wait_for "Increment Freq: 1 "

before=$(wc -l <"$trace")
e2e_send Space
e2e_wait_for "SCANNING"
sleep 2.2
e2e_send x
e2e_wait_gone "SCANNING"
sleep 0.5
after=$(wc -l <"$trace")

# The commands of the scan: from its first frequency query to its last setting.
window=$(sed -n "$((before + 1)),${after}p" "$trace" | grep ' > ')
last=$(awk '$3 ~ /^FA[0-9]/ { n = NR } END { print n }' <<<"$window")
scan=$(awk -v last="$last" '$3 == "FA;" { on = 1 } on && NR <= last' <<<"$window")
steps=$(grep -c ' > FA;$' <<<"$scan")
[ "$steps" -ge 6 ] && [ "$steps" -le 11 ] || e2e_fail "$steps steps in 2.2 s of scanning: $scan"

# Query and setting alternate; the settings run 14.100.00, the wrap to
# 14.000.00, then up by 1 kHz.
sets=$(awk '$2 == ">" && $3 ~ /^FA[0-9]/ { print substr($3, 3, 11) }' <<<"$scan")
expected="00014100000"
for ((i = 0; i < steps - 1; i++)); do
  expected+=$'\n'$(printf '%011d' $((14000000 + i * 1000)))
done
[ "$sets" = "$expected" ] || e2e_fail "frequencies set: $sets, expected: $expected"
pairs=$(awk '$2 == ">" { print $3 }' <<<"$scan" | paste -d' ' - - | grep -cv '^FA; FA[0-9]\{11\};$')
[ "$pairs" = 0 ] || e2e_fail "the scan's commands do not alternate query and setting: $scan"

# No status poll between the steps: only the clock runs while scanning.
first=$(awk '$3 == "FA;" { print $1; exit }' <<<"$scan")
last=$(awk '$2 == ">" && $3 ~ /^FA[0-9]/ { t = $1 } END { print t }' <<<"$scan")
polls=$(awk -v a="$first" -v b="$last" '$3 == "IF;" && $1 > a && $1 < b' <<<"$scan" | wc -l)
[ "$polls" = 0 ] || e2e_fail "$polls status polls during the scan: $scan"

# Each step starts a quarter of a second after the one before, its two
# transactions included; and sets the VFO right after its query.
spacing=$(awk '$3 == "FA;" { if (t != "") printf "%.3f\n", $1 - t; t = $1 }' <<<"$scan")
bad=$(awk '$1 < 0.2 || $1 > 0.4' <<<"$spacing")
[ -z "$bad" ] || e2e_fail "steps not 0.25 s apart: $spacing"
mean=$(awk '{ s += $1; n++ } END { printf "%.3f", s / n }' <<<"$spacing")
awk -v m="$mean" 'BEGIN { exit !(m >= 0.24 && m <= 0.3) }' || e2e_fail "mean step spacing $mean s"
gaps=$(awk '$2 == ">" { if ($3 == "FA;") q = $1; else if (q != "") { printf "%.3f\n", $1 - q; q = "" } }' <<<"$scan")
bad=$(awk '$1 > 0.15' <<<"$gaps")
[ -z "$bad" ] || e2e_fail "a step's setting came long after its query: $gaps"

# The key only stopped the scan; the border is whole again.
top=$(e2e_row 13)
[ "${top:2:41}" = "$(printf '▒%.0s' $(seq 41))" ] || e2e_fail "the border above the page is not repaired"
quit_velmaro

config=$(od -An -c "$work/VELMARO.CNF" | tr -s ' ')
[ "$(cat "$work/VELMARO.CNF")" = $'14.0,14.1,1,0.25,1\r' ] \
  || e2e_fail "VELMARO.CNF after the exit: $config"

# A new run starts with the parameters of the last.
e2e_panel radio "FA00014099500;"
start_velmaro
e2e_send p
e2e_wait_for "Lower SCAN Freq: 14.0"
e2e_wait_for "Upper SCAN Freq: 14.1"
e2e_wait_for "Increment Freq: 1 "
e2e_wait_for "Pause Time: 0.25"
quit_velmaro

echo "ok: scan steps, pauses, wraps, stops on a key; parameters survive a restart"
