#!/usr/bin/env bash
# The rig server against Hamlib's own rigctld: one command script goes to
# rigctld on one velmaro-sim and to VELMARO on another, both TS-940S in the
# same start state. The answers must match line for line, and the radios
# must end in the same state having been given the same settings.
#
# The RIT and XIT settings at the script's end differ on purpose: rigctld's
# driver for this radio reads "RT;" and "XT;", which the radio does not have,
# and even where they are answered it sends no offset (its step count is
# always 0). VELMARO walks the offset with RU/RD as the radio's keys do and
# reads back what the radio holds.
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
e2e_init server-diff "${1:-}" velmaro velmaro-sim tmux rigctld python3
build=$E2E_BIN velmaro=$E2E_VELMARO sim=$E2E_SIM work=$E2E_WORK
daemon=""
trap '[ -n "$daemon" ] && kill "$daemon" 2>/dev/null; e2e_cleanup' EXIT

mkdir -p "$work/hamlib" "$work/velmaro"
e2e_start_sim "$sim" "$work/hamlib" 1
hamlib_port=$(e2e_free_port)
rigctld -m 2011 -r "$E2E_SIM_PTY" -s 4800 -t "$hamlib_port" -T 127.0.0.1 >"$work/rigctld.log" 2>&1 &
daemon=$!

e2e_start_sim "$sim" "$work/velmaro" 1
printf '.030,30.0,1,0.5,1\r\n' >"$work/velmaro/VELMARO.CNF"
velmaro_port=$(e2e_free_port)
e2e_start 80 25 "$work/velmaro" "$velmaro" --com1 "$E2E_SIM_PTY" --listen="$velmaro_port" 1
e2e_wait_for "Clients: 0"
e2e_wait_listening "$hamlib_port"

python3 "$here/rig_client.py" script "$hamlib_port" "$here/rig_server_script.txt" "$work/hamlib.txt" &
reference=$!
python3 "$here/rig_client.py" script "$velmaro_port" "$here/rig_server_script.txt" "$work/velmaro.txt" \
  || e2e_fail "the script did not run against VELMARO"
wait "$reference" || e2e_fail "the script did not run against rigctld"

# Answers line for line up to the RIT and XIT settings at the script's end.
before() { sed '/^> J 500$/,$d' "$1"; }
after() { sed -n '/^> J 500$/,$p' "$1"; }
if ! diff <(before "$work/hamlib.txt" | cat -A) <(before "$work/velmaro.txt" | cat -A) >"$work/answers.diff"; then
  echo "--- rigctld and VELMARO answer differently:" >&2
  cat "$work/answers.diff" >&2
  e2e_fail "the answers differ"
fi
echo "ok: $(before "$work/velmaro.txt" | grep -c '^> ') commands answered as rigctld answers them"
# VELMARO sets the offsets and reads back what the radio holds. rigctld's
# driver first reads "RT;" and "XT;", which this radio does not have, and
# reports the setting rejected after its retries; had the radio answered, it
# would have switched RIT on and sent no offset.
expected=$(printf '> J 500\nRPRT 0\n> j\n500\n> J 0\nRPRT 0\n> Z 300\nRPRT 0\n> z\n300\n> Z 0\nRPRT 0\n> q\nRPRT 0\n<EOF>')
[ "$(after "$work/velmaro.txt")" = "$expected" ] || e2e_fail "VELMARO's RIT and XIT answers: $(after "$work/velmaro.txt")"
echo "ok: the RIT and XIT offsets are set and read back (rigctld: $(after "$work/hamlib.txt" | grep -v '^>' | tr '\n' ' '))"

# The same settings reached both radios: frequencies, modes, VFOs, split
# and transmitter (the ways they are sent differ: Hamlib selects the
# transmit VFO with FT as well, and skips a mode already set).
settings() {
  awk '$2 == ">" { print $3 }' "$1" | grep -E '^(F[AB][0-9]{11}|MD[0-9]|FN[0-9]|SP[01]|TX|RX);$' | sort -u
}
diff <(settings "$work/hamlib/trace") <(settings "$work/velmaro/trace") >"$work/settings.diff" \
  || { cat "$work/settings.diff" >&2; e2e_fail "the radios were given different settings"; }
echo "ok: the same settings went to both radios: $(settings "$work/velmaro/trace" | tr '\n' ' ')"

# The state the radios end in: frequency, transmitter, mode, VFO, scan and split.
final_state() {
  awk '$2 == "<" && $3 ~ /^IF/ { s = substr($0, index($0, "IF")) } END { print substr(s, 3, 11) substr(s, 29, 5) }' "$1"
}
[ "$(final_state "$work/hamlib/trace")" = "$(final_state "$work/velmaro/trace")" ] \
  || e2e_fail "the radios end apart: $(final_state "$work/hamlib/trace") and $(final_state "$work/velmaro/trace")"
echo "ok: both radios end in $(final_state "$work/velmaro/trace")"
echo "PASS"
