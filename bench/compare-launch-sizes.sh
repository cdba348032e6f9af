#!/usr/bin/env bash
# A shortcut's launch over stores of growing size: `mirrovane --launch-clone
# ID` with 10, 100, 1,000 and 10,000 clones stored, each against a bare spawn
# of its program (/bin/true) and a durable rewrite of the same clones.json
# (write, fsync, rename, fsync the folder; the median of one rewrite each in
# 31 fresh processes) in the same run. Prints, per size,
# the time the launch adds to the bare spawn beside the rewrite (goals: at
# most 1.5 rewrites at 10,000 clones, at most 3 ms at 100), and beside the
# least any launch adds here: launch_floor does only a launch's input and
# output, in its durable order, and nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/default}
program=${PROGRAM:-$build/mirrovane}
rewrite=$build/bench/durable_rewrite
floor=$build/bench/launch_floor
for built in "$program" "$rewrite" "$floor"; do
    [[ -x $built ]] || { echo "compare-launch-sizes: $built is not built" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "compare-launch-sizes: hyperfine is missing (scripts/install-deps --bench)" >&2; exit 1; }

work=$(mktemp -d)
runtime=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$runtime"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_RUNTIME_DIR=$runtime TMPDIR=$work/tmp
root=$XDG_DATA_HOME/Mirrovane
mkdir -p "$root" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR" "$root"
store=$root/clones.json

# N clones of /bin/true, started natively; the middle one is launched. The
# warm-up launch rewrites the compact seed in the program's own layout.
seed() {
    local count=$1 index
    {
        printf '['
        for ((index = 1; index <= count; index++)); do
            ((index > 1)) && printf ','
            printf '{"id":"%08x-0000-4000-8000-%012x","name":"Clone %d","kind":"appInstance",' "$index" "$index" "$index"
            printf '"sourceAppName":"true","sourceAppPath":"/bin/true","sourceAppId":"true","detectedEngine":"nativeDesktop",'
            printf '"strategy":"nativeLaunch","shortcutPath":"","wmClassOrAumid":"mirrovane-clone-%d",' "$index"
            printf '"profileDirectoryPath":"%s/profiles/clone-%d","iconPngPath":"","iconIcoPath":"",' "$HOME" "$index"
            printf '"customArguments":["--flag=%d"],"notes":"bench clone %d","isolateHomeAndKeyring":false,"createdAt":"2025-01-01T00:00:00Z"}' "$index" "$index"
        done
        printf ']'
    } > "$store.seed"
    mv "$store.seed" "$store"
    chmod 600 "$store"
    target=$(printf '%08x-0000-4000-8000-%012x' $((count / 2 + 1)) $((count / 2 + 1)))
}

report=$work/report.txt
for count in ${COUNTS:-10 100 1000 10000}; do
    seed "$count"
    "$program" --launch-clone "$target"
    grep -q '"launchCount": 1' "$store" || { echo "compare-launch-sizes: the warm-up launch was not recorded" >&2; exit 1; }
    runs=$((count >= 10000 ? 40 : count >= 1000 ? 100 : 300))
    hyperfine --style none -N --warmup 5 --runs "${RUNS:-$runs}" --export-csv "$work/times.csv" \
        -n headless "$program --launch-clone $target" \
        -n floor "$floor $root $target /bin/true" \
        -n bare-spawn "/bin/true" >/dev/null
    # The rewrite in a fresh process each time, as the launch writes: a long
    # run of rewrites in one process reuses the pages the last one freed and
    # shows a faster write than any one-shot process gets.
    rewritten=$(for ((run = 0; run < 31; run++)); do "$rewrite" "$store" 1; done | sort -n | sed -n 16p)
    awk -F, -v count="$count" -v rewritten="$rewritten" -v size="$(stat -c %s "$store")" '
        $1 == "headless" { ours = $4 } $1 == "floor" { least = $4 } $1 == "bare-spawn" { bare = $4 }
        END { added = (ours - bare) * 1000
              least = (least - bare) * 1000
              printf "%6d clones (%9d bytes): launch %7.2f ms, bare spawn %5.2f ms, added %7.2f ms (least %5.2f ms, added/least %.2f); durable rewrite %6.2f ms; added/rewrite %.2f\n",
                     count, size, ours * 1000, bare * 1000, added, least, added / least, rewritten, added / rewritten }' "$work/times.csv" | tee -a "$report"
done
echo "goals: added/least <= 1.5 at 100 and 1000 clones, added/rewrite <= 3 at 10000 clones"
