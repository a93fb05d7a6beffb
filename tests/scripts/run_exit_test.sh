#!/usr/bin/env bash
# scripts/run's way out, run as it stands in a copy of the tree whose setup, build, demo workspace,
# simulator and program are stand-ins: the simulator is stopped whether it still runs or the user
# ended it, and the run ends with the program's status.
set -uo pipefail
source_tree=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

mkdir -p "$work/scripts" "$work/tools/fixtures" "$work/tools/kestrel-sim" "$work/build/release/app"
cp "$source_tree/scripts/run" "$work/scripts/run"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/scripts/setup"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/scripts/build"
printf 'pass\n' >"$work/tools/fixtures/demo.py"
cat >"$work/tools/kestrel-sim/kestrel-sim" <<'SIM'
import os, sys, time
with open(os.environ["STAND_IN_PID_FILE"] + ".part", "w") as f:
    f.write(str(os.getpid()))
os.rename(os.environ["STAND_IN_PID_FILE"] + ".part", os.environ["STAND_IN_PID_FILE"])
time.sleep(120)
SIM
# The program: waits for the simulator, ends it first when asked (as the dead-link step does), then
# exits with the status asked for.
cat >"$work/build/release/app/corvexanth" <<'APP'
#!/usr/bin/env bash
for _ in $(seq 1 600); do [ -s "$STAND_IN_PID_FILE" ] && break; sleep 0.1; done
simulator=$(cat "$STAND_IN_PID_FILE")
if [ "$END_SIMULATOR" = yes ]; then
  kill "$simulator"
  while kill -0 "$simulator" 2>/dev/null; do sleep 0.1; done
fi
exit "$PROGRAM_STATUS"
APP
chmod +x "$work/scripts/"* "$work/build/release/app/corvexanth"

failures=0
# simulator ended by the user | program status | expected status of the run
while read -r ended program expected; do
  pid_file="$work/simulator-$ended-$program.pid"
  QT_QPA_PLATFORM=offscreen STAND_IN_PID_FILE="$pid_file" END_SIMULATOR="$ended" PROGRAM_STATUS="$program" \
    "$work/scripts/run" >"$work/out" 2>&1 </dev/null
  status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: simulator ended first: $ended, program $program: scripts/run ended with $status, not $expected"
    cat "$work/out"
    failures=$((failures + 1))
  fi
  if [ -s "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null; then
    echo "FAIL: simulator ended first: $ended, program $program: the simulator still runs"
    kill "$(cat "$pid_file")"
    failures=$((failures + 1))
  fi
done <<'CASES'
yes 0 0
no 0 0
yes 3 3
no 3 3
CASES
[ "$failures" -eq 0 ] && echo "scripts/run: every way out ends as expected"
exit $((failures > 0))
