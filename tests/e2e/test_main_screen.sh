#!/usr/bin/env bash
# A first run as a new user sees it: velmaro --simulate in an 80 x 25
# terminal of a fresh directory shows the about screen, a key the main screen
# with its frames, title, key help and colours; Esc and y end the program
# with status 0, write VELMARO.CNF and leave the terminal as it was.
source "$(dirname "$0")/lib.sh"
e2e_init main-screen "${1:-}" velmaro tmux
WORK=$E2E_WORK

# The shell records the terminal modes before and after the program, and its
# exit status, then stays so that the pane can be read; the program's error
# output shows on the restored terminal.
e2e_run -e --simulate

# No VELMARO.CNF: the about screen comes first.
e2e_wait_for "HIT ANY KEY to run VELMARO" 20
e2e_expect_row 3 "│           ████████████████████████████████████████████████████████           │"
e2e_expect_row 8 "│           █                     Version 1.02                     █           │"
e2e_expect_row 12 "│    VELMARO provides computer control of Kenwood radios using the IF232C      │"
e2e_screen | grep -qF "Version 1.02" || e2e_fail "no version on the about screen"
e2e_expect_row 25 "╘═══════════════════════════ HIT ANY KEY to run VELMARO ═══════════════════════╛"
e2e_expect_style 25 29 "fg=30 bg=47"  # inverse: black on light grey
e2e_expect_style 3 13 "fg=97 bg=40"   # the block frame: bright white on black
[ ! -e "$WORK/VELMARO.CNF" ] || e2e_fail "VELMARO.CNF written at start-up"

