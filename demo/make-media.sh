#!/usr/bin/env bash
# Makes the demo's video, Flash movie and music into the folder given, where
# demo/manifest.json finds them (build/demo, beside the build): six seconds of
# a flight into the Mandelbrot set (ffmpeg), a movie that turns once round
# the colour wheel (the tests' movie writer, make_swf) and a plucked tune
# (ffmpeg). A complete set newer than this script is kept.
#   make-media.sh OUTDIR MAKE_SWF
set -euo pipefail
out=$1 make_swf=$2
script=$(readlink -f "$0")
[ -f "$out/.complete" ] && [ "$out/.complete" -nt "$script" ] && exit 0
mkdir -p "$out"
rm -f "$out/.complete"
ff() { ffmpeg -nostdin -v error -y "$@"; }

# No sound of its own: the music goes on under it.
ff -f lavfi -i "mandelbrot=s=960x540:rate=25:maxiter=600:end_scale=0.05" -t 6 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -movflags +faststart "$out/flight.mp4"

# 48 frames at 12 a second, stage-filling colours round the hue circle; the
# show moves on when the movie starts over.
colours=$(awk 'BEGIN {
  for (i = 0; i < 48; i++) {
    h = i / 8; k = int(h); f = h - k; hi = 230; lo = 40
    down = int(hi - (hi - lo) * f); up = int(lo + (hi - lo) * f)
    if (k == 0) { r = hi; g = up; b = lo } else if (k == 1) { r = down; g = hi; b = lo }
    else if (k == 2) { r = lo; g = hi; b = up } else if (k == 3) { r = lo; g = down; b = hi }
    else if (k == 4) { r = up; g = lo; b = hi } else { r = hi; g = lo; b = down }
    printf "%02X%02X%02X ", r, g, b
  } }')
# shellcheck disable=SC2086 # one argument per colour
"$make_swf" "$out/colours.swf" 8 12 640 360 LOOP $colours

# Sixteen seconds of eighth notes over I-V-vi-IV, two seconds a chord: each
# note a decaying sine with its octave, from the note's own start.
chord='mod(floor(t/2),4)'
step='mod(floor(t*4),8)'
root="(7*eq($chord,1)+9*eq($chord,2)+5*eq($chord,3))"
third="(4-eq($chord,2))"
interval="($third*(eq($step,1)+eq($step,7))+7*(eq($step,2)+eq($step,6))+12*(eq($step,3)+eq($step,5))+($third+12)*eq($step,4))"
note='mod(t,0.25)'
freq="220*pow(2,($root+$interval)/12)"
ff -f lavfi -i "aevalsrc='0.25*min(1,$note*200)*exp(-7*$note)*(sin(2*PI*$freq*$note)+0.3*sin(4*PI*$freq*$note))':s=44100:d=16" \
  -c:a libvorbis -q:a 3 "$out/tune.ogg"

touch "$out/.complete"
