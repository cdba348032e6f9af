#!/usr/bin/env bash
# A generated 200 MiB profile of 20,000 files (half JSON-like text, half
# random data): our export against `zip -r -6 -q`, then the import of our
# archive against `unzip -q`, each pair in one hyperfine run. Prints both
# means and our share of the peer's time (goals: export at most 0.3, import
# at most 1.0). With BASELINE=<another build folder> that build's export runs
# in the same hyperfine run, and its archive is checked to be ours but for
# the timestamps.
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

baseline=()
if [[ -n ${BASELINE:-} ]]; then
    baseline=(-n baseline "$BASELINE/bench/bench_archive --export $work/profile $work/baseline.zip")
fi
hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$work/export.csv" \
    --prepare "rm -f $work/ours.zip $work/theirs.zip $work/baseline.zip" \
    -n mirrovane "$bench --export $work/profile $work/ours.zip" \
    -n zip "cd $work && zip -r -6 -q $work/theirs.zip profile" "${baseline[@]}"
"$bench" --export "$work/profile" "$work/ours.zip"
if [[ -n ${BASELINE:-} ]]; then
    "$BASELINE/bench/bench_archive" --export "$work/profile" "$work/baseline.zip"
    python3 bench/same-archive.py "$work/ours.zip" "$work/baseline.zip"
fi

hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$work/import.csv" \
    --prepare "rm -rf $HOME/MirrovaneData $work/data $work/unzipped" \
    -n mirrovane "$bench --import $work/ours.zip $work/data" \
    -n unzip "unzip -q $work/ours.zip -d $work/unzipped"

ratio "export of a 200 MiB profile" mirrovane zip "$work/export.csv" 0.30
[[ -n ${BASELINE:-} ]] && ratio "the same export before" baseline zip "$work/export.csv" 0.30
ratio "import of its archive" mirrovane unzip "$work/import.csv" 1.00
