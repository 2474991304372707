#!/bin/sh
# Before `make test`: one line for each program an end-to-end test needs that
# is not installed, with the package that brings it. Those tests are then
# skipped; in CI (VELMARO_CI set) they fail instead.
need() {
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ -n "${VELMARO_CI:-}" ]; then
    echo "make test: $1 is missing, the tests that need it fail: install the package $2"
  else
    echo "make test: $1 is missing, the tests that need it are skipped: sudo apt-get install $2"
  fi
}
need tmux tmux
need python3 python3
need rigctl libhamlib-utils
exit 0
