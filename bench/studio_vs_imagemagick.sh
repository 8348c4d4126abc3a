#!/usr/bin/env bash
# One full-size store screenshot (1290 × 2796, the default preset's size: gradient, a soft
# shadow under the device, the rounded black frame, the screenshot clipped to the screen's
# rounded corners, the camera island, the headline and subheadline in DejaVu at the canvas's
# sizes), written as an 8-bit RGB PNG (colour type 2, no alpha: the picture is opaque) with
# zlib level 1, by two whole processes alternated round by round:
# the studio's renderer (tolvaren_studio_bench render) and ImageMagick's convert composing the
# same layers at the same geometry (tolvaren_studio_bench layers prints it). Prints both
# medians, wall and CPU, and the ratios; with MEDIANS_FILE set, also writes the four medians
# there ("studio_wall studio_cpu magick_wall magick_cpu", milliseconds) for bench/compare.sh,
# and with ROUNDS_FILE set each round's times (alternate.py --rounds-file: ImageMagick's, then ours).
#   bash bench/studio_vs_imagemagick.sh [build folder]
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
convert=${CONVERT:-/usr/bin/convert}
rounds=${ROUNDS:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
studio=$build/bench/tolvaren_studio_bench

# width, height, colours, the rectangles (x0 y0 x1 y1), corners, shadow, cover/crop of the
# screenshot, and each text line's text, x and baseline.
eval "$("$studio" layers "$work")"

rounded() { echo "roundrectangle $1,$2 $3,$4 $5,$5"; }
text_lines() {   # block, face, size, colour
  local block=$1 face=$2 size=$3 colour=$4 count i line x y
  eval "count=\$lines_$block"
  for ((i = 0; i < count; i++)); do
    eval "line=\$line_${block}_$i x=\$line_${block}_${i}_x y=\$line_${block}_${i}_y"
    printf '%s\n' -font "$face" -pointsize "$size" -fill "$colour" -annotate "+$x+$y" "$line"
  done
}
mapfile -t headline < <(text_lines 0 DejaVu-Sans-Bold "$headline_size" "$headline_colour")
mapfile -t subheadline < <(text_lines 1 DejaVu-Sans "$subheadline_size" "$subheadline_colour")

cat > "$work/compose.sh" <<EOF
#!/usr/bin/env bash
exec "$convert" -size ${width}x${height} gradient:'$top-$bottom' \\
  \\( -size ${width}x${height} xc:none -fill black \\
     -draw '$(rounded "$bezel_x0" "$bezel_y0" "$bezel_x1" "$bezel_y1" "$corner")' \\
     -draw '$(rounded "$screen_x0" "$screen_y0" "$screen_x1" "$screen_y1" "$screen_corner")' \\
     -background black -shadow ${shadow_percent}x${shadow_sigma}+0+${shadow_dy} \\) -background none -flatten \\
  -fill black -draw '$(rounded "$bezel_x0" "$bezel_y0" "$bezel_x1" "$bezel_y1" "$corner")' \\
  \\( "$work/screen.png" -resize ${cover_w}x${cover_h}! -crop ${crop_w}x${crop_h}+${crop_x}+${crop_y} +repage \\
     \\( -size ${crop_w}x${crop_h} xc:black -fill white -draw 'roundrectangle 0,0 $((crop_w - 1)),$((crop_h - 1)) $screen_corner,$screen_corner' \\) \\
     -alpha off -compose CopyOpacity -composite \\) \\
  -compose Over -geometry +$(printf %.0f "$screen_x0")+$(printf %.0f "$screen_y0") -composite \\
  -fill black -draw '$(rounded "$island_x0" "$island_y0" "$island_x1" "$island_y1" "$island_corner")' \\
  $(printf '%q ' "${headline[@]}" "${subheadline[@]}") \\
  -alpha off -depth 8 -define png:compression-level=1 "PNG24:$work/magick.png"
EOF
chmod +x "$work/compose.sh"

cat > "$work/ours.sh" <<EOF
#!/bin/sh
exec "$studio" render "$work/ours.png"
EOF
chmod +x "$work/ours.sh"

"$work/ours.sh" && "$work/compose.sh"
# Both sides must write the same picture: size, depth and colour type (2, RGB).
python3 - "$work/ours.png" "$work/magick.png" <<'PY'
import struct, sys
kinds = {0: "grey", 2: "RGB", 3: "palette", 4: "grey and alpha", 6: "RGBA"}
written = []
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        head = f.read(33)
    width, height, depth, colour = struct.unpack(">IIBB", head[16:26])
    print(f"   {path.rsplit('/', 1)[1]}: {width} × {height}, {depth}-bit, colour type {colour} ({kinds.get(colour, '?')})")
    written.append((width, height, depth, colour))
if any(w != (written[0][0], written[0][1], 8, 2) for w in written):
    sys.exit("the two PNGs differ, or aren't the 8-bit RGB picture both should write: the comparison would be unfair")
PY

mapfile -t ms < <(/usr/bin/python3 "$here/alternate.py" --rounds "$rounds" ${ROUNDS_FILE:+--rounds-file "$ROUNDS_FILE"} "$work/compose.sh" "$work/ours.sh")
read -r magick_wall magick_cpu <<< "${ms[0]}"
read -r ours_wall ours_cpu <<< "${ms[1]}"
/usr/bin/python3 - "$ours_wall" "$ours_cpu" "$magick_wall" "$magick_cpu" <<'PY'
import sys
ow, oc, mw, mc = map(float, sys.argv[1:])
print(f"studio renderer {ow:.0f} ms ({oc:.0f} ms CPU), ImageMagick convert {mw:.0f} ms ({mc:.0f} ms CPU): "
      f"{ow / mw:.2f}× its time, {oc / mc:.2f}× its CPU")
PY
[ -z "${MEDIANS_FILE:-}" ] || echo "$ours_wall $ours_cpu $magick_wall $magick_cpu" > "$MEDIANS_FILE"
