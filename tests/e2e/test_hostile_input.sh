#!/usr/bin/env bash
# What a terminal can throw at VELMARO: a terminal resized below 80 x 25 and
# back (the notice, then the whole screen), very fast auto-repeat (hundreds of
# PgUp in one go: a few tuning steps, the rest thrown away, and the program
# answers again at once), partial and malformed escape sequences, a paste of
# thousands of characters and bursts of random bytes. After each the program
# is alive, finds its way back to the main screen, draws it whole and answers
# keys; at the end the terminal is restored.
source "$(dirname "$0")/lib.sh"
e2e_init hostile "${1:-}" velmaro velmaro-sim tmux python3
# HOSTILE_SEED repeats a run; the bursts are the same for the same seed.
SEED=${HOSTILE_SEED:-8}
WORK=$E2E_WORK

e2e_config
TITLE=" VELMARO Kenwood Radio Control V1.02 "

e2e_sim com1 1
e2e_sim com2 9

received() { e2e_received com1; }
trace_lines() { e2e_trace_lines com1; }

e2e_run --com1 "$WORK/com1" --com2 "$WORK/com2"
e2e_wait_for "TS-940S @ COM1: " 15
e2e_pid

expect_alive() { e2e_expect_alive "$1"; }

# The main screen in front and idle: title, model line, panels, the whole key
# help, nothing drawn over it, the cursor hidden.
main_screen_whole() {
  local screen=$1 text
  for text in "$TITLE" " @ COM" "VFO A:" "VFO B:" "<A>  VFO A Frequency Enter" "<L>  LOCK Frequency On/Off" \
    "<PgUp-PgDn>  Tune VFO Frequency" "<M>  MODE Change from:" "<O>  Local MEMORY Control" \
    "<I>  Select RADIO on I/O port COM" "<Esc>  EXIT VELMARO Program"; do
    grep -qF -- "$text" <<<"$screen" || return 1
  done
  [ "$(e2e_pane '#{cursor_flag}')" = 0 ]
}

# back_to_main WHAT: Esc (and n to the questions) until the main screen is in
# front and whole again.
back_to_main() {
  local tries=80 screen
  while [ "$tries" -gt 0 ]; do
    expect_alive "$1"
    screen=$(e2e_screen)
    if grep -qF "Do you want to try again" <<<"$screen"; then
      e2e_fail "$1: the link-failure dialog came up"
    elif grep -qF -e "ARE YOU SURE (Y/N)?" -e "HIT ANY KEY" -e "More (Y/N)?" <<<"$screen"; then
      e2e_send n
    elif main_screen_whole "$screen"; then
      return 0
    else
      e2e_send Escape
    fi
    sleep 0.25
    tries=$((tries - 1))
  done
  e2e_fail "$1: the main screen did not come back"
}

# expect_responsive WHAT: the clock runs and a key is answered: h shows the
# about screen, any key brings the main screen back whole.
expect_responsive() {
  local clock
  clock=$(e2e_row 2)
  clock=${clock:70:8}
  e2e_send h
  e2e_wait_for " HIT ANY KEY to run VELMARO "
  e2e_send n
  e2e_wait_gone " HIT ANY KEY to run VELMARO "
  local tries=60
  while [ "$tries" -gt 0 ]; do
    local now
    now=$(e2e_row 2)
    now=${now:70:8}
    main_screen_whole "$(e2e_screen)" && [ "$now" != "$clock" ] && return 0
    sleep 0.05
    tries=$((tries - 1))
  done
  e2e_fail "$1: the main screen is not whole, or its clock stands"
}

# 1. Resized below 80 x 24: the notice, while the poll goes on; back to
# 80 x 25 and larger: the whole screen at the top left.
for size in "70 20" "79 25" "80 23"; do
  set -- $size
  e2e_resize "$1" "$2"
  e2e_wait_for "Please enlarge the terminal to 80 x 24 (it is $1 x $2)"
  e2e_wait_gone "$TITLE"
