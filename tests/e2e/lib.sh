# Shared helpers of the end-to-end tests: the real binaries in a tmux pane.
#
# Each test gets its own tmux server (a private socket), so tests run side by
# side and never touch the user's sessions. Source this file, then:
#
#   e2e_init NAME BUILD_DIR [NEED...]      the binaries of BUILD_DIR (E2E_BIN, E2E_VELMARO, E2E_SIM,
#                                          E2E_PROBE) and a fresh work directory E2E_WORK, removed
#                                          at the end (KEEP=1 keeps it); NEEDs that must be there:
#                                          velmaro, velmaro-sim, terminal_probe, tmux, python3, rigctl
#   e2e_config [LINE]                      VELMARO.CNF in E2E_WORK (default E2E_CONFIG)
#   e2e_expect_config [LINE]               VELMARO.CNF holds exactly LINE (default E2E_CONFIG)
#
#   e2e_start COLS ROWS DIR CMD [ARG...]   start CMD in DIR in a COLS x ROWS pane
#   e2e_run [-e] [-C DIR] ARG...           velmaro ARG... in an 80 x 25 pane (see e2e_run_program)
#   e2e_run_program [-e] [-C DIR] LABEL CMD [ARG...]
#                                          CMD in DIR (E2E_WORK) in an 80 x 25 pane, in a shell that
#                                          keeps the terminal modes before and after it (DIR/before,
#                                          DIR/after), its exit status (DIR/status and "LABEL status
#                                          N" on the screen) and its error output (DIR/err; with -e
#                                          on the screen), then stays
#   e2e_start_shell                        an interactive shell (job control) in E2E_WORK, "prompt$ "
#   e2e_pid [NAME]                         sets E2E_PID: the process NAME (velmaro) in the pane
#   e2e_wait_status [SECONDS]              wait for the program of e2e_run to end; prints its status
#   e2e_expect_status N [SECONDS]          the program ended with status N
#   e2e_expect_restored                    the alternate screen is off, the terminal modes as before
#   e2e_quit [N]                           Esc, "ARE YOU SURE (Y/N)?", y: the program ends with N (0)
#   e2e_expect_alive WHAT                  E2E_PID still runs
#   e2e_expect_idle SECONDS TICKS WHAT     E2E_PID used at most TICKS clock ticks of CPU in SECONDS
#
#   e2e_wait_for TEXT [SECONDS]            wait until TEXT is on the screen
#   e2e_wait_gone TEXT [SECONDS]           wait until TEXT is off the screen
#   e2e_wait_until SECONDS WHAT CMD [ARG...]  wait until CMD succeeds; else fail: "WHAT"
#   e2e_free_port                          a loopback TCP port that nothing listens on
#   e2e_wait_listening PORT                wait until something accepts on loopback PORT
#   e2e_screen                             the screen's text, 1 line per row
#   e2e_screen_colors                      the same with SGR escapes (-e)
#   e2e_row N                              the text of row N (1-based)
#   e2e_cells ROW COL COUNT                the text of COUNT cells from (ROW, COL), 1-based
#   e2e_expect_row N TEXT                  row N is exactly TEXT
#   e2e_style ROW COL                      how the cell looks: "fg=97 bg=44 bold blink"
#   e2e_expect_style ROW COL STYLE         the cell looks STYLE
#   e2e_send KEY...                        tmux send-keys (Up, Escape, "y")
#   e2e_send_text TEXT                     literal text
#   e2e_resize COLS ROWS                   change the pane's size
#   e2e_wait_exit [SECONDS]                wait for the pane's program to end; prints its status
#   e2e_pane FORMAT                        a tmux format of the pane (#{alternate_on})
#   e2e_fail MESSAGE                       print the message and the screen, exit 1
#   e2e_need PROGRAM PACKAGE               skip the test (status 77) when PROGRAM is not
#                                          installed; in CI (VELMARO_CI set) fail instead
#
#   e2e_sim NAME MODEL [ARG...]            velmaro-sim in the background, its pty linked at
#                                          E2E_WORK/NAME, with the trace NAME.trace and the front
#                                          panel NAME.panel; sets E2E_SIM_PID and E2E_SIM_PTY
#   e2e_start_sim SIM DIR MODEL [ARG...]   velmaro-sim with --trace DIR/trace and --control DIR/panel
#   e2e_background PID                     a process of the test's own, ended with the radios
#   e2e_stop PID                           end that one process now
#   e2e_panel NAME LINE                    a line to the front panel of radio NAME
#   e2e_trace_lines NAME                   how many lines the trace of radio NAME has
#   e2e_received NAME [AFTER]              the commands it received (after trace line AFTER)
#   e2e_settings NAME [AFTER]              the same without the status poll's IF; FA; FB; LK;
#   e2e_wait_received NAME COMMAND [COUNT] [AFTER]
#                                          wait until it received COMMAND COUNT times (1)
#
#   e2e_expect_equal WHAT GOT EXPECTED     GOT is EXPECTED, else fail naming WHAT; "ok: WHAT"
#   e2e_expect_soon WHAT EXPECTED CMD...   CMD prints EXPECTED within 10 s (asked again and again:
#                                          for what the program or the radio takes in its own time)
#   e2e_start_rig_server MODEL             velmaro-sim MODEL and VELMARO on it with the rig server
#                                          (--listen on a free port), in E2E_WORK/modelMODEL with
#                                          its own VELMARO.CNF; sets dir, trace (the radio's), port
#
#   e2e_stop_program                       end the tmux servers started so far
#   e2e_stop_sims                          end the radios and processes started so far
#   e2e_cleanup                            both
#   e2e_exit                               the end (the EXIT trap): both, then any process of the
#                                          test still there after E2E_LEFTOVER_SECONDS fails it
#
# Everything a test started ends when its shell exits: each process it starts
# carries its mark (VELMARO_E2E_OWNER), and one left behind fails the test.

