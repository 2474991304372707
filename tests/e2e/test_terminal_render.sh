#!/usr/bin/env bash
# The terminal renderer, key reader and terminal restore of the real platform,
# in a real terminal (tmux): a probe program shows a known page and waits for
# one key.
source "$(dirname "$0")/lib.sh"
e2e_init terminal "${1:-}" terminal_probe tmux
PROBE=$E2E_PROBE
WORK=$E2E_WORK

# Runs the probe in a shell that records the terminal modes around it, with
# the variables of PROBE_ENV.
PROBE_ENV=""
start_probe() {
  e2e_stop_program
  # shellcheck disable=SC2086
  e2e_run_program -e probe env $PROBE_ENV "$PROBE" "$@"
  e2e_wait_for "VELMARO PROBE"
}

expect_restored() {
  e2e_wait_for "probe status $1"
  e2e_expect_restored
}

# 80 x 25: frames, code page 437 glyphs and the PC colours.
start_probe
e2e_expect_row 1 "╔═══════════════════════════════ VELMARO PROBE ════════════════════════════════╗"
e2e_expect_row 3 "║ GLYPHS ◄►↑↓→←☺☻♥⌂░▒▓█▄▀│║─═┌┐╔╗αßπ°■                                         ║"
e2e_expect_row 10 "╚══════════════════════════════════════════════════════════════════════════════╝"
e2e_expect_row 13 "  [ ]"
e2e_expect_row 25 "                                                                               #"
e2e_expect_row 14 "  BLUE ON BLACK"
e2e_expect_row 15 "  BLACK ON BLACK"
# PC colours in ANSI order; bright foregrounds as 90-97; blink.
e2e_expect_style 1 1 "fg=97 bg=44"   # 0x1F: bright white on blue
e2e_expect_style 1 34 "fg=30 bg=47"  # 0x70: black on light grey
e2e_expect_style 5 3 "fg=93 bg=44"   # 0x1E: yellow is bright brown
e2e_expect_style 6 3 "fg=97 bg=44 blink"
e2e_expect_style 7 3 "fg=37 bg=41"   # 0x47: red is ANSI 1
e2e_expect_style 8 3 "fg=34 bg=47"   # 0x71: blue is ANSI 4
e2e_expect_style 12 3 "fg=36 bg=40"  # 0x03: cyan is ANSI 6
e2e_expect_style 25 80 "fg=93 bg=40"
[ "$(e2e_pane '#{alternate_on} #{cursor_flag} #{cursor_x},#{cursor_y}')" = "1 1 4,8" ] ||
  e2e_fail "alternate screen and cursor: $(e2e_pane '#{alternate_on} #{cursor_flag} #{cursor_x},#{cursor_y}')"

# Too small: the notice; large enough again: the whole page, at the top left.
e2e_resize 60 20
e2e_wait_for "Please enlarge the terminal to 80 x 24 (it is 60 x 20)"
e2e_wait_gone "VELMARO PROBE"
e2e_resize 100 30
e2e_wait_for "VELMARO PROBE"
[ "$(e2e_row 3 | sed 's/ *$//')" = "║ GLYPHS ◄►↑↓→←☺☻♥⌂░▒▓█▄▀│║─═┌┐╔╗αßπ°■                                         ║" ] ||
  e2e_fail "row 3 after the resize: $(e2e_row 3)"

# A key ends the probe; the terminal is as it was.
e2e_send Up
expect_restored 0
e2e_wait_for "probe key: 00 48"
e2e_cleanup

# Keys as the terminal sends them.
for case in "M-x:00 2d" "F10:00 44" "PageDown:00 51" "Escape:1b" "BSpace:08" "Enter:0d"; do
  start_probe
  e2e_send "${case%%:*}"
  expect_restored 0
  e2e_wait_for "probe key: ${case#*:}"
  e2e_cleanup
done

# The monochrome rendering: reverse, bold, blink, underline, no colours.
start_probe --mono
e2e_expect_style 1 1 "bold"          # 0x1F
e2e_expect_style 1 34 "reverse"      # 0x70
e2e_expect_style 6 3 "bold blink"    # 0x9F
e2e_expect_style 7 3 ""              # 0x47
e2e_expect_style 8 3 "reverse"       # 0x71
e2e_expect_style 14 3 "underline"    # 0x01
e2e_expect_row 15 ""                 # 0x00 shows nothing
e2e_screen_colors | grep -qE $'\e\\[([0-9;]*;)?(3[0-7]|4[0-7]|9[0-7])m' && e2e_fail "colours in the monochrome rendering"
e2e_send q
expect_restored 0
e2e_cleanup

# NO_COLOR asks for the monochrome rendering; --color overrides it.
PROBE_ENV="NO_COLOR=1"
start_probe
e2e_expect_style 8 3 "reverse"
e2e_cleanup
start_probe --color
e2e_expect_style 8 3 "fg=34 bg=47"
e2e_cleanup
PROBE_ENV=""

# Signals that end the program restore the terminal too.
for signal in TERM INT HUP; do
  start_probe
  e2e_pid terminal_probe
  kill -s "$signal" "$E2E_PID"
  case $signal in TERM) status=143 ;; INT) status=130 ;; HUP) status=129 ;; esac
  expect_restored "$status"
  e2e_cleanup
done

# A program busy elsewhere than in its wait has the terminal restored by the
# signal handler after a second.
start_probe --busy
e2e_pid terminal_probe
kill -s TERM "$E2E_PID"
expect_restored 143
e2e_cleanup

# std::exit and an exception that nothing catches.
e2e_run_program -e probe "$PROBE" --exit
expect_restored 3
e2e_cleanup
e2e_run_program probe "$PROBE" --throw
expect_restored 134
e2e_cleanup

# Ctrl+C from the keyboard.
start_probe
e2e_send C-c
expect_restored 130
e2e_cleanup

# Ctrl+Z stops the program with the terminal put back; fg brings the page
# back whole.
e2e_start_shell
e2e_send_text "stty -g >before; $PROBE"
e2e_send Enter
e2e_wait_for "VELMARO PROBE"
e2e_send C-z
e2e_wait_for "Stopped"
[ "$(e2e_pane '#{alternate_on}')" = 0 ] || e2e_fail "the alternate screen is on while stopped"
e2e_send_text "stty -g >stopped; fg"
e2e_send Enter
e2e_wait_for "VELMARO PROBE"
e2e_expect_row 10 "╚══════════════════════════════════════════════════════════════════════════════╝"
e2e_expect_style 8 3 "fg=34 bg=47"
e2e_send Down
e2e_wait_for "probe key: 00 50"
e2e_send_text "stty -g >after"
e2e_send Enter
e2e_wait_for 'prompt$ stty -g >after'
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -s "$WORK/after" ] && break; sleep 0.1; done
cmp -s "$WORK/before" "$WORK/stopped" || e2e_fail "terminal modes not restored while stopped"
cmp -s "$WORK/before" "$WORK/after" || e2e_fail "terminal modes not restored at the end"
e2e_cleanup

echo "ok"
