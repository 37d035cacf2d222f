#!/usr/bin/env bash
# Runs every shell command that the README's "A live feed from a running
# simulator" shows, as written, so that the README cannot drift from what
# works: the panel (serve) and the headless recording (run), each fed by
# JSBSim flying our aircraft's take-off, and the recorded flight tape played
# again without the feed (replay). Only what a test must change is changed:
# JSBSim is cut short (--end), the recording is shortened (--seconds), and
# build/linux/bin/ names the build under test. FlightGear's
# own line is not run: FlightGear is not installed here (only its JSBSim
# program is). A command this script does not know fails the test.
#
# Runs in a private network namespace of its own: JSBSim opens its command
# port on every interface, and the README's fixed ports must not meet the
# machine's network or another test.
#
#   readme_feed.sh SOURCE_DIR BIN_DIR        exit 77: skipped (no JSBSim or no namespace)
set -euo pipefail
source_dir=$(cd "$1" && pwd)
bin_dir=$(cd "$2" && pwd)

if [ -z "${ORVANE_IN_NAMESPACE:-}" ]; then
  command -v JSBSim >/dev/null || { echo "skipped: JSBSim is not installed"; exit 77; }
  if ! command -v unshare >/dev/null || ! command -v ip >/dev/null; then echo "skipped: no unshare or ip"; exit 77; fi
  for program in curl jq; do
    command -v $program >/dev/null || { echo "FAIL: $program is missing (bash tools/deps.sh installs it)"; exit 1; }
  done
  as_user=-r
  [ "$(id -u)" -eq 0 ] && as_user=
  unshare $as_user -n true 2>/dev/null || { echo "skipped: no private network namespace here"; exit 77; }
  ORVANE_IN_NAMESPACE=1 exec unshare $as_user -n bash "$0" "$@"
fi
ip link set lo up

# The section's indented lines, continuation lines joined.
commands=()
while IFS= read -r line; do commands+=("$line"); done < <(
  awk '/^### A live feed from a running simulator/ { on = 1; next }
       on && /^##/ { exit }
       on && /^    / { sub(/^    /, ""); line = line $0
                       if (line ~ /\\$/) { sub(/\\$/, "", line); next }
                       print line; line = "" }' "$source_dir/README.md")
[ ${#commands[@]} -ge 3 ] || { echo "FAIL: found ${#commands[@]} commands in the README's live-feed section"; exit 1; }

work=$(mktemp -d)
children=()
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
host_command() { echo "${1//build\/linux\/bin\//$bin_dir/}"; }

jsbsim_line=""
host_lines=()
for c in "${commands[@]}"; do
  case "$c" in
    JSBSim\ *) jsbsim_line=$c ;;
    fgfs\ *) echo "not run (FlightGear is not installed): $c" ;;
    build/linux/bin/gaugehost\ serve\ *|build/linux/bin/gaugehost\ run\ *|build/linux/bin/gaugehost\ replay\ *)
      host_lines+=("$c") ;;
    *) fail "the README shows a command this test does not know: $c" ;;
  esac
done
[ -n "$jsbsim_line" ] || fail "the README shows no JSBSim command"
[ ${#host_lines[@]} -ge 2 ] || fail "the README shows no serve and run commands"

# JSBSim as written, from the source folder (its paths are the repository's),
# stopped after `seconds` of flight.
start_jsbsim() {
  local seconds=$1
  ( cd "$source_dir" && eval "exec $jsbsim_line --end=$seconds" >"$work/jsbsim.log" 2>&1 ) &
  children+=($!)
}

for line in "${host_lines[@]}"; do
  echo "running: $line"
  case "$line" in
    *" serve "*)
      ( cd "$work" && eval "exec $(host_command "$line")" >"$work/serve.log" 2>&1 ) &
      children+=($!)
      address=""
      for _ in $(seq 100); do
        address=$(grep -o 'http://127.0.0.1:[0-9]*/' "$work/serve.log" || true)
        [ -n "$address" ] && break
        sleep 0.1
      done
      [ -n "$address" ] || fail "serve did not start: $(cat "$work/serve.log")"
      start_jsbsim 8
      packets=0
      for _ in $(seq 60); do
        sleep 0.25
        state=$(curl -s "${address}api/state" || true)
        packets=$(echo "$state" | jq '.dynamics.feed.packets // 0')
        [ "$packets" -gt 30 ] && [ "$(echo "$state" | jq '.dynamics.ok')" = true ] && break
      done
      [ "$packets" -gt 30 ] || fail "the panel took $packets packets: $(tail -5 "$work/jsbsim.log")"
      echo "  the panel took $packets packets"
      wait "${children[-1]}" || fail "JSBSim failed: $(tail -5 "$work/jsbsim.log")"
      kill "${children[-2]}"
      wait "${children[-2]}" || true  # stopped by the signal
      ;;
    *" run "*)
      recording=$(host_command "$line" | sed -E 's/--seconds [0-9.]+/--seconds 6/')
      start_jsbsim 8
      ( cd "$work" && eval "$recording" ) >"$work/run.log" 2>&1 || fail "run failed: $(cat "$work/run.log")"
      log=$(echo "$line" | sed -E 's/.*--log ([^ ]+).*/\1/')
      rows=$(($(wc -l <"$work/$log") - 1))
      [ "$rows" -ge 100 ] || fail "$log holds $rows rows"
      # Engine speed (token 390) in the last row: JSBSim's engine started.
      rpm_column=$(head -1 "$work/$log" | tr ',' '\n' | grep -n -x 390 | cut -d: -f1)
      rpm=$(tail -1 "$work/$log" | cut -d, -f"$rpm_column")
      awk -v r="$rpm" 'BEGIN { exit !(r > 300) }' || fail "the recording ends at $rpm RPM"
      echo "  $rows rows recorded, ending at $rpm RPM"
      grep -q "the live feed on 127.0.0.1:5503 flies the aircraft" "$work/run.log" ||
        fail "run did not say what flies the aircraft: $(cat "$work/run.log")"
      wait "${children[-1]}" || true
      ;;
    *" replay "*)
      # The tape the recording above wrote, played without the feed.
      ( cd "$work" && eval "$(host_command "$line")" ) >"$work/replay.log" 2>&1 ||
        fail "replay failed: $(cat "$work/replay.log")"
      updates=$(grep -o 'played [0-9]* host updates' "$work/replay.log" | grep -o '[0-9]*')
      [ "${updates:-0}" -ge 100 ] || fail "the tape played ${updates:-0} updates: $(cat "$work/replay.log")"
      [ -s "$work/replayed/panel.gif" ] || fail "replay wrote no pictures"
      echo "  the tape played $updates updates"
      ;;
  esac
done
echo "every live-feed command of the README ran"