set -u
# Character counts in bash and the screen's glyphs need a UTF-8 locale.
export LC_ALL=C.UTF-8

E2E_SOCKET=""
E2E_SOCKETS=()
E2E_TARGET="e2e"
E2E_STARTED=0
E2E_DEFAULT_TIMEOUT=10
E2E_SIM_PIDS=()
E2E_WORK=""
E2E_RUN_DIR=""
E2E_PID=""
# The start-up line of a configuration file, so that the about screen does
# not come first.
E2E_CONFIG=$'.030,30.0,1,0.5,1\r\n'
# The status poll's plain queries; every other command comes from a key.
E2E_POLL_QUERIES=(-e 'IF;' -e 'FA;' -e 'FB;' -e 'LK;')

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

# Ends every tmux server the test started (a test may start several, one at
# a time; each gets a socket of its own, so none waits for another to end).
e2e_stop_program() {
  local socket
  for socket in "${E2E_SOCKETS[@]}"; do tmux -L "$socket" kill-server 2>/dev/null || true; done
  E2E_SOCKETS=()
  E2E_STARTED=0
}

# Radios and other processes a test starts itself go into E2E_SIM_PIDS, so
# that they end with it.
e2e_stop_sims() {
  local pid
  for pid in "${E2E_SIM_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${E2E_SIM_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  E2E_SIM_PIDS=()
}

e2e_cleanup() {
  e2e_stop_program
  e2e_stop_sims
}

# Every process the test starts (the tmux servers, the programs in their
# panes, the children those start: velmaro-sim, rigctld) carries this mark
# in its environment, so that none can outlive the test unseen.
E2E_MARK="$$-${RANDOM}${RANDOM}-$(date +%s%N)"
export VELMARO_E2E_OWNER=$E2E_MARK
E2E_EXITED=0
# How long the processes of an ended test may take to go (a rigctld answers
# what it was sent before it ends).
E2E_LEFTOVER_SECONDS=${E2E_LEFTOVER_SECONDS:-10}