done
polls=$(received | grep -c -x 'IF;')
sleep 1.5
[ "$(received | grep -c -x 'IF;')" -gt "$polls" ] || e2e_fail "the poll stopped while the terminal was small"
e2e_resize 80 25
e2e_wait_for "$TITLE"
expect_responsive "the resize back to 80 x 25"
e2e_resize 100 30
e2e_wait_for "$TITLE"
[ "$(e2e_row 26)" = "" ] || e2e_fail "row 26 of a larger terminal holds \"$(e2e_row 26)\""
first=$(e2e_row 1)
[ "${first:0:1}" = "╒" ] || e2e_fail "the screen is not at the top left"
e2e_resize 80 25
# On the memory page too: the page comes back whole.
e2e_send o
e2e_wait_for "TS-940S LOCAL MEMORY CONTROL"
e2e_resize 60 10
e2e_wait_for "Please enlarge the terminal to 80 x 24 (it is 60 x 10)"
e2e_resize 80 25
for text in "TS-940S LOCAL MEMORY CONTROL" "FUNCTION KEYS:" "CURRENT STATUS:" "<Esc> = Exit" " 22 " "Freq.: 14.195.00"; do
  e2e_wait_for "$text"
done
back_to_main "the resize on the memory page"

# 2. Very fast auto-repeat: 300 PgUp at once. A few steps go out, the repeats
# that piled up are thrown away, and the program answers at once afterwards.
mark=$(trace_lines)
e2e_tmux send-keys -t "$E2E_TARGET" -N 300 PPage
sleep 1
steps=$(e2e_received com1 "$mark" | grep -c -E '^FA[0-9]{11};$')
[ "$steps" -ge 1 ] && [ "$steps" -le 30 ] || e2e_fail "300 PgUp gave $steps tuning steps"
expect_responsive "300 PgUp"
settled=$(trace_lines)
sleep 1
[ "$(e2e_received com1 "$settled" | grep -c -E '^FA[0-9]{11};$')" = 0 ] ||
  e2e_fail "the tuning went on after the key was released"

# 3. Partial and malformed escape sequences, each alone.
partials=(
  '1b' '1b 5b' '1b 5b 31' '1b 5b 31 3b' '1b 5b 31 3b 35' '1b 4f' '1b 5b 32 34'
  '1b 1b 1b 1b'
  "1b 5b $(printf '39 %.0s' $(seq 40))7e"
  '1b 5b 4d 20 21'
  '1b 5d 30 3b 74 69 74 6c 65 07'
  '1b 50 71 1b 5c'
  '1b 5b 3f 31 30 34 39 68'
  '1b 5b 32 30 30 7e 61 62 63 1b 5b 32 30 31 7e'
  '1b 5b 31 3b 39 39 39 39 39 39 39 39 39 39 39 41'
  'c3' 'e2 94' 'f0 9f 98'
)
for hex in "${partials[@]}"; do
  # shellcheck disable=SC2086
  e2e_tmux send-keys -t "$E2E_TARGET" -H $hex
  sleep 0.4
  back_to_main "the bytes $hex"
done
expect_responsive "the partial escape sequences"

# Random bytes, seeded: every byte but the ones that the terminal turns into
# signals (Ctrl+C, Ctrl+Z, Ctrl+\), y and Y (the answer that ends the
# program) and / (a typed file name could then leave the directory).
random_hex() {
  python3 - "$1" "$2" <<'EOF'
import random, sys
draw = random.Random(int(sys.argv[1]))
banned = {0x03, 0x1A, 0x1C, ord("y"), ord("Y"), ord("/")}
allowed = [b for b in range(256) if b not in banned]
print(" ".join("%02x" % draw.choice(allowed) for _ in range(int(sys.argv[2]))))
EOF
}

# 4. A paste of 4000 characters of text.
python3 - "$SEED" >"$WORK/paste" <<'EOF'
import random, string, sys
draw = random.Random(int(sys.argv[1]))
letters = [c for c in string.ascii_letters + string.digits + string.punctuation + " \n" if c not in "yY/"]
sys.stdout.write("".join(draw.choice(letters) for _ in range(4000)))
EOF
e2e_tmux load-buffer -b paste "$WORK/paste"
e2e_tmux paste-buffer -b paste -t "$E2E_TARGET"
sleep 1
back_to_main "the paste"
expect_responsive "the paste"

# 5. Bursts of random bytes, each followed by the way back.
for burst in $(seq 1 12); do
  # shellcheck disable=SC2046
  e2e_tmux send-keys -t "$E2E_TARGET" -H $(random_hex "$((SEED * 100 + burst))" 200)
  sleep 0.5
  back_to_main "random burst $burst (seed $SEED)"
done
expect_responsive "the random bursts"

# The confirmed exit still works and restores the terminal.
e2e_quit
e2e_wait_for "velmaro status 0"
e2e_expect_restored
[ ! -s "$WORK/err" ] || e2e_fail "velmaro wrote \"$(cat "$WORK/err")\""

echo "hostile input: ok"
