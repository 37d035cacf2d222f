#!/usr/bin/env bash
# Flies the scripts in scripts/ with JSBSim and checks the measured figures
# against the aircraft's targets. JSBSim: $JSBSIM, else `JSBSim` on PATH.
# Prints one line per check and exits non-zero if any target is missed.
set -u
cd "$(dirname "$0")"
JSBSIM=${JSBSIM:-$(command -v JSBSim || true)}
if [ -z "$JSBSIM" ] || [ ! -x "$JSBSIM" ]; then
    echo "check.sh: no JSBSim program (set JSBSIM=/path/to/JSBSim)" >&2
    exit 2
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
passed=0 failed=0

# run NAME: flies scripts/NAME.xml, keeps its console output in $out/NAME
run() {
    local t0 t1
    t0=$(date +%s.%N)
    "$JSBSIM" --root=. --script="scripts/$1.xml" --nohighlight >"$out/$1" 2>&1
    t1=$(date +%s.%N)
    echo "$t0 $t1" | awk '{printf "%.3f", $2 - $1}' >"$out/$1.wall"
}

# fired NAME EVENT: whether the event's notification was printed
fired() { grep -q "^$2 (Event [0-9]*) executed at time" "$out/$1"; }

# at NAME EVENT: simulation time when the event fired
at() { sed -n "s/^$2 (Event [0-9]*) executed at time: *//p" "$out/$1" | head -1; }

# value NAME EVENT PROPERTY: a property's value in the event's notification
value() {
    awk -v ev="$2 (Event" -v prop="$3" '
        index($0, ev) == 1 { on = 1; next }
        on && /^    [^ ]+ = / { if ($1 == prop) { printf "%.1f\n", $3; exit } ; next }
        on { on = 0 }' "$out/$1"
}

# verdict TEXT CONDITION-AWK-EXPRESSION
verdict() {
    if awk "BEGIN { exit !($2) }"; then
        echo "PASS  $1"; passed=$((passed + 1))
    else
        echo "FAIL  $1"; failed=$((failed + 1))
    fi
}

# Engine starts
run engine_start
rpm=$(value engine_start settled propulsion/engine/engine-rpm)
running=$(value engine_start settled propulsion/engine/set-running)
verdict "engine start, magnetos on: runs=${running:-?} at ${rpm:-?} RPM" \
    "\"$running\" + 0 == 1 && \"$rpm\" + 0 > 400"
for case in magnetos_off mixture_cutoff no_fuel; do
    run "engine_start_$case"
    rpm=$(value "engine_start_$case" settled propulsion/engine/engine-rpm)
    running=$(value "engine_start_$case" settled propulsion/engine/set-running)
    verdict "engine start, ${case//_/ }: runs=${running:-?} at ${rpm:-?} RPM (must not start)" \
        "\"$running\" != \"\" && \"$running\" + 0 == 0 && \"$rpm\" + 0 < 100"
done

# Fuel starvation and exhaustion
run fuel_starvation
r1=$(value fuel_starvation "selector off" propulsion/engine/set-running)
r2=$(value fuel_starvation starved propulsion/engine/set-running)
rpm2=$(value fuel_starvation starved propulsion/engine/engine-rpm)
verdict "fuel starvation, all tank priorities 0: ran=${r1:-?}, 15 s later runs=${r2:-?} at ${rpm2:-?} RPM" \
    "\"$r1\" + 0 == 1 && \"$r2\" != \"\" && \"$r2\" + 0 == 0 && \"$rpm2\" + 0 < 100"
r3=$(value fuel_starvation "on reserve" propulsion/engine/set-running)
t4=$(at fuel_starvation "reserve empty")
verdict "fuel exhaustion, reserve tank run dry: ran=${r3:-?}, stopped at t=${t4:-never} s" \
    "\"$r3\" + 0 == 1 && \"$t4\" != \"\""

# Take-off
run takeoff
vlo=$(value takeoff lift-off velocities/vc-kts)
dlo=$(value takeoff lift-off position/distance-from-start-mag-mt)
verdict "take-off, 9200 lb, flaps 15, 67 inHg: lift-off at ${vlo:-?} KCAS after $(awk "BEGIN{printf \"%.0f\", ${dlo:-0} / 0.3048}") ft (target 105-125 KCAS)" \
    "\"$vlo\" != \"\" && $vlo >= 105 && $vlo <= 125"

# Climb
run climb
t1=$(at climb "climb 3000"); t2=$(at climb "climb 6000")
roc=$(awk "BEGIN { if (\"$t1\" != \"\" && \"$t2\" != \"\") printf \"%.0f\", 3000 / ($t2 - $t1) * 60 }")
verdict "climb, clean, 61 inHg / 3000 RPM at 165 KCAS: ${roc:-?} ft/min from 3000 to 6000 ft (target 2000-3000)" \
    "\"$roc\" != \"\" && $roc >= 2000 && $roc <= 3000"

# Stall
run stall
vs=$(value stall stall velocities/vc-kts)
verdict "stall, clean, power off: ${vs:-?} KCAS at 14 deg angle of attack (target 95-105)" \
    "\"$vs\" != \"\" && $vs >= 95 && $vs <= 105"
rec=$(value stall recovered position/h-sl-ft); hs=$(value stall stall position/h-sl-ft)
verdict "stall recovery: flying again after $(awk "BEGIN{printf \"%.0f\", ${hs:-0} - ${rec:-0}}") ft" "\"$rec\" != \"\""

# Cruise, hands-off
run cruise
vc=$(value cruise trimmed velocities/vc-kts)
phi=$(value cruise hands-off attitude/phi-deg)
dh=$(awk "BEGIN{printf \"%.0f\", $(value cruise hands-off position/h-sl-ft) - $(value cruise trimmed position/h-sl-ft)}")
if fired cruise diverged; then div="diverged at t=$(at cruise diverged) s"; else div="no divergence"; fi
verdict "cruise at 8000 ft, ${vc:-?} KCAS, 5 min hands-off after trim: $div, bank ${phi:-?} deg, height change ${dh} ft" \
    "!$(fired cruise diverged && echo 1 || echo 0) && \"$phi\" != \"\""
wall=$(cat "$out/cruise.wall")
verdict "speed: 400 s of cruise flown in $wall s of wall time (target: 5 min well under 1 s)" \
    "$wall * 300 / 400 < 1"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