# Sets E2E_LEFTOVERS: the processes with the test's mark other than the test
# itself (its shell and the subshells it is in now). Reads /proc with
# builtins only, so that it starts no process of its own.
_e2e_find_leftovers() {
  local environ pid entries entry ppid stat rest
  E2E_LEFTOVERS=()
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" = "$$" ] || [ "$pid" = "$BASHPID" ] && continue
    entries=()
    mapfile -d "" -t entries 2>/dev/null <"$environ" || continue
    for entry in "${entries[@]}"; do
      [ "$entry" = "VELMARO_E2E_OWNER=$E2E_MARK" ] || continue
      # A zombie has gone already; its parent reaps it.
      stat=""
      read -r stat 2>/dev/null <"/proc/$pid/stat" || true
      rest=${stat##*) }
      [ "${rest:0:1}" = Z ] && break
      E2E_LEFTOVERS+=("$pid")
      break
    done
  done
}

# The end of every test: what it started is ended; a process of its own that
# is still there after E2E_LEFTOVER_SECONDS (a rigctld or velmaro-sim that
# outlived the program that started it) fails the test, and is ended.
e2e_exit() {
  local status=$? tries pid left=""
  [ "$E2E_EXITED" = 1 ] && return 0
  E2E_EXITED=1
  e2e_cleanup
  tries=$((E2E_LEFTOVER_SECONDS * 10))
  _e2e_find_leftovers
  while [ "${#E2E_LEFTOVERS[@]}" -gt 0 ] && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
    _e2e_find_leftovers
  done
  for pid in "${E2E_LEFTOVERS[@]}"; do
    left+=" $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null))"
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ -n "$E2E_WORK" ]; then
    if [ -n "${KEEP:-}" ]; then echo "work: $E2E_WORK" >&2; else rm -rf "$E2E_WORK"; fi
  fi
  if [ -n "$left" ]; then
    echo "FAIL: left behind after the test:$left" >&2
    exit 1
  fi
  return "$status"
}
trap e2e_exit EXIT

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ "$E2E_STARTED" = 1 ]; then
    echo "--- screen:" >&2
    e2e_screen >&2 || true
    echo "---" >&2
  fi
  exit 1
}

e2e_need() {
  local program=$1 package=$2
  command -v "$program" >/dev/null && return 0
  if [ -n "${VELMARO_CI:-}" ]; then
    echo "FAIL: $program is not installed (package $package)" >&2
    exit 1
  fi
  echo "SKIP: $program is not installed (package $package)" >&2
  exit 77
}

e2e_init() {
  local name=$1 build=${2:-} need
  [ -n "$build" ] || e2e_fail "usage: $(basename "$0") BUILD_DIR"
  E2E_BIN=$(cd "$build" && pwd) || e2e_fail "no build directory $build"
  E2E_VELMARO=$E2E_BIN/velmaro
  E2E_SIM=$E2E_BIN/velmaro-sim
  E2E_PROBE=$E2E_BIN/terminal_probe
  shift 2
  for need in "$@"; do
    case $need in
      velmaro | velmaro-sim | terminal_probe) [ -x "$E2E_BIN/$need" ] || e2e_fail "$need is not built in $E2E_BIN" ;;
      rigctl | rigctld) e2e_need "$need" libhamlib-utils ;;
      *) e2e_need "$need" "$need" ;;
    esac
  done
  E2E_WORK=$(mktemp -d "/tmp/velmaro-$name.XXXXXX") || e2e_fail "cannot make a work directory"
}

# A TCP port on loopback that nothing listens on now.
e2e_free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Waits until something accepts connections on loopback PORT.
e2e_wait_listening() {
  local _
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $1), timeout=1).close()" 2>/dev/null && return 0
    sleep 0.1
  done
  e2e_fail "nothing listens on port $1"
}

e2e_expect_equal() {
  [ "$2" = "$3" ] || e2e_fail "$1: got '$2', expected '$3'"
  echo "ok: $1"
}

e2e_expect_soon() {
  local what=$1 want=$2 got="" tries=200
  shift 2
  while [ "$tries" -gt 0 ]; do
    got=$("$@")
    [ "$got" = "$want" ] && { echo "ok: $what"; return 0; }
    sleep 0.05
    tries=$((tries - 1))
  done
  e2e_fail "$what: got '$got', expected '$want'"
}

e2e_config() { printf '%s' "${1-$E2E_CONFIG}" >"$E2E_WORK/VELMARO.CNF"; }

e2e_expect_config() {
  cmp -s "$E2E_WORK/VELMARO.CNF" <(printf '%s' "${1-$E2E_CONFIG}") ||
    e2e_fail "VELMARO.CNF is \"$(cat -A "$E2E_WORK/VELMARO.CNF" 2>&1)\""
}

# Polls every 50 ms; no fixed sleeps.
e2e_wait_until() {
  local limit=$1 what=$2 tries
  shift 2
  tries=$((limit * 20))
  while [ "$tries" -gt 0 ]; do
    "$@" && return 0
    sleep 0.05
    tries=$((tries - 1))
  done
  e2e_fail "$what within ${limit}s"
}

e2e_background() { E2E_SIM_PIDS+=("$1"); }

