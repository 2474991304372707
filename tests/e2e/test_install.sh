#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary prefix puts
# velmaro in bin/, velmaro-sim in libexec/velmaro/, both manual pages, the
# README and the licence; the manual pages render without warnings; the
# installed velmaro, started from a directory of its own with nothing of the
# build on PATH, finds its simulated radio, shows it and saves VELMARO.CNF
# there. --help, the manual page and the README name the same options.
source "$(dirname "$0")/lib.sh"
e2e_init install "${1:-}" velmaro velmaro-sim tmux
BUILD=$E2E_BIN
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$E2E_WORK
PREFIX=$WORK/prefix

cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; e2e_fail "cmake --install failed"; }
for file in bin/velmaro libexec/velmaro/velmaro-sim share/man/man1/velmaro.1 share/man/man1/velmaro-sim.1 \
  share/doc/velmaro/README.md share/doc/velmaro/LICENSE; do
  [ -f "$PREFIX/$file" ] || e2e_fail "$file was not installed"
done
[ -x "$PREFIX/bin/velmaro" ] && [ -x "$PREFIX/libexec/velmaro/velmaro-sim" ] || e2e_fail "the programs cannot be run"
[ -e "$PREFIX/bin/velmaro-sim" ] && e2e_fail "velmaro-sim belongs in libexec, not on PATH"
grep -q "the VELMARO authors" "$PREFIX/share/doc/velmaro/LICENSE" || e2e_fail "LICENSE names no copyright holders"

# Both pages render, and groff finds nothing to warn about.
for page in velmaro velmaro-sim; do
  file=$PREFIX/share/man/man1/$page.1
  if command -v groff >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$file" 2>&1)
    [ -z "$warnings" ] || e2e_fail "$page.1: $warnings"
  fi
  if command -v man >/dev/null; then
    text=$(MANWIDTH=80 man -l "$file" 2>/dev/null | col -b 2>/dev/null || MANWIDTH=80 man -l "$file" 2>/dev/null)
    grep -q "EXIT STATUS" <<<"$text" || e2e_fail "man -l $page.1 shows no EXIT STATUS section"
  fi
done

# Every option of --help is in the manual page and in the README.
"$PREFIX/bin/velmaro" --help >"$WORK/help" || e2e_fail "velmaro --help failed"
"$PREFIX/bin/velmaro" -V | grep -qx "velmaro [0-9.]*" || e2e_fail "velmaro -V: $("$PREFIX/bin/velmaro" -V)"
page=$(sed 's/\\-/-/g' "$SOURCE/man/velmaro.1")
for option in $(grep -oE '(^|[ ,])--?[a-zA-Z0-9]+' "$WORK/help" | tr -d ' ,' | sort -u); do
  grep -qF -- "$option" <<<"$page" || e2e_fail "$option of --help is not in velmaro.1"
  grep -qF -- "$option" "$SOURCE/README.md" || e2e_fail "$option of --help is not in README.md"
done
for variable in $(grep -oE '\b(VELMARO_[A-Z0-9]+|NO_COLOR)\b' "$WORK/help" | sort -u); do
  grep -qF -- "$variable" <<<"$page" || e2e_fail "$variable of --help is not in velmaro.1"
  grep -qF -- "$variable" "$SOURCE/README.md" || e2e_fail "$variable of --help is not in README.md"
done

# Every option of velmaro-sim's --help is in its manual page.
"$PREFIX/libexec/velmaro/velmaro-sim" --help >"$WORK/sim-help" || e2e_fail "velmaro-sim --help failed"
page=$(sed 's/\\-/-/g' "$SOURCE/man/velmaro-sim.1")
for option in $(grep -oE '(^|[ ,\[])--[a-z-]+' "$WORK/sim-help" | tr -d ' ,[' | sort -u); do
  grep -qF -- "$option" <<<"$page" || e2e_fail "$option of velmaro-sim --help is not in velmaro-sim.1"
done

# The installed program on its simulated radio, from a directory of its
# own, with the build directory nowhere on PATH.
mkdir "$WORK/station"
e2e_run_program -C "$WORK/station" velmaro env PATH=/usr/bin:/bin "$PREFIX/bin/velmaro" --simulate
e2e_wait_for "HIT ANY KEY"
e2e_send x
e2e_wait_for "TS-940S @ COM1: "
e2e_wait_for "VFO A:  14.195.00  Mhz."
e2e_quit
[ -f "$WORK/station/VELMARO.CNF" ] || e2e_fail "VELMARO.CNF was not written in the program's directory"
[ ! -s "$WORK/station/err" ] || e2e_fail "error output: $(cat "$WORK/station/err")"
echo "PASS"
