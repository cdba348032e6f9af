#!/usr/bin/env bash
# An icon from a 4000 by 3000 JPEG, as a whole process: bench_icon's render
# mode (decode, Lanczos-3 to 256 by 256, badge, PNG and the 128-pixel ICO)
# against ImageMagick's Lanczos resize to 256 by 256 PNG, in one hyperfine run.
# Prints both means and our share of ImageMagick's time (goal: at most 0.5).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/default}
bench=$build/bench/bench_icon
[[ -x $bench ]] || { echo "compare-icon: $bench is not built" >&2; exit 1; }
# ImageMagick's own program, not a wrapper earlier on the PATH.
magick=$(command -v convert-im6.q16 || command -v convert)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-sample-jpeg "$work/in.jpg"
mkdir -p "$work/ours"

hyperfine --style basic --warmup 2 --runs "${RUNS:-15}" --export-csv "$work/times.csv" \
    -n mirrovane "$bench --render-icon $work/in.jpg $work/ours" \
    -n imagemagick "$magick $work/in.jpg -filter Lanczos -resize 256x256! $work/theirs.png"

awk -F, '$1 == "mirrovane" { ours = $2 } $1 == "imagemagick" { theirs = $2 }
    END { printf "icon from 4000x3000 JPEG: mirrovane %.1f ms, ImageMagick %.1f ms, ratio %.2f (goal <= 0.50)\n",
                 ours * 1000, theirs * 1000, ours / theirs }' "$work/times.csv"