e2e_stop() {
  local pid=$1 kept=() other
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  for other in "${E2E_SIM_PIDS[@]}"; do [ "$other" = "$pid" ] || kept+=("$other"); done
  E2E_SIM_PIDS=("${kept[@]}")
  return 0
}

_e2e_sim_ready() {
  E2E_SIM_PTY=$(head -n 1 "$1.out" 2>/dev/null)
  [ -n "$E2E_SIM_PTY" ] && [ -e "$1" ] && [ -p "$1.panel" ] && [ -e "$1.trace" ]
}

e2e_sim() {
  local base=$E2E_WORK/$1 model=$2
  shift 2
  rm -f "$base" "$base.panel"
  "$E2E_SIM" --model "$model" --link "$base" --trace "$base.trace" --control "$base.panel" "$@" >"$base.out" 2>&1 &
  E2E_SIM_PID=$!
  e2e_background "$E2E_SIM_PID"
  E2E_SIM_PTY=""
  local tries=100
  while [ "$tries" -gt 0 ]; do
    _e2e_sim_ready "$base" && return 0
    kill -0 "$E2E_SIM_PID" 2>/dev/null || break
    sleep 0.05
    tries=$((tries - 1))
  done
  e2e_fail "velmaro-sim did not make its link: $(cat "$base.out")"
}

e2e_start_sim() {
  local sim=$1 dir=$2 model=$3 _
  shift 3
  "$sim" --model "$model" --trace "$dir/trace" --control "$dir/panel" "$@" >"$dir/sim.out" 2>&1 &
  E2E_SIM_PID=$!
  e2e_background "$E2E_SIM_PID"
  E2E_SIM_PTY=""
  for _ in $(seq 50); do
    E2E_SIM_PTY=$(head -n 1 "$dir/sim.out")
    [ -n "$E2E_SIM_PTY" ] && [ -p "$dir/panel" ] && return 0
    sleep 0.1
  done
  e2e_fail "velmaro-sim printed no pty: $(cat "$dir/sim.out")"
}

e2e_panel() { echo "$2" >"$E2E_WORK/$1.panel"; }

e2e_trace_lines() { wc -l <"$E2E_WORK/$1.trace"; }

e2e_received() { tail -n +"$((${2:-0} + 1))" "$E2E_WORK/$1.trace" | awk '$2 == ">" { print $3 }'; }

e2e_settings() { e2e_received "$@" | grep -v -x "${E2E_POLL_QUERIES[@]}"; }

_e2e_received_count() { [ "$(e2e_received "$1" "$4" | grep -c -x -F -- "$2")" -ge "$3" ]; }

e2e_wait_received() {
  e2e_wait_until 10 "the radio $1 did not receive $2" _e2e_received_count "$1" "$2" "${3:-1}" "${4:-0}"
}

e2e_start() {
  local cols=$1 rows=$2 dir=$3
  shift 3
  e2e_need tmux tmux
  local cmd
  cmd=$(printf '%q ' "$@")
  E2E_SOCKET="velmaro-e2e-$$-${RANDOM}${RANDOM}"
  E2E_SOCKETS+=("$E2E_SOCKET")
  # No status line, so the pane is the whole window; the pane stays after
  # the program ends, so its exit status and last screen can be read. The
  # caller's NO_COLOR does not leak into the test.
  e2e_tmux new-session -d -s "$E2E_TARGET" -x "$cols" -y "$rows" -c "$dir" \
    -e TERM=tmux-256color -e LANG=C.UTF-8 -e LC_ALL= \
    "exec env -u NO_COLOR $cmd" \; set-option -g status off \; set-option -g remain-on-exit on \
    \; set-option -g default-terminal tmux-256color \
    || e2e_fail "cannot start tmux"
  E2E_STARTED=1
  e2e_tmux resize-window -t "$E2E_TARGET" -x "$cols" -y "$rows" 2>/dev/null || true
}

e2e_screen() { e2e_tmux capture-pane -p -t "$E2E_TARGET"; }
e2e_screen_colors() { e2e_tmux capture-pane -p -e -t "$E2E_TARGET"; }
e2e_row() { e2e_screen | sed -n "${1}p"; }
e2e_pane() { e2e_tmux display-message -p -t "$E2E_TARGET" "$1"; }
e2e_send() { e2e_tmux send-keys -t "$E2E_TARGET" "$@"; }
e2e_send_text() { e2e_tmux send-keys -t "$E2E_TARGET" -l "$1"; }
e2e_resize() { e2e_tmux resize-window -t "$E2E_TARGET" -x "$1" -y "$2"; }

