#!/usr/bin/env bash
# Draws the demo's pictures (1920x1080 JPEGs) with ImageMagick. Fixed seeds:
# running it again gives the same pictures.
set -euo pipefail
cd "$(dirname "$0")"
size=1920x1080

convert -size $size -seed 11 plasma:midnightblue-darkorange -blur 0x6 \
  -fill 'rgba(255,255,255,0.85)' -draw 'circle 1400,300 1400,420' \
  -quality 82 dusk.jpg

convert -size $size gradient:'#0b3d2e'-'#9be7c4' -rotate 0 \
  -fill '#1e6b52' -draw 'polygon 0,1080 420,560 760,900 1180,420 1920,1000 1920,1080' \
  -fill '#114232' -draw 'polygon 0,1080 300,820 900,1000 1500,760 1920,1080' \
  -quality 82 hills.jpg

convert -size $size radial-gradient:'#fff6d5'-'#7a1f3d' \
  -fill none -stroke 'rgba(255,255,255,0.5)' -strokewidth 14 \
  -draw 'circle 960,540 960,200' -draw 'circle 960,540 960,330' -draw 'circle 960,540 960,460' \
  -quality 82 rings.jpg

convert -size $size -seed 29 plasma:'#203060'-'#60a0ff' -blur 0x12 \
  -fill 'rgba(255,255,255,0.9)' -draw 'rectangle 260,380 700,700' \
  -fill 'rgba(255,210,60,0.9)' -draw 'rectangle 760,300 1160,780' \
  -fill 'rgba(240,80,80,0.9)' -draw 'rectangle 1220,420 1660,660' \
  -quality 82 blocks.jpg
