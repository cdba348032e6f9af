#!/usr/bin/env bash
# The desktop window's memory at rest: the program under xvfb-run with a
# seeded store (0 and 200 clones by default), left alone for 30 s, then the
# proportional set size (PSS, from /proc/PID/smaps_rollup) of mirrovane and
# every process below it (the WebKit web and network processes) is summed.
# Prints each process and the total per store size against its goal.
#
#   COUNTS="0 200"   store sizes to measure
#   SETTLE=30        seconds the window is left alone before the reading
#   RUNS=1           readings per size; the median total is printed
#   REFERENCE=DIR    another build (e.g. of an earlier commit) measured the
#                    same way in the same run, printed first
#
# PSS shares each library's pages among every process that maps it, so other
# WebKit programs running at the same time lower the figures: compare the
# two builds of one run, and run nothing else beside it.
#
# Readings behind the window's settings: the software GL driver and its
# compiler library, which the window process keeps out, weigh about 24 MB;
# running the page's script on the interpreter alone would save about 6 MB
# more with 200 clones, but triples the idle CPU (compare-window-idle.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/default}
ipc=$build/tests/helpers/mirrovane-ipc
builds=()
[[ -n ${REFERENCE:-} ]] && builds+=("$REFERENCE")
builds+=("$build")
for needed in "$ipc" "${builds[@]/%//mirrovane}"; do
    [[ -x $needed ]] || { echo "compare-window-memory: $needed is not built" >&2; exit 1; }
done
for tool in xvfb-run dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "compare-window-memory: $tool is missing" >&2; exit 1; }
done
counts=${COUNTS:-0 200}
settle=${SETTLE:-30}
runs=${RUNS:-1}
ipc=$(realpath "$ipc")

goal_for() {
    case $1 in
    0) echo 200 ;;
    200) echo 240 ;;
    *) echo - ;;
    esac
}

# A home of its own. GTK needs the system's MIME database and icons, so the
# window sees the system's data folders; the page never scans unasked.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. bench/window_home.sh

# The PSS in kB of every process in the tree below (and including) $1, one
# "name kB" line each.
tree_pss() {
    local root=$1
    local -a pending=("$root") found=()
    while ((${#pending[@]})); do
        local pid=${pending[0]}
        pending=("${pending[@]:1}")
        found+=("$pid")
        local child
        for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do pending+=("$child"); done
    done
    local pid
    for pid in "${found[@]}"; do
        local pss
        pss=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null) || continue
        [[ -n $pss ]] && echo "$(cat /proc/"$pid"/comm 2>/dev/null) $pss"
    done
}

# Runs inside the virtual display: starts the program, waits, reads, ends it.
measure_once() {
    local home=$1 program=$2
    HOME=$home/home XDG_DATA_HOME=$home/home/.local/share XDG_CONFIG_HOME=$home/home/.config \
        XDG_RUNTIME_DIR=$home/runtime TMPDIR=$home/tmp XDG_DATA_DIRS=/usr/local/share:/usr/share NO_AT_BRIDGE=1 \
        xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash -c '
            "$1" 2>"$2/stderr.txt" &
            pid=$!
            sleep "$3"
            . "$4"
            tree_pss "$pid" > "$2/pss.txt"
            kill "$pid"
            wait "$pid" 2>/dev/null || true
        ' measure "$program" "$home" "$settle" "$work/functions.sh" >"$home/session.txt" 2>&1
}
declare -f tree_pss > "$work/functions.sh"

printf '%-28s %-8s %-6s %10s  %s\n' build clones goal "PSS (MB)" "processes (MB)"
for count in $counts; do
    for build_folder in "${builds[@]}"; do
        program=$(realpath "$build_folder/mirrovane")
        totals=()
        details=()
        for run in $(seq 1 "$runs"); do
            home=$work/$count-$run
            rm -rf "$home"
            seed_home "$home" "$count"
            measure_once "$home" "$program"
            [[ -s $home/pss.txt ]] || {
                echo "compare-window-memory: no reading for $count clones:" >&2
                cat "$home/stderr.txt" >&2
                exit 1
            }
            totals+=("$(awk '{sum += $2} END {printf "%.0f", sum / 1024}' "$home/pss.txt")")
            details+=("$(awk '{printf "%s %.0f  ", $1, $2 / 1024}' "$home/pss.txt")")
        done
        # The median run, with its processes.
        middle=$(for index in "${!totals[@]}"; do echo "${totals[$index]} $index"; done | sort -n |
            awk '{line[NR] = $2} END {print line[int((NR + 1) / 2)]}')
        printf '%-28s %-8s %-6s %10s  %s\n' "$build_folder" "$count" "$(goal_for "$count")" "${totals[$middle]}" \
            "${details[$middle]}"
    done
done
