# Shared helpers of the end-to-end tests: the real binaries in a tmux pane.
#
# Each test gets its own tmux server (a private socket), so tests run side by
# side and never touch the user's sessions. Source this file, then:
#
#   e2e_start COLS ROWS DIR CMD [ARG...]   start CMD in DIR in a COLS x ROWS pane
#   e2e_wait_for TEXT [SECONDS]            wait until TEXT is on the screen
#   e2e_wait_gone TEXT [SECONDS]           wait until TEXT is off the screen
#   e2e_screen                             the screen's text, 1 line per row
#   e2e_screen_colors                      the same with SGR escapes (-e)
#   e2e_row N                              the text of row N (1-based)
#   e2e_style ROW COL                      how the cell looks: "fg=97 bg=44 bold blink"
#   e2e_send KEY...                        tmux send-keys (Up, Escape, "y")
#   e2e_send_text TEXT                     literal text
#   e2e_resize COLS ROWS                   change the pane's size
#   e2e_wait_exit [SECONDS]                wait for the program to end; prints its status
#   e2e_pane FORMAT                        a tmux format of the pane (#{alternate_on})
#   e2e_fail MESSAGE                       print the message and the screen, exit 1
#   e2e_need PROGRAM PACKAGE               skip the test (status 77) when PROGRAM is not
#                                          installed; in CI (VELMARO_CI set) fail instead
#
#   e2e_start_sim SIM DIR MODEL [ARG...]   velmaro-sim in the background with --trace DIR/trace
#                                          and --control DIR/panel; sets E2E_SIM_PTY, E2E_SIM_PID
#   e2e_stop_sims                          end the radios started so far (E2E_SIM_PIDS)
#   e2e_cleanup                            end the tmux servers and radios started so far
#
# The tmux servers are killed when the test's shell exits.

set -u
# Character counts in bash and the screen's glyphs need a UTF-8 locale.
export LC_ALL=C.UTF-8

E2E_SOCKET=""
E2E_SOCKETS=()
E2E_TARGET="e2e"
E2E_STARTED=0
E2E_DEFAULT_TIMEOUT=10
E2E_SIM_PIDS=()

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

# Ends every tmux server the test started (a test may start several, one at
# a time; each gets a socket of its own, so none waits for another to end).
e2e_cleanup() {
  local socket
  for socket in "${E2E_SOCKETS[@]}"; do tmux -L "$socket" kill-server 2>/dev/null || true; done
  E2E_SOCKETS=()
  e2e_stop_sims
  E2E_STARTED=0
}

# Radios a test starts itself go into E2E_SIM_PIDS, so that they end with it.
e2e_stop_sims() {
  local pid
  for pid in "${E2E_SIM_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${E2E_SIM_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  E2E_SIM_PIDS=()
}
trap e2e_cleanup EXIT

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

e2e_start_sim() {
  local sim=$1 dir=$2 model=$3 _
  shift 3
  "$sim" --model "$model" --trace "$dir/trace" --control "$dir/panel" "$@" >"$dir/sim.out" 2>&1 &
  E2E_SIM_PID=$!
  E2E_SIM_PIDS+=("$E2E_SIM_PID")
  E2E_SIM_PTY=""
  for _ in $(seq 50); do
    E2E_SIM_PTY=$(head -n 1 "$dir/sim.out")
    [ -n "$E2E_SIM_PTY" ] && [ -p "$dir/panel" ] && return 0
    sleep 0.1
  done
  e2e_fail "velmaro-sim printed no pty: $(cat "$dir/sim.out")"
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
