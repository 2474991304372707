#!/usr/bin/env bash
# --rig names and VELMARO.RIG with the real binary: a name with its case,
# blanks and hyphens changed finds the radio; one that fits nothing ends the
# start with the nearest name; VELMARO.RIG as a symbolic link is replaced,
# not followed over what it points to; a VELMARO.RIG that does not read
# ends the start with what is wrong in it.
. "$(dirname "$0")/lib.sh"
e2e_init rig_names "${1:-}" velmaro velmaro-sim tmux rigctld

# velmaro in the work directory, before any screen: its status and errors.
run_plain() { (cd "$E2E_WORK" && "$E2E_VELMARO" "$@" </dev/null >out 2>err); echo $? >"$E2E_WORK/plain_status"; }

# 1. A name that fits nothing: the nearest, status 1.
run_plain --rig=IC-7301 sim
[ "$(cat "$E2E_WORK/plain_status")" = 1 ] || e2e_fail "--rig=IC-7301 ended with $(cat "$E2E_WORK/plain_status")"
grep -q "did you mean IC-7300 (3073)?" "$E2E_WORK/err" || e2e_fail "no nearest name: $(cat "$E2E_WORK/err")"
echo "ok: the nearest name suggested"

# 2. "IC 7300" finds the IC-7300; VELMARO.RIG a link to another file: the
#    link is replaced by the file, the other file stays as it was.
printf 'keep me\n' >"$E2E_WORK/precious"
ln -s precious "$E2E_WORK/VELMARO.RIG"
e2e_config
e2e_run "--rig=IC 7300" sim
e2e_wait_for "IC-7300 @ COM1:" 20
e2e_quit
[ "$(cat "$E2E_WORK/precious")" = "keep me" ] || e2e_fail "the link's target was written: $(cat "$E2E_WORK/precious")"
[ -L "$E2E_WORK/VELMARO.RIG" ] && e2e_fail "VELMARO.RIG is still a link"
grep -qx "rig=3073" "$E2E_WORK/VELMARO.RIG" || e2e_fail "VELMARO.RIG: $(cat "$E2E_WORK/VELMARO.RIG")"
echo "ok: 'IC 7300' found, the link replaced"

# 3. A VELMARO.RIG with a speed --speed would refuse: said, status 1.
printf 'rig=3073\nspeed=-1\n' >"$E2E_WORK/VELMARO.RIG"
run_plain
[ "$(cat "$E2E_WORK/plain_status")" = 1 ] || e2e_fail "a bad VELMARO.RIG ended with $(cat "$E2E_WORK/plain_status")"
grep -q "VELMARO.RIG: line 2 has no speed" "$E2E_WORK/err" || e2e_fail "the bad speed is not said: $(cat "$E2E_WORK/err")"
echo "ok: a bad VELMARO.RIG said"
echo PASS
