#!/usr/bin/env bash
# The rig server against Hamlib's own rigctld: one command script goes to
# rigctld on one velmaro-sim and to VELMARO on another, both the same model
# in the same start state (test_rig_server_diff.sh BUILD_DIR [MODEL [SCRIPT]],
# the model velmaro-sim's number, 1 the TS-940S by default, or ic7300 or
# ts590sg: that radio on the Hamlib link, VELMARO's rigctld child and the
# reference rigctld running Hamlib's own driver of it; the script
# rig_server_script.txt by default, or the clients' replay
# rig_client_replay.txt). The answers must
# match byte for byte but where rig_server_script_known.txt (for the replay
# rig_client_replay_known.txt) names a difference
# for the model (VELMARO's answer there is checked, and why it differs is
# said there); on the TS-940S the radios must also end in the same state,
# having been given the same settings.
#
# Among the differences: rigctld's RIT and XIT settings on most of these
# radios first read "RT;" and "XT;", which the radios do not have, and even
# where they are answered it sends no offset (its step count is always 0).
# VELMARO walks the offset with RU/RD as the radio's keys do and reads back
# what the radio holds.
set -u

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
model=${2:-1}
script_name=${3:-rig_server_script.txt}
e2e_init "server-diff-$model" "${1:-}" velmaro velmaro-sim tmux rigctld python3
velmaro=$E2E_VELMARO sim=$E2E_SIM work=$E2E_WORK
daemon=""
trap '[ -n "$daemon" ] && kill "$daemon" 2>/dev/null; e2e_exit' EXIT
# The radio velmaro-sim plays, Hamlib's model of it and its line speed.
case $model in
  ic7300) sim_model=3073 hamlib_model=3073 speed=19200 ;;
  ts590sg) sim_model=2037 hamlib_model=2037 speed=9600 ;;
  *)
    sim_model=$model speed=4800
    hamlib_model=$(echo "1:2011 2:2008 3:2006 4:2002 5:2015 6:2025 7:2007 8:2012 9:2009" | tr ' ' '\n' | sed -n "s/^$model://p")
    ;;
esac
[ -n "$hamlib_model" ] || e2e_fail "no Hamlib model for velmaro-sim's model $model"

mkdir -p "$work/hamlib" "$work/velmaro"
e2e_start_sim "$sim" "$work/hamlib" "$sim_model"
hamlib_port=$(e2e_free_port)
rigctld -m "$hamlib_model" -r "$E2E_SIM_PTY" -s "$speed" -t "$hamlib_port" -T 127.0.0.1 >"$work/rigctld.log" 2>&1 &
daemon=$!

e2e_start_sim "$sim" "$work/velmaro" "$sim_model"
printf '.030,30.0,1,0.5,1\r\n' >"$work/velmaro/VELMARO.CNF"
velmaro_port=$(e2e_free_port)
case $model in
  ic7300 | ts590sg)
    e2e_start 80 25 "$work/velmaro" "$velmaro" --rig="$hamlib_model" --speed="$speed" --listen="$velmaro_port" \
      "$E2E_SIM_PTY"
    ;;
  *) e2e_start 80 25 "$work/velmaro" "$velmaro" --com1 "$E2E_SIM_PTY" --listen="$velmaro_port" 1 ;;
esac
e2e_wait_for "Clients: 0"
e2e_wait_listening "$hamlib_port"

# The script's frequencies are on 40 and 20 m; the VHF and UHF radios get
# the same ones on their own bands (the TS-811 on 70 cm, the TS-711 and
# TS-790A on 2 m). rigctld's driver for the R5000 ends the connection at its
# first split mode setting; the script stops before it there.
case $model in
  2) bands='s/\b7074000\b/432074000/; s/\b7080000\b/432080000/; s/\b14(195|100|070)000\b/434\1000/' ;;
  3 | 7) bands='s/\b7074000\b/144074000/; s/\b7080000\b/144080000/; s/\b14(195|100|070)000\b/145\1000/' ;;
  *) bands='' ;;
esac
sed -E "$bands" "$here/$script_name" >"$work/script.txt"
if [ "$model" = 5 ]; then
  sed -i '/^K /,$d' "$work/script.txt"
  echo q >>"$work/script.txt"
fi
script=$work/script.txt
python3 "$here/rig_client.py" script "$hamlib_port" "$script" "$work/hamlib.txt" &
reference=$!
python3 "$here/rig_client.py" script "$velmaro_port" "$script" "$work/velmaro.txt" \
  || e2e_fail "the script did not run against VELMARO"
wait "$reference" || e2e_fail "the script did not run against rigctld"

python3 "$here/rig_server_compare.py" "$model" "$work/hamlib.txt" "$work/velmaro.txt" \
  "$here/${script_name%.txt}_known.txt" || e2e_fail "the answers differ"

# What VELMARO's "\dump_caps" offers is served: every level and function it
# lists is answered, none as one the radio lacks (RPRT -11).
case $model in
  ic7300 | ts590sg)
    python3 "$here/rig_client.py" advertised "$velmaro_port" || e2e_fail "what \\dump_caps offers is not served"
    ;;
esac
[ "$model" = 1 ] && [ "$script_name" = rig_server_script.txt ] || { echo "PASS"; exit 0; }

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
