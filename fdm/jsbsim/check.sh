#!/usr/bin/env bash
# Flies the scripts in scripts/ with JSBSim and checks the measured figures:
# the start, fuel, hands-off cruise, and the class table (each figure against
# the range published for 1940s single-engine fighters with a supercharged
# liquid-cooled V-12 of 1400-1700 hp at 8000-10000 lb). JSBSim: $JSBSIM,
# else `JSBSim` on PATH or in /usr/games. Prints one line per check and exits
# non-zero if any figure is out of its range; `--table` prints the class
# table in Markdown as well, for the README.
#
# The aircraft opens JSBSim's command port on every interface, so the
# scripts fly in a private network namespace where the machine allows one;
# `--isolated` (the test command's way) skips with exit 77 where it does not.
set -u
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
cd "$(dirname "$self")"
table=0 isolated=0
for arg in "$@"; do
    case $arg in
        --table) table=1 ;;
        --isolated) isolated=1 ;;
        *) echo "check.sh: unknown argument '$arg' (use --table, --isolated)" >&2; exit 2 ;;
    esac
done
JSBSIM=${JSBSIM:-$(command -v JSBSim || true)}
[ -z "$JSBSIM" ] && [ -x /usr/games/JSBSim ] && JSBSIM=/usr/games/JSBSim
if [ -z "$JSBSIM" ] || [ ! -x "$JSBSIM" ]; then
    echo "check.sh: no JSBSim program (set JSBSIM=/path/to/JSBSim)" >&2
    [ "$isolated" = 1 ] && exit 77
    exit 2
fi
if [ -z "${ORVANE_IN_NAMESPACE:-}" ]; then
    as_user=-r
    [ "$(id -u)" -eq 0 ] && as_user=
    if command -v unshare >/dev/null && unshare $as_user -n true 2>/dev/null; then
        ORVANE_IN_NAMESPACE=1 JSBSIM=$JSBSIM exec unshare $as_user -n bash "$self" "$@"
    fi
    if [ "$isolated" = 1 ]; then
        echo "skipped: no private network namespace here"
        exit 77
    fi
    echo "check.sh: no private network namespace; JSBSim's command port is open while the scripts fly" >&2
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
passed=0 failed=0
rows=""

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

# class NAME UNIT LOW HIGH OURS [HOW]: one row of the class table. Passes
# when OURS lies inside the class range; the difference is from its middle.
class() {
    local name=$1 unit=$2 low=$3 high=$4 ours=$5 how=${6:-}
    if [ -z "$ours" ]; then
        verdict "$name: not measured (class $low-$high${unit:+ $unit})" 0
        rows+="| $name | $low-$high${unit:+ $unit} | not measured | |"$'\n'
        return
    fi
    local diff
    diff=$(awk "BEGIN { m = ($low + $high) / 2; printf \"%+.0f %%\", ($ours - m) / m * 100 }")
    verdict "$name: $ours${unit:+ $unit}${how:+ ($how)}; class $low-$high, ${diff} from its middle" \
        "$ours >= $low && $ours <= $high"
    rows+="| $name | $low-$high${unit:+ $unit} | $ours${how:+ ($how)} | $diff |"$'\n'
}

# Engine start: the starter cranks at about 200 RPM, the engine catches and
# idles at least twice as fast; the magnetos off, it only cranks.
run engine_start
rpm=$(value engine_start settled propulsion/engine/engine-rpm)
running=$(value engine_start settled propulsion/engine/set-running)
caught=$(value engine_start caught propulsion/engine/engine-rpm)
verdict "engine start, magnetos on: caught at ${caught:-?} RPM, runs=${running:-?}, idles at ${rpm:-?} RPM (throttle 0.1; catch under 300, idle 600-850 and at least twice the catch)" \
    "\"$running\" + 0 == 1 && \"$caught\" != \"\" && $caught < 300 && $rpm >= 600 && $rpm <= 850 && $rpm >= 2 * $caught"
for case in magnetos_off mixture_cutoff no_fuel; do
    run "engine_start_$case"
    rpm=$(value "engine_start_$case" settled propulsion/engine/engine-rpm)
    running=$(value "engine_start_$case" settled propulsion/engine/set-running)
    verdict "engine start, ${case//_/ }: runs=${running:-?} at ${rpm:-?} RPM (must not start)" \
        "\"$running\" != \"\" && \"$running\" + 0 == 0 && \"$rpm\" + 0 < 100"
