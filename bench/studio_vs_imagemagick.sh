#!/usr/bin/env bash
# Times one full-size store screenshot (1290 × 2796: gradient, rounded device
# frame with a soft shadow, the screenshot inside it, a headline) rendered and
# PNG-encoded by the studio's renderer, against ImageMagick's convert composing
# the same layers in one run, and prints the ratio.
#   bash bench/studio_vs_imagemagick.sh [build folder]
set -euo pipefail
build=${1:-build}
convert=${CONVERT:-/usr/bin/convert}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ours_ms=$("$build/bench/tolvaren_studio_bench" --benchmark_filter=RenderAndEncodeFullSizeComposition \
  --benchmark_format=json 2>/dev/null | python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"])')

# The same screenshot the benchmark draws.
"$convert" -size 1179x2556 xc:'rgb(245,245,250)' -fill 'rgb(40,90,200)' -draw 'rectangle 0,0 1178,399' \
  -fill 'rgb(220,225,235)' -draw 'rectangle 60,480 1118,609' -draw 'rectangle 60,820 1118,949' \
  -draw 'rectangle 60,1160 1118,1289' -draw 'rectangle 60,1500 1118,1629' "$work/screen.png"

compose() {
  "$convert" -size 1290x2796 gradient:'rgb(255,107,107)-rgb(252,189,92)' \
    \( -size 884x1845 xc:none -fill black -draw 'roundrectangle 0,0 883,1844 116,116' \
       \( +clone -background black -shadow 25x15+0+14 \) +swap -background none -layers merge +repage \) \
    -geometry +173+790 -composite \
    \( "$work/screen.png" -resize 851x1845! \) -geometry +219+820 -composite \
    -font DejaVu-Sans-Bold -pointsize 68 -fill white -gravity north -annotate +0+77 'The fastest way to ship.' \
    -font DejaVu-Sans -pointsize 31 -annotate +0+200 'Beautiful, native, and built for indie devs.' \
    -define png:compression-level=1 "$work/out.png"
}
compose   # warm the caches
runs=5
start=$(date +%s%N)
for _ in $(seq $runs); do compose; done
end=$(date +%s%N)
theirs_ms=$(python3 -c "print(($end - $start) / 1e6 / $runs)")

python3 - "$ours_ms" "$theirs_ms" <<'PY'
import sys
ours, theirs = float(sys.argv[1]), float(sys.argv[2])
print(f"studio renderer: {ours:.1f} ms   ImageMagick convert: {theirs:.1f} ms   ratio: {ours / theirs:.2f}")
PY
