#!/usr/bin/env bash
# The desktop window's CPU at rest: the program under xvfb-run with a seeded
# store (0 and 200 clones by default), left to settle, then the CPU time its
# process tree (the program, the web and network processes) spends over 20 s
# of idling, during which the page's status poll runs four times. Goal: 200
# clones cost at most twice the CPU of none.
#   COUNTS="0 200" SETTLE=15 IDLE=20 RUNS=3 bench/compare-window-idle.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/default}
program=${PROGRAM:-$build/mirrovane}
ipc=$build/tests/helpers/mirrovane-ipc
counts=${COUNTS:-0 200}
settle=${SETTLE:-15}
idle=${IDLE:-20}
runs=${RUNS:-3}
[[ -x $program && -x $ipc ]] || { echo "compare-window-idle: $program or $ipc is not built" >&2; exit 1; }
for tool in xvfb-run dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "compare-window-idle: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. bench/window_home.sh

# The CPU ticks (user + system) of every process in the tree below and
# including $1.
tree_ticks() {
    local -a pending=("$1")
    local total=0
    while ((${#pending[@]})); do
        local pid=${pending[0]}
        pending=("${pending[@]:1}")
        local child
        for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do pending+=("$child"); done
        local stat
        stat=$(cat /proc/"$pid"/stat 2>/dev/null) || continue
        stat=${stat##*) }
        read -r -a fields <<<"$stat"
        total=$((total + fields[11] + fields[12]))
    done
    echo "$total"
}

measure_once() {
    local home=$1
    HOME=$home/home XDG_DATA_HOME=$home/home/.local/share XDG_CONFIG_HOME=$home/home/.config \
        XDG_RUNTIME_DIR=$home/runtime TMPDIR=$home/tmp XDG_DATA_DIRS=/usr/local/share:/usr/share NO_AT_BRIDGE=1 \
        xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash -c '
            "$1" 2>"$2/stderr.txt" &
            pid=$!
            . "$5"
            sleep "$3"
            before=$(tree_ticks "$pid")
            sleep "$4"
            after=$(tree_ticks "$pid")
            echo $((after - before)) > "$2/ticks.txt"
            kill "$pid"
            wait "$pid" 2>/dev/null || true
        ' measure "$program" "$home" "$settle" "$idle" "$work/functions.sh" >"$home/session.txt" 2>&1
}
declare -f tree_ticks > "$work/functions.sh"

hertz=$(getconf CLK_TCK)
printf '%-8s %16s  %s\n' clones "CPU ms / ${idle} s" "runs"
for count in $counts; do
    values=()
    for run in $(seq 1 "$runs"); do
        home=$work/$count-$run
        seed_home "$home" "$count"
        measure_once "$home"
        values+=("$(($(cat "$home/ticks.txt") * 1000 / hertz))")
    done
    median=$(printf '%s\n' "${values[@]}" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
    printf '%-8s %16s  %s\n' "$count" "$median" "${values[*]}"
done