done
crank=$(value engine_start_magnetos_off cranking propulsion/engine/engine-rpm)
oil=$(value engine_start_magnetos_off cranking propulsion/engine/oil-pressure-psi)
map=$(value engine_start_magnetos_off cranking propulsion/engine/map-inhg)
verdict "cranking without ignition: ${crank:-?} RPM, oil ${oil:-?} psi, ${map:-?} inHg (under 300 RPM, under 12 psi, above 18 inHg)" \
    "\"$crank\" != \"\" && $crank < 300 && $oil < 12 && $map > 18"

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

# The class table.
run takeoff
dlo=$(value takeoff lift-off position/distance-from-start-mag-mt)
class "take-off ground roll, 9200 lb, flaps 15, 67 inHg, 3000 RPM, sea level" ft 900 1500 \
    "$(awk "BEGIN { if (\"$dlo\" != \"\") printf \"%.0f\", $dlo / 0.3048 }")" "scripts/takeoff.xml"
class "lift-off speed" KCAS 90 105 "$(value takeoff lift-off velocities/vc-kts)" "scripts/takeoff.xml"
class "power at 67 inHg and 3000 RPM, sea level" hp 1490 1720 \
    "$(awk "BEGIN { printf \"%.0f\", $(value takeoff lift-off propulsion/engine/power-hp) }")" "scripts/takeoff.xml, at lift-off"

run climb
# The rate as the aircraft passes 3000 ft, once the speed it had at the
# start has been traded for height (before that it climbs faster).
t3=$(at climb "climb 20000")
class "best climb rate near sea level, 61 inHg, 3000 RPM, 165 KCAS" ft/min 2500 3500 \
    "$(value climb "climb 3000" velocities/h-dot-fps | awk '{ printf "%.0f", $1 * 60 }')" "scripts/climb.xml, at 3000 ft"
class "time to 20,000 ft" min 6 9 \
    "$(awk "BEGIN { if (\"$t3\" != \"\") printf \"%.1f\", $t3 / 60 }")" "scripts/climb.xml, from 1500 ft at 165 KCAS"
p9=$(value climb "climb 9000" propulsion/engine/power-hp); p20=$(value climb "climb 20000" propulsion/engine/power-hp)
class "power at 20,000 ft, full throttle, as a share of the power at the rated height (9000 ft)" "" 0.60 0.75 \
    "$(awk "BEGIN { if (\"$p9\" != \"\" && \"$p20\" != \"\") printf \"%.2f\", $p20 / $p9 }")" "scripts/climb.xml, $p20 / $p9 hp"

run level_speed_sea_level
class "maximum level speed near sea level (1000 ft), 67 inHg" "kt true" 290 325 \
    "$(value level_speed_sea_level level velocities/vtrue-kts | awk '{ printf "%.0f", $1 }')" "scripts/level_speed_sea_level.xml"
run level_speed
class "maximum level speed at the rated height (9000 ft)" "kt true" 315 370 \
    "$(value level_speed level velocities/vtrue-kts | awk '{ printf "%.0f", $1 }')" "scripts/level_speed.xml"

run stall
class "stall, power off, clean" KCAS 85 100 "$(value stall stall velocities/vc-kts)" "scripts/stall.xml"
rec=$(value stall recovered position/h-sl-ft); hs=$(value stall stall position/h-sl-ft)
verdict "stall recovery: flying again after $(awk "BEGIN{printf \"%.0f\", ${hs:-0} - ${rec:-0}}") ft" "\"$rec\" != \"\""
run stall_landing
class "stall, power off, gear and flaps down" KCAS 75 90 "$(value stall_landing stall velocities/vc-kts)" "scripts/stall_landing.xml"

# Cruise, hands-off
run cruise
vc=$(value cruise trimmed velocities/vc-kts)
phi=$(value cruise hands-off attitude/phi-deg)
dh=$(awk "BEGIN{printf \"%.0f\", $(value cruise hands-off position/h-sl-ft) - $(value cruise trimmed position/h-sl-ft)}")
if fired cruise diverged; then div="diverged at t=$(at cruise diverged) s"; else div="no divergence"; fi
verdict "cruise at 8000 ft, ${vc:-?} KCAS, 5 min hands-off after trim: $div, bank ${phi:-?} deg, height change ${dh} ft" \
    "!$(fired cruise diverged && echo 1 || echo 0) && \"$phi\" != \"\""
# Measured, not checked: a loaded machine is slower, and no figure here
# should depend on that.
echo "INFO  speed: 400 s of cruise flown in $(cat "$out/cruise.wall") s of wall time"

if [ "$table" = 1 ]; then
    echo
    echo "| Figure | Class | Ours (script) | From the class's middle |"
    echo "|---|---|---|---|"
    printf '%s' "$rows"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
