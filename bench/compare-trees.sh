#!/usr/bin/env bash
# A generated browser-like profile of 10,000 files: our storage breakdown
# against `du -sb`, then our profile copy against `cp -a`, each pair in one
# hyperfine run, one operation per process. Prints both means and our share
# of the peer's time (goal: at most 1.0 for each).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/default}
bench=$build/bench/bench_trees
size=$build/bench/trees_size_cli
for program in "$bench" "$size"; do
    [[ -x $program ]] || { echo "compare-trees: $program is not built" >&2; exit 1; }
done
runs=${RUNS:-20}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --generate-profile "$work/profile" "${FILES:-10000}"
echo "profile: $(find "$work/profile" -type f | wc -l) files; bytes: ours $("$size" "$work/profile" | cut -f1), du -sb $(du -sb "$work/profile" | cut -f1) (du adds folders and links)"

ratio() {
    awk -F, -v what="$1" -v ours_name="$2" -v theirs_name="$3" '
        $1 == ours_name { ours = $2 } $1 == theirs_name { theirs = $2 }
        END { printf "%s: mirrovane %.2f ms, %s %.2f ms, ratio %.2f (goal <= 1.00)\n",
                     what, ours * 1000, theirs_name, theirs * 1000, ours / theirs }' "$4"
}

# Without a shell in between: both commands are short.
hyperfine -N --style basic --warmup 3 --runs "$runs" --export-csv "$work/size.csv" \
    -n mirrovane "$size $work/profile" \
    -n du "du -sb $work/profile"

hyperfine --style basic --warmup 2 --runs "$runs" --export-csv "$work/copy.csv" \
    --prepare "rm -rf $work/ours $work/theirs" \
    -n mirrovane "$bench --copy $work/profile $work/ours" \
    -n cp "cp -a $work/profile $work/theirs"

ratio "storage breakdown of a 10,000-file profile" mirrovane du "$work/size.csv"
ratio "copy of the profile" mirrovane cp "$work/copy.csv"