# The SGR state at a cell (1-based), from the colour dump: "fg=N" and
# "bg=N" as SGR colour numbers (absent for the default colours), then bold,
# underline, blink, reverse as they are set; empty for a plain cell.
e2e_style() {
  local row=$1 col=$2 line i=0 n=0 r=0 c rest codes code
  local fg="" bg="" bold="" underline="" blink="" reverse=""
  # tmux writes only the changes from one cell to the next, across rows too.
  while IFS= read -r line; do
  r=$((r + 1))
  i=0
  n=0
  while [ "$i" -lt "${#line}" ]; do
    c=${line:i:1}
    if [ "$c" = $'\e' ]; then
      rest=${line:i+2}
      codes=${rest%%m*}
      i=$((i + 3 + ${#codes}))
      local IFS=';'
      set -- $codes
      unset IFS
      [ $# -eq 0 ] && set -- 0
      while [ $# -gt 0 ]; do
        code=$1
        shift
        case $code in
          0 | "") fg="" bg="" bold="" underline="" blink="" reverse="" ;;
          1) bold=bold ;;
          4) underline=underline ;;
          5) blink=blink ;;
          7) reverse=reverse ;;
          22) bold="" ;;
          24) underline="" ;;
          25) blink="" ;;
          27) reverse="" ;;
          3[0-7] | 9[0-7]) fg=$code ;;
          39) fg="" ;;
          4[0-7] | 10[0-7]) bg=$code ;;
          49) bg="" ;;
          38) fg="$2:$3" && shift 2 ;;
          48) bg="$2:$3" && shift 2 ;;
        esac
      done
      continue
    fi
    n=$((n + 1))
    if [ "$r" -eq "$row" ] && [ "$n" -eq "$col" ]; then
      echo ${fg:+fg=$fg} ${bg:+bg=$bg} $bold $underline $blink $reverse
      return 0
    fi
    i=$((i + 1))
  done
  [ "$r" -eq "$row" ] && break
  done < <(e2e_screen_colors)
  echo ""
}

# Polls every 50 ms; no fixed sleeps.
e2e_wait_for() {
  local text=$1 limit=${2:-$E2E_DEFAULT_TIMEOUT}
  local tries=$((limit * 20))
  while [ "$tries" -gt 0 ]; do
    if e2e_screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
    tries=$((tries - 1))
  done
  e2e_fail "\"$text\" did not appear within ${limit}s"
}

e2e_wait_gone() {
  local text=$1 limit=${2:-$E2E_DEFAULT_TIMEOUT}
  local tries=$((limit * 20))
  while [ "$tries" -gt 0 ]; do
    if ! e2e_screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
    tries=$((tries - 1))
  done
  e2e_fail "\"$text\" was still there after ${limit}s"
}

# The pane is dead when its terminal closes; its status comes when tmux reaps
# the process. tmux 3.3a sometimes misses that SIGCHLD and leaves a zombie
# without status: a job of its own (run-shell) makes it reap again. A program
# killed by a signal prints "signal N".
e2e_wait_exit() {
  local limit=${1:-$E2E_DEFAULT_TIMEOUT}
  local tries=$((limit * 20)) status signal
  while [ "$tries" -gt 0 ]; do
    if [ "$(e2e_pane '#{pane_dead}')" = 1 ]; then
      status=$(e2e_pane '#{pane_dead_status}')
      signal=$(e2e_pane '#{pane_dead_signal}')
      if [ -n "$status" ]; then
        echo "$status"
        return 0
      fi
      if [ -n "$signal" ]; then
        echo "signal $signal"
        return 0
      fi
      e2e_tmux run-shell true >/dev/null 2>&1 || true
    fi
    sleep 0.05
    tries=$((tries - 1))
  done
  e2e_fail "the program did not end within ${limit}s"
}

e2e_cells() {
  local line
  line=$(e2e_row "$1")
  echo "${line:$(($2 - 1)):$3}"
}

e2e_expect_row() {
  local row=$1 text=$2
  [ "$(e2e_row "$row")" = "$text" ] || e2e_fail "row $row is \"$(e2e_row "$row")\", expected \"$text\""
}

e2e_expect_style() {
  local row=$1 col=$2 style=$3
  [ "$(e2e_style "$row" "$col")" = "$style" ] ||
    e2e_fail "cell $row,$col looks \"$(e2e_style "$row" "$col")\", expected \"$style\""
}

