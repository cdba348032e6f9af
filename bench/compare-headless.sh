#!/usr/bin/env bash
# A shortcut's launch as a whole process: `mirrovane --launch-clone ID` with
# 100 clones stored (find the clone, start its program, write the process-id
# record, record the launch in clones.json) against a bare spawn of the same
# program, /bin/true, in one hyperfine run. Prints both medians and their
# difference (goal: within 3 ms of the bare spawn).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/default}
program=$build/mirrovane
[[ -x $program ]] || { echo "compare-headless: $program is not built" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "compare-headless: hyperfine is missing (scripts/install-deps --bench)" >&2; exit 1; }

# A home of its own, whatever the caller set. The store stays on the disk,
# where a person's data root is; the runtime folder goes to memory, as a
# session's XDG_RUNTIME_DIR does.
work=$(mktemp -d)
runtime=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$runtime"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_RUNTIME_DIR=$runtime TMPDIR=$work/tmp
mkdir -p "$XDG_DATA_HOME/Mirrovane" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME/Mirrovane"

# 100 clones of /bin/true, started natively; the last one is launched.
store=$XDG_DATA_HOME/Mirrovane/clones.json
{
    printf '['
    for index in $(seq 1 100); do
        id=$(cat /proc/sys/kernel/random/uuid)
        target=$id
        [[ $index -gt 1 ]] && printf ','
        printf '{"id":"%s","name":"Clone %d","kind":"appInstance","sourceAppName":"true","sourceAppPath":"/bin/true",' "$id" "$index"
        printf '"sourceAppId":"true","detectedEngine":"nativeDesktop","strategy":"nativeLaunch","shortcutPath":"",'
        printf '"wmClassOrAumid":"mirrovane-clone-%d","profileDirectoryPath":"%s/profiles/clone-%d",' "$index" "$HOME" "$index"
        printf '"iconPngPath":"","iconIcoPath":"","isolateHomeAndKeyring":false,"createdAt":"2025-01-01T00:00:00Z"}'
    done
    printf ']'
} > "$store.tmp"
mv "$store.tmp" "$store"
chmod 600 "$store"
# The same id is launched again and again; the first run makes its profile folders.
"$program" --launch-clone "$target"
grep -q '"launchCount": 1' "$XDG_DATA_HOME/Mirrovane/clones.json" || { echo "compare-headless: the warm-up launch was not recorded" >&2; exit 1; }

# An id that matches nothing shows the share of start-up and one read of the
# store (a name would also load the Unicode library for its case mapping);
# the rest of a launch is the start and the locked, synced record.
unknown=$(cat /proc/sys/kernel/random/uuid)
hyperfine --style basic -N --warmup 20 --runs "${RUNS:-300}" --export-csv "$work/times.csv" \
    -n headless "$program --launch-clone $target" \
    -n no-match "$program --launch-clone $unknown" \
    -n bare-spawn "/bin/true"

awk -F, '$1 == "headless" { ours = $4 } $1 == "no-match" { lookup = $4 } $1 == "bare-spawn" { bare = $4 }
    END { printf "headless launch with 100 clones: median %.2f ms, bare spawn of /bin/true %.2f ms, difference %.2f ms (goal <= 3.00)\n",
                 ours * 1000, bare * 1000, (ours - bare) * 1000
          printf "  of which start-up and one store read (an id matching nothing): median %.2f ms\n", lookup * 1000 }' "$work/times.csv"
