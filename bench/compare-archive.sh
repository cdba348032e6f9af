#!/usr/bin/env bash
# A generated 200 MiB profile of 20,000 files (half JSON-like text, half
# random data): our export against `zip -r -6 -q`, then the import of our
# archive against `unzip -q`, each pair in one hyperfine run. Prints both
# means and our share of the peer's time (goals: export at most 0.3, import
# at most 1.0). With BASELINE=<another build folder> that build's export runs
# in the same rounds, and its archive is checked to be ours but for the
# timestamps; OTHER=<a third build folder> joins the rounds too.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/default}
bench=$build/bench/bench_archive
[[ -x $bench ]] || { echo "compare-archive: $bench is not built" >&2; exit 1; }
runs=${RUNS:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The import writes its clone below HOME and into the data root: both inside
# the scratch folder.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
"$bench" --generate-profile "$work/profile" "${MEBIBYTES:-200}" "${FILES:-20000}"

ratio() {
    awk -F, -v what="$1" -v ours_name="$2" -v theirs_name="$3" -v goal="$5" '
        $1 == ours_name { ours = $2 } $1 == theirs_name { theirs = $2 }
        END { printf "%s: mirrovane %.2f s, %s %.2f s, ratio %.2f (goal <= %s)\n",
                     what, ours, theirs_name, theirs, ours / theirs, goal }' "$4"
}

# The export in paired runs, since the machine is shared: each round runs
# every command once, in turn, and the ratios are medians of the rounds'.
baseline=()
[[ -n ${BASELINE:-} ]] && baseline=("baseline=$BASELINE/bench/bench_archive --export $work/profile $work/baseline.zip")
# OTHER=<a third build folder> joins the rounds, to weigh two ways against each other.
[[ -n ${OTHER:-} ]] && baseline+=("other=$OTHER/bench/bench_archive --export $work/profile $work/other.zip")
echo "export of a ${MEBIBYTES:-200} MiB profile (goal: mirrovane / zip at most 0.30):"
python3 bench/paired-runs.py "$runs" "mirrovane=rm -f $work/ours.zip && $bench --export $work/profile $work/ours.zip" \
    "zip=rm -f $work/theirs.zip && cd $work && zip -r -6 -q $work/theirs.zip profile" "${baseline[@]}"
if [[ -n ${BASELINE:-} ]]; then
    python3 bench/same-archive.py "$work/ours.zip" "$work/baseline.zip"
    echo "the same export on one processor:"
    python3 bench/paired-runs.py "$runs" "mirrovane=rm -f $work/ours.zip && taskset -c 0 $bench --export $work/profile $work/ours.zip" \
        "${baseline[@]/=/=taskset -c 0 }"
fi

hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$work/import.csv" \
    --prepare "rm -rf $HOME/MirrovaneData $work/data $work/unzipped" \
    -n mirrovane "$bench --import $work/ours.zip $work/data" \
    -n unzip "unzip -q $work/ours.zip -d $work/unzipped"

ratio "import of its archive" mirrovane unzip "$work/import.csv" 1.00
