#!/usr/bin/env bash
# Makes the small media files the media tests play, into the folder given:
# clips of each kind the show meets, sound alone, music pieces, and the files
# that cannot be played. Each is a second or two of a plain colour and a tone.
#   make-media.sh OUTDIR
set -euo pipefail
out=$1
script=$(readlink -f "$0")
# Made once: a complete set newer than this script is kept.
[ -f "$out/.complete" ] && [ "$out/.complete" -nt "$script" ] && exit 0
mkdir -p "$out"
cd "$out"
rm -f .complete
ff() { ffmpeg -nostdin -v error -y "$@"; }

# 400x300 green with a tone: H.264 in MP4, the clip whose place is checked.
ff -f lavfi -i color=c=0x30C050:s=400x300:r=25:d=1 -f lavfi -i sine=f=440:d=1:r=22050 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 1 -shortest clip.mp4
# 320x240 in the Windows and RealMedia formats.
ff -f lavfi -i color=c=0xC03020:s=320x240:r=25:d=1 -f lavfi -i sine=f=660:d=1:r=22050 \
  -c:v wmv2 -c:a wmav2 -ac 1 -shortest clip.wmv
ff -f lavfi -i color=c=0x2040C0:s=320x240:r=25:d=2 -f lavfi -i sine=f=550:d=2:r=22050 \
  -c:v rv20 -c:a ac3 -ac 1 -shortest clip.rm
# Sound alone.
ff -f lavfi -i sine=f=440:d=1:r=22050 -c:a libmp3lame -ac 1 sound.mp3
ff -f lavfi -i sine=f=440:d=1:r=22050 -c:a libvorbis -ac 1 sound.ogg
# Three music pieces of half a second, and one that outlasts a short show.
for i in 0 1 2; do
  ff -f lavfi -i "sine=f=$((300 + 200 * i)):d=0.5:r=22050" -c:a libvorbis -ac 1 "piece$i.ogg"
done
ff -f lavfi -i sine=f=350:d=4:r=22050 -c:a libvorbis -ac 1 long.ogg
# Files that cannot be played: cut short, no media at all, no streams to play.
ff -f lavfi -i color=c=0x30C050:s=400x300:r=25:d=2 -c:v libx264 -preset ultrafast \
  -pix_fmt yuv420p -movflags +faststart whole.mp4
head -c $(($(stat -c %s whole.mp4) * 6 / 10)) whole.mp4 >truncated.mp4
rm whole.mp4
echo "this is no video" >text.wmv
printf '1\n00:00:00,000 --> 00:00:01,000\nno picture, no sound\n' >words.srt
ff -i words.srt nostream.mkv
rm words.srt
touch .complete