# The shell around the program keeps what the test reads afterwards: the
# terminal modes before and after, the exit status in a file (tmux 3.3a now
# and then misses the end of a pane's process) and on the screen.
e2e_run_program() {
  local errors='2>err' dir=$E2E_WORK
  while [ $# -gt 0 ]; do
    case $1 in
      -e) errors="" && shift ;;
      -C) dir=$2 && shift 2 ;;
      *) break ;;
    esac
  done
  E2E_RUN_DIR=$dir
  E2E_PID=""
  rm -f "$dir/before" "$dir/after" "$dir/status" "$dir/err"
  e2e_start 80 25 "$dir" bash -c \
    "label=\$0; stty -g >before; \"\$@\" $errors; s=\$?; echo \"\$s\" >status; stty -g >after; echo \"\$label status \$s\"; sleep 600" \
    "$@"
}

e2e_run() {
  local options=()
  while [ $# -gt 0 ]; do
    case $1 in
      -e) options+=(-e) && shift ;;
      -C) options+=(-C "$2") && shift 2 ;;
      *) break ;;
    esac
  done
  e2e_run_program "${options[@]}" velmaro "$E2E_VELMARO" "$@"
}

e2e_start_shell() {
  E2E_RUN_DIR=$E2E_WORK
  E2E_PID=""
  e2e_start 80 25 "$E2E_WORK" env PS1='prompt$ ' bash --norc --noprofile -i
  e2e_wait_for 'prompt$'
}

_e2e_find_pid() {
  E2E_PID=$(pgrep -P "$(e2e_pane '#{pane_pid}')" -x "$1" | head -n 1)
  [ -n "$E2E_PID" ]
}

e2e_pid() { e2e_wait_until 5 "no ${1:-velmaro} process" _e2e_find_pid "${1:-velmaro}"; }

_e2e_has_status() { [ -s "$E2E_RUN_DIR/status" ]; }

e2e_wait_status() {
  e2e_wait_until "${1:-$E2E_DEFAULT_TIMEOUT}" "the program did not end" _e2e_has_status
  cat "$E2E_RUN_DIR/status"
}

e2e_expect_status() {
  local status
  status=$(e2e_wait_status "${2:-$E2E_DEFAULT_TIMEOUT}") || exit 1
  [ "$status" = "$1" ] || e2e_fail "the program ended with status '$status', expected $1 ($(cat "$E2E_RUN_DIR/err" 2>/dev/null))"
}

_e2e_has_after() { [ -s "$E2E_RUN_DIR/after" ]; }

e2e_expect_restored() {
  [ "$(e2e_pane '#{alternate_on}')" = 0 ] || e2e_fail "the alternate screen is still on"
  e2e_wait_until 2 "the terminal modes were not read after the program" _e2e_has_after
  cmp -s "$E2E_RUN_DIR/before" "$E2E_RUN_DIR/after" ||
    e2e_fail "terminal modes not restored: $(cat "$E2E_RUN_DIR/before") / $(cat "$E2E_RUN_DIR/after")"
}

e2e_quit() {
  e2e_send Escape
  e2e_wait_for "ARE YOU SURE (Y/N)?"
  e2e_send y
  e2e_expect_status "${1:-0}"
}

e2e_expect_alive() { kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "velmaro is gone after $1 ($(cat "$E2E_RUN_DIR/err" 2>/dev/null))"; }

_e2e_cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$E2E_PID/stat"; }

e2e_expect_idle() {
  local seconds=$1 most=$2 what=$3 before used
  before=$(_e2e_cpu_ticks)
  sleep "$seconds"
  used=$(($(_e2e_cpu_ticks) - before))
  [ "$used" -le "$most" ] || e2e_fail "$what: velmaro used $used clock ticks of CPU in $seconds s"
}

e2e_start_rig_server() {
  local model=$1
  dir="$E2E_WORK/model$model"
  mkdir -p "$dir"
  printf '%s' "$E2E_CONFIG" >"$dir/VELMARO.CNF"
  e2e_start_sim "$E2E_SIM" "$dir" "$model"
  trace="$dir/trace"
  port=$(e2e_free_port)
  e2e_start 80 25 "$dir" "$E2E_VELMARO" --com1 "$E2E_SIM_PTY" --listen="$port" 1
  e2e_wait_for "Clients: 0"
}
