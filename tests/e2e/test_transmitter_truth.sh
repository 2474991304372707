#!/usr/bin/env bash
# What the radio took, read on its side (velmaro-sim's trace), on the
# Kenwood link and through Hamlib's TS-850 driver (rigctld -m 2009 in the
# program's child):
# 1. Every space-bar press, 0.25 to 0.75 s apart, reaches the radio, in order.
# 2. A key that the server refuses (Hamlib's dummy run without -P) brings the
#    tone and no TRANSMITTING.
# 3. A tuning step the radio refuses (its dial locked from the front panel)
#    comes back from the next read, with the tone.
. "$(dirname "$0")/lib.sh"
e2e_init transmitter_truth "${1:-}" velmaro velmaro-sim tmux python3

BELLS=$E2E_WORK/bells
# Counts the program's tones (--sound=bell rings the terminal's bell).
count_bells() {
  rm -f "$BELLS"
  touch "$BELLS"
  e2e_tmux set-hook -g alert-bell "run-shell 'echo bell >>$BELLS'"
}
bells() { wc -l <"$BELLS"; }
_rang() { [ "$(bells)" -ge "$1" ]; }
wait_bells() { e2e_wait_until 10 "no tone ($2)" _rang "$1"; }

# The transmitter commands the radio took, a repeat counted once.
ptt_on_radio() { e2e_received com1 | grep -x -e 'TX;' -e 'RX;' | uniq; }
_all_presses() { [ "$(ptt_on_radio | wc -l)" -ge "$1" ]; }

# (Each run names its link: no VELMARO.RIG of the last.)
start() {
  rm -f "$E2E_WORK/VELMARO.RIG"
  e2e_config
  e2e_sim com1 9
  if [ "$1" = kenwood ]; then
    e2e_run --sound=bell --com1 "$E2E_SIM_PTY" COM1
    e2e_wait_for "TS-850S @ COM1: " 15
  else
    e2e_run --sound=bell --rig=2009 "$E2E_SIM_PTY"
    e2e_wait_for "TS-850 @ COM1: " 15
  fi
  e2e_wait_for "VFO A:  14.195.00  Mhz."
  count_bells
}

LINKS=(kenwood)
if command -v rigctld >/dev/null; then
  LINKS+=(hamlib)
elif [ -n "${VELMARO_CI:-}" ]; then
  e2e_fail "rigctld is not installed (package libhamlib-utils)"
fi

PRESSES=12
for link in "${LINKS[@]}"; do
  # 1. The presses, from a fixed draw of gaps.
  start "$link"
  for gap in $(python3 -c "import random; random.seed(25); print(*(round(random.uniform(0.25, 0.75), 2) for _ in range($PRESSES)))"); do
    e2e_send Space
    sleep "$gap"
  done
  e2e_wait_until 30 "$link: not every press reached the radio: $(ptt_on_radio | tr '\n' ' ')" _all_presses "$PRESSES"
  [ "$(ptt_on_radio | wc -l)" = "$PRESSES" ] || e2e_fail "$link: more transmitter changes than presses: $(ptt_on_radio | tr '\n' ' ')"
  [ "$(ptt_on_radio | head -n 1)" = "TX;" ] || e2e_fail "$link: the first press did not key the radio"
  [ "$(ptt_on_radio | tail -n 1)" = "RX;" ] || e2e_fail "$link: the radio is left transmitting"
  e2e_wait_gone "TRANSMITTING" 5
  [ "$(bells)" = 0 ] || e2e_fail "$link: a press the radio took brought the tone"

  # 3. A tuning step on a locked dial.
  e2e_panel com1 "LK1;"
  e2e_wait_for "LOCK" 5
  e2e_send PageUp
  wait_bells 1 "$link: a step the locked radio refused"
  e2e_wait_for "VFO A:  14.195.00  Mhz." 5
  sleep 1.5
  case $(e2e_screen) in *14.195.01*) e2e_fail "$link: the refused step stays on the screen" ;; esac
  e2e_stop_program
  e2e_stop_sims
done

# 2. A key the radio refuses (velmaro-sim's refuse fault): the tone, and no
# TRANSMITTING after the read-back nor after a status poll.
_refused_on_radio() { grep -q -E '> (TX;|FE FE 94 E0 1C 00 01 FD)$' "$E2E_WORK/com1.trace"; }
refused() {
  local what=$1 model=$2 fault=$3 title=$4
  shift 4
  rm -f "$E2E_WORK/VELMARO.RIG"
  e2e_config
  e2e_sim com1 "$model" --fault "refuse=$fault"
  e2e_run --sound=bell "$@" "$E2E_SIM_PTY"
  e2e_wait_for "$title" 20
  e2e_wait_for "VFO A:  14.195.00" 10
  count_bells
  e2e_send Space
  wait_bells 1 "$what refused the key"
  e2e_wait_until 5 "$what: the key did not reach the radio" _refused_on_radio
  sleep 1.5
  case $(e2e_screen) in *TRANSMITTING*) e2e_fail "$what: TRANSMITTING for a key the radio refused" ;; esac
  e2e_stop_program
  e2e_stop_sims
}
refused "the TS-850S" 9 TX "TS-850S @ COM1: " --com1
if command -v rigctld >/dev/null; then
  refused "the TS-850S through Hamlib" 9 TX "TS-850 @ COM1: " --rig=2009
  refused "the IC-7300 through Hamlib" 3073 1C00 "IC-7300 @ COM1: " --rig=3073 --speed=19200
fi

# A key the server refuses: Hamlib's dummy without -P refuses "T 1".
if command -v rigctld >/dev/null; then
  port=$(e2e_free_port)
  rigctld -m 1 -T 127.0.0.1 -t "$port" >"$E2E_WORK/far.out" 2>&1 &
  far=$!
  e2e_background "$far"
  e2e_wait_listening "$port"
  e2e_config
  e2e_run --sound=bell --rigctld="127.0.0.1:$port"
  e2e_wait_for "Dummy @ 127.0.0.1:$port: " 10
  e2e_wait_for "145.000.00"
  count_bells
  e2e_send Space
  wait_bells 1 "the dummy refused the key"
  # A status poll later, still no TRANSMITTING.
  sleep 1.5
  case $(e2e_screen) in *TRANSMITTING*) e2e_fail "TRANSMITTING for a key the server refused" ;; esac
  e2e_quit
  kill -KILL "$far"
  e2e_stop "$far"
fi
echo "transmitter truth: ok"
e2e_exit