# A key: the main screen, on the simulated TS-940S on COM1.
e2e_send x
e2e_wait_for "VELMARO Kenwood Radio Control V1.02"
e2e_wait_for "14.195.00"
e2e_expect_row 1 "╒════════════════════ VELMARO Kenwood Radio Control V1.02 ═════════════════════╕"
row2=$(e2e_row 2)
[[ "$row2" =~ ^│\ TS-940S\ @\ COM1:\ +[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\ │$ ]] || e2e_fail "row 2 is \"$row2\""
e2e_expect_row 3 "╘══════════════════════════════════════════════════════════════════════════════╛"
e2e_expect_row 4 "╒══════════════════════════════════════════════╕╒══════════════════════════════╕"
e2e_expect_row 6 "│ VFO A     ╗ ╗ ╗   ╗ ╔═╗ ╔══   ╔═╗ ╔═╗        ││    VFO A:  14.195.00  Mhz.   │"
e2e_expect_row 7 "│           ║ ╚═╣   ║ ╚═╣ ╚═╗   ║ ║ ║ ║        ││    VFO B:   7.050.00  Mhz.   │"
e2e_expect_row 9 "│           ╩   ╨ ▀ ╩   ╨ ══╝ ▀ ╚═╝ ╚═╝        ││    RIT: off                  │"
e2e_expect_row 11 "╘══════════════════════════════════════════════╛╘══════════════════════════════╛"
e2e_expect_row 12 "╒══════════════════════════════════════════════════════════════════════════════╕"
e2e_expect_row 13 "│  <A>  VFO A Frequency Enter          │   <M>  MODE Change from:  USB         │"
e2e_expect_row 14 "│  <B>  VFO B Frequency Enter          │                                       │"
e2e_expect_row 15 "│                                      │   <R>  RIT On/Off                     │"
e2e_expect_row 16 "│  <=>  VFO A = VFO B                  │   <X>  XIT On/Off                     │"
e2e_expect_row 17 "│  <V>  VFO A/B Switch                 │   <Z>  ZERO RIT/XIT                   │"
e2e_expect_row 18 "│  <S>  Split VFO On/Off               │                                       │"
e2e_expect_row 19 "│                                      │   <P>  Program SCAN Control           │"
e2e_expect_row 20 "│  <D>  DOWN 1 Mhz  /  <U>  UP 1 Mhz   │   <O>  Local MEMORY Control           │"
e2e_expect_row 21 "│  <L>  LOCK Frequency On/Off          │                                       │"
e2e_expect_row 22 "│  <0-9 . F1 F2 F4 F5>  BAND Keys      │   <I>  Select RADIO on I/O port COM2  │"
e2e_expect_row 23 "│  <PgUp-PgDn>  Tune VFO Frequency     │                                       │"
e2e_expect_row 24 "│  <Space Bar>  Transmit/Receive       │   <Esc>  EXIT VELMARO Program         │"
e2e_expect_row 25 "╘══════════════════════════════════════════════════════════════════════════════╛"

# Colours: frames and key help bright white on blue, the title, the VFO
# panels and the mode black on light grey.
e2e_expect_style 1 1 "fg=97 bg=44"
e2e_expect_style 1 21 "fg=97 bg=44"
e2e_expect_style 1 22 "fg=30 bg=47"
e2e_expect_style 1 58 "fg=30 bg=47"
e2e_expect_style 1 59 "fg=97 bg=44"
e2e_expect_style 2 3 "fg=97 bg=44"
e2e_expect_style 5 2 "fg=30 bg=47"
e2e_expect_style 6 13 "fg=30 bg=47"
e2e_expect_style 6 54 "fg=30 bg=47"
e2e_expect_style 11 48 "fg=97 bg=44"
e2e_expect_style 13 4 "fg=97 bg=44"
e2e_expect_style 13 67 "fg=30 bg=47"
e2e_expect_style 13 72 "fg=97 bg=44"
e2e_expect_style 24 44 "fg=97 bg=44"
[ "$(e2e_pane '#{alternate_on} #{cursor_flag}')" = "1 0" ] ||
  e2e_fail "alternate screen and cursor: $(e2e_pane '#{alternate_on} #{cursor_flag}')"

# Esc asks; any other key brings the key help back.
e2e_send Escape
e2e_wait_for "ARE YOU SURE (Y/N)?"
e2e_expect_style 24 56 "fg=30 bg=47"
e2e_send n
e2e_wait_gone "ARE YOU SURE (Y/N)?"
e2e_expect_row 24 "│  <Space Bar>  Transmit/Receive       │   <Esc>  EXIT VELMARO Program         │"

# Esc and y: status 0, the configuration byte for byte, the terminal as it was.
e2e_send Escape
e2e_wait_for "ARE YOU SURE (Y/N)?"
e2e_send y
e2e_wait_for "velmaro status 0" 15
e2e_expect_restored
e2e_expect_config
e2e_stop_program

# A second run finds the file: no about screen, the main screen at once.
e2e_run -e --simulate
e2e_wait_for "VELMARO Kenwood Radio Control V1.02" 20
e2e_screen | grep -qF "HIT ANY KEY" && e2e_fail "the about screen came again"
e2e_send Escape
e2e_wait_for "ARE YOU SURE (Y/N)?"
e2e_send y
e2e_wait_for "velmaro status 0" 15

# The settings cannot be saved (a directory holds the name): the program
# still ends, and says so on the restored terminal with status 1.
e2e_stop_program
BLOCKED=$WORK/blocked
mkdir -p "$BLOCKED/VELMARO.CNF"
e2e_run -e -C "$BLOCKED" --simulate
e2e_wait_for "HIT ANY KEY to run VELMARO" 20
e2e_send x
e2e_wait_for "VELMARO Kenwood Radio Control V1.02"
e2e_send Escape
e2e_wait_for "ARE YOU SURE (Y/N)?"
e2e_send y
e2e_wait_for "velmaro status 1" 15
e2e_screen | grep -qF "velmaro: the settings were not saved: cannot replace VELMARO.CNF" ||
  e2e_fail "no message about the settings"
[ "$(e2e_pane '#{alternate_on}')" = 0 ] || e2e_fail "the alternate screen is still on"

echo "PASS"
