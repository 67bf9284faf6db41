#!/bin/sh
# Draws the tray and About pictures with ImageMagick. Run once after changing the design; the
# JPEG files are committed. A picture's mask is black where it is opaque, white where clear.
#
# The glyph: a window above a bar with a chevron pointing down, white on a teal tile with a
# dark rim, so that it reads on light and dark panels alike. Outside the tile the glyph is rim
# colour, so that the soft edge of the mask blends into the rim, not into white.
set -eu
cd "$(dirname "$0")"

draw() { # size glyph-file mask-file
  big=$(( $1 * 4 ))
  s=$(( big / 64 ))  # drawing units: a 64-unit grid, drawn 4x larger and scaled down
  convert -size ${big}x${big} xc:'#0a3038' \
    -fill '#167a8a' -stroke '#0a3038' -strokewidth $(( 3 * s )) \
    -draw "roundrectangle $(( 3 * s )),$(( 3 * s )) $(( 60 * s )),$(( 60 * s )) $(( 14 * s )),$(( 14 * s ))" \
    -fill none -stroke white -strokewidth $(( 5 * s )) \
    -draw "rectangle $(( 15 * s )),$(( 13 * s )) $(( 49 * s )),$(( 33 * s ))" \
    -fill white -stroke none \
    -draw "rectangle $(( 15 * s )),$(( 13 * s )) $(( 49 * s )),$(( 20 * s ))" \
    -fill none -stroke white -strokewidth $(( 5 * s )) \
    -draw "polyline $(( 23 * s )),$(( 39 * s )) $(( 32 * s )),$(( 46 * s )) $(( 41 * s )),$(( 39 * s ))" \
    -fill white -stroke none \
    -draw "rectangle $(( 17 * s )),$(( 50 * s )) $(( 47 * s )),$(( 54 * s ))" \
    -resize ${1}x${1} -sampling-factor 1x1 -quality 95 "$2"
  convert -size ${big}x${big} xc:white \
    -fill black -stroke black -strokewidth $(( 3 * s )) \
    -draw "roundrectangle $(( 3 * s )),$(( 3 * s )) $(( 60 * s )),$(( 60 * s )) $(( 14 * s )),$(( 14 * s ))" \
    -resize ${1}x${1} -colorspace Gray -quality 95 "$3"
}

draw 64 menuextra.jpg menuextraMask.jpg
# The About window draws its picture at its own size on a 64 x 64 canvas.
draw 64 abouticon.jpg abouticonmask.jpg

# The menu entry's icon: the same glyph at 128 px with its mask as transparency.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
draw 128 "$tmp/icon.jpg" "$tmp/mask.jpg"
convert "$tmp/icon.jpg" \( "$tmp/mask.jpg" -negate \) -alpha off -compose CopyOpacity -composite \
  -strip zimble-rave.png
