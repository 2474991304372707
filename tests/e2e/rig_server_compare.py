#!/usr/bin/env python3
"""Compares two transcripts of rig_client.py's script mode, rigctld's and
VELMARO's, request by request.

  rig_server_compare.py MODEL HAMLIB.txt VELMARO.txt KNOWN.txt

Every answer must be the same byte for byte, but where KNOWN.txt names a
difference for the model: "MODELS | REQUEST | VELMARO'S ANSWER | WHY", MODELS
a comma-separated list of model numbers (or the names ic7300, ts590sg of
the Hamlib link's radios) or "*", the answer escaped as
Python writes it ("\\n" a line end) or "*" for any. A named difference must
show VELMARO's answer named. "REQUEST#N" names the N-th time of the request only. A REQUEST with * or ? is a pattern (after the
requests named exactly, the first that matches).
rigctld writes a stray NUL or 0x01 byte into some answers (\\get_vfo_list,
\\get_modes); they are left out of its answers before they are compared.
"""

import fnmatch
import sys


def exchanges(path):
    with open(path, "rb") as f:
        data = f.read()
    result = []
    for piece in data.split(b"> ")[1:]:
        line, _, answer = piece.partition(b"\n")
        result.append((line.decode("latin-1"), answer))
    return result


def known(path, model):
    table = {}
    with open(path, encoding="latin-1") as f:
        for raw in f:
            raw = raw.rstrip("\n")
            if not raw.strip() or raw.startswith("#"):
                continue
            models, request, answer, why = [part.strip() for part in raw.split(" | ", 3)]
            if models != "*" and str(model) not in models.split(","):
                continue
            expected = None if answer == "*" else answer.encode("latin-1").decode("unicode_escape").encode("latin-1")
            table.setdefault(request, (expected, why))
    return table


def named(table, line, count):
    """The difference named for the count-th time of a request ("t#4"), for
    every time of it, else the first pattern that matches it."""
    if "%s#%d" % (line, count) in table:
        return table["%s#%d" % (line, count)]
    if line in table:
        return table[line]
    for request, entry in table.items():
        if any(c in request for c in "*?[") and fnmatch.fnmatchcase(line, request):
            return entry
    return None


def main(argv):
    model = argv[1]
    hamlib = exchanges(argv[2])
    velmaro = exchanges(argv[3])
    table = known(argv[4], model)
    failures = 0
    if [line for line, _ in hamlib] != [line for line, _ in velmaro]:
        print("FAIL: the transcripts do not hold the same requests")
        return 1
    same = 0
    counts = {}
    for (line, theirs), (_, ours) in zip(hamlib, velmaro):
        counts[line] = counts.get(line, 0) + 1
        theirs = theirs.replace(b"\x00", b"").replace(b"\x01", b"")
        entry = named(table, line, counts[line])
        if entry is not None:
            expected, why = entry
            if expected is not None and ours != expected:
                print("FAIL: %s: VELMARO answered %r, not %r (%s)" % (line, ours, expected, why))
                failures += 1
            elif ours == theirs:
                same += 1
            else:
                print("differs as named: %s: VELMARO %r, rigctld %r: %s" % (line, ours, theirs, why))
            continue
        if ours != theirs:
            print("FAIL: %s: VELMARO answered %r, rigctld %r" % (line, ours, theirs))
            failures += 1
        else:
            same += 1
    print("%d answers the same byte for byte, %d failures" % (same, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
