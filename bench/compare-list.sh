#!/usr/bin/env bash
# The clone list over large profiles: 200 stored clones, each profile a
# 10,000-file tree (hard links of one generated profile, so the disk holds it
# once while the walks still meet 2,000,000 entries; COPY=1 for real
# copies), listed through the commands harness, one list per process. Timed
# on every processor and on one (taskset -c 0); with BASELINE=<another build
# folder> the same list of that build runs beside ours in each round (goal:
# at most 0.15 of its time on all processors, at most 1.0 on one). Without
# BASELINE, `du -sb` over the same profiles is the reference.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/default}
ipc=$build/tests/helpers/mirrovane-ipc
trees=$build/bench/bench_trees
for program in "$ipc" "$trees"; do
    [[ -x $program ]] || { echo "compare-list: $program is not built" >&2; exit 1; }
done
baseline_ipc=${BASELINE:+$BASELINE/tests/helpers/mirrovane-ipc}
runs=${RUNS:-5}
clones=${CLONES:-200}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_DIRS=$work/no-data-dirs
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# One clone made by the program gives the record and its icons; the others
# are copies of it with their own ids, names and profiles.
echo '{"cmd":"create_clone_cmd","args":{"spec":{"kind":"appInstance","name":"Bench","sourceAppPath":"/bin/true","sourceAppName":"True"}}}' |
    "$ipc" >/dev/null
"$trees" --generate-profile "$work/base" "${FILES:-10000}"
mkdir -p "$work/profiles"
# COPY=1 makes real copies instead (distinct inodes, as real profiles have).
link=-al
[[ -n ${COPY:-} ]] && link=-a
for ((index = 0; index < clones; index++)); do cp $link "$work/base" "$work/profiles/$index"; done
python3 - "$XDG_DATA_HOME/Mirrovane/clones.json" "$work/profiles" "$clones" <<'PY'
import json, sys, uuid
path, profiles, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
template = json.load(open(path))[0]
records = []
for index in range(count):
    record = dict(template)
    record["id"] = str(uuid.UUID(int=index + 1, version=4))
    record["name"] = f"Clone {index}"
    record["profileDirectoryPath"] = f"{profiles}/{index}"
    records.append(record)
open(path, "w").write(json.dumps(records, indent=2))
PY
echo '{"cmd":"list_clones_enriched","args":{}}' >"$work/request"
"$ipc" <"$work/request" | python3 -c '
import json, sys
views = json.loads(sys.stdin.read())["value"]
files = sum(view["storage"]["profileFileCount"] for view in views)
print(f"list: {len(views)} clones, {files} files counted")'
if [[ -n $baseline_ipc ]]; then
    cmp <("$ipc" <"$work/request") <("$baseline_ipc" <"$work/request") && echo "list answers: identical to the baseline's"
fi

# Paired runs, since the machine is shared: each round runs every command
# once, in turn, and the ratios are medians of the rounds' ratios.
for cores in all one; do
    prefix=
    [[ $cores == one ]] && prefix="taskset -c 0 "
    echo "list of $clones clones x ${FILES:-10000} files, $cores processor(s):"
    if [[ -n $baseline_ipc ]]; then
        # OTHER=<a third build folder> joins the rounds, to weigh two ways against each other.
        python3 bench/paired-runs.py "$runs" "mirrovane=$prefix$ipc <$work/request" \
            "baseline=$prefix$baseline_ipc <$work/request" \
            ${OTHER:+"other=$prefix$OTHER/tests/helpers/mirrovane-ipc <$work/request"}
    else
        python3 bench/paired-runs.py "$runs" "mirrovane=$prefix$ipc <$work/request" \
            "du=${prefix}du -sb $work/profiles/*"
    fi
done
echo "goals: mirrovane / baseline at most 0.15 on all processors, at most 1.00 on one"
