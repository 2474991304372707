#!/bin/sh
# The layer check itself: on a small source tree with the real layer order,
# each include below is either let through or named with its file and line.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
check="$here/check_layers.sh"
order=${1:?usage: check_layers_test.sh LAYERS_FILE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# One case: a file, the include it holds on its third line, and what the check
# must print ("" when the include is allowed). The include is written in
# quotes, or in angle brackets when the fourth word is "angle".
expect() {
  file=$1 include=$2 message=$3 form=${4:-quotes}
  rm -rf "$work/src"
  mkdir -p "$work/src/$(dirname "$file")"
  if [ "$form" = angle ]; then line="#include <$include>"; else line="#include \"$include\""; fi
  printf '#pragma once\n// a file\n%s\n#include <string>\n' "$line" > "$work/src/$file"
  status=0
  output=$(sh "$check" "$work/src" "$order" 2>&1) || status=$?
  if [ -z "$message" ]; then
    if [ "$status" -ne 0 ] || [ -n "$output" ]; then
      echo "FAIL: $file including $include was refused: $output"
      failures=$((failures + 1))
    fi
  elif [ "$status" -ne 1 ] || [ "$output" != "$file:3: $message" ]; then
    echo "FAIL: $file including $include: expected \"$file:3: $message\" and status 1, got \"$output\" ($status)"
    failures=$((failures + 1))
  fi
}

expect screen/a.h platform/platform.h ""
expect screen/a.h screen/text_screen.h ""
expect state/a.h screen/text_screen.h ""
expect core/a.cpp memory/memory_page.h ""
expect main.cpp core/startup.h ""
expect sim/a.cpp models/modes.h ""
expect sim/a.cpp platform/time/clock.h ""
expect a.cpp core/x.h "folder a.cpp is not in the layer order"
expect radio/a.cpp "local.h" ""
expect screen/a.cpp state/session.h "includes state/session.h: state is above screen"
expect radio/a.cpp core/main_screen.h "includes core/main_screen.h: core is above radio"
expect platform/a.h models/modes.h "includes models/modes.h: models is above platform"
expect memory/a.cpp scan/scan_page.h "includes scan/scan_page.h: scan and memory are peers"
expect about/a.cpp server/server.h "includes server/server.h: server and about are peers"
expect sim/a.cpp screen/text_screen.h "includes screen/text_screen.h: sim may include only what its line names"
expect platform/a.cpp sim/sim_radio.h "includes sim/sim_radio.h: sim stands apart from the order"
expect core/a.cpp extra/thing.h "includes extra/thing.h: folder extra is not in the layer order"
expect extra/a.cpp platform/time/clock.h "folder extra is not in the layer order"

# The rooms of platform/ are layers of their own: the links stand on the
# terminal's keys, never the other way; platform/ itself stands over its rooms;
# a room the order does not name is refused.
expect platform/links/a.cpp platform/terminal/keyboard.h ""
expect platform/a.cpp platform/links/serial_link.h ""
expect screen/a.h platform/terminal/cells.h ""
expect sim/a.cpp platform/links/sim_device.h ""
expect platform/terminal/a.h platform/links/serial_link.h "includes platform/links/serial_link.h: platform/links is above platform/terminal"
expect platform/process/a.cpp platform/platform.h "includes platform/platform.h: platform is above platform/process"
expect platform/files/a.cpp platform/terminal/cells.h "includes platform/terminal/cells.h: platform/terminal and platform/files are peers"
expect platform/extra/a.cpp platform/time/clock.h "folder platform/extra is not in the layer order"

# Our own folders in angle brackets are held to the order as in quotes; a
# folder that is neither in the order nor under src is a system header's.
expect screen/a.h platform/terminal/cells.h "" angle
expect state/a.h screen/text_screen.h "" angle
expect screen/a.cpp state/session.h "includes state/session.h: state is above screen" angle
expect radio/a.cpp core/main_screen.h "includes core/main_screen.h: core is above radio" angle
expect memory/a.cpp scan/scan_page.h "includes scan/scan_page.h: scan and memory are peers" angle
expect sim/a.cpp screen/text_screen.h "includes screen/text_screen.h: sim may include only what its line names" angle
expect platform/a.cpp sim/sim_radio.h "includes sim/sim_radio.h: sim stands apart from the order" angle
expect platform/a.cpp sys/stat.h "" angle
expect core/a.cpp gtest/gtest.h "" angle

# A folder under src that the order leaves out is ours in angle brackets too.
rm -rf "$work/src" && mkdir -p "$work/src/core" "$work/src/extra"
printf '#include <extra/thing.h>\n' > "$work/src/core/a.cpp"
output=$(sh "$check" "$work/src" "$order" 2>&1) && failures=$((failures + 1))
case $output in
  "core/a.cpp:1: includes extra/thing.h: folder extra is not in the layer order") ;;
  *) echo "FAIL: a folder of ours left out of the order, in angle brackets: $output"; failures=$((failures + 1)) ;;
esac

# Blanks between the hash, the word and the bracket change nothing.
rm -rf "$work/src" && mkdir -p "$work/src/radio"
printf 'int a;\n # include<core/x.h>\n' > "$work/src/radio/b.cpp"
output=$(sh "$check" "$work/src" "$order" 2>&1) && failures=$((failures + 1))
case $output in
  "radio/b.cpp:2: includes core/x.h: core is above radio") ;;
  *) echo "FAIL: angle include without a blank: $output"; failures=$((failures + 1)) ;;
esac

# A include written with blanks after the hash is an include all the same.
rm -rf "$work/src" && mkdir -p "$work/src/radio"
printf 'int a;\n#  include "core/x.h"\n' > "$work/src/radio/b.cpp"
output=$(sh "$check" "$work/src" "$order" 2>&1) && failures=$((failures + 1))
case $output in
  "radio/b.cpp:2: includes core/x.h: core is above radio") ;;
  *) echo "FAIL: spaced include: $output"; failures=$((failures + 1)) ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases pass"
