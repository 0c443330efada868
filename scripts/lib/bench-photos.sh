# Sourced by the benchmarks of the studio's lists: make_bench_photos BUILD_DIR
# makes, once, a folder of 1,000 photos, BUILD_DIR/bench-photos/folder, and
# sets photos to it. The photos are made from the shared real pictures with
# ImageMagick, in the sizes a folder of holiday photos has: camera JPEGs of
# 4000x3000 (some stored on their side, turned by their EXIF orientation),
# 3000x2000, phone-sized 1920x1080, and a few PNGs. Thirty-eight distinct
# files, the rest of the thousand hard links to them: the decoders see each as
# a new photo, and like a folder just copied in, the files are in the page cache.

make_bench_photos() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  local build=$1
  local source=$root/../shared/testdata/real-images
  local base=$build/bench-photos
  photos=$base/folder
  local count=1000

  if [ ! -f "$base/.complete" ] || [ ! -d "$photos" ]; then
    mkdir -p "$base/distinct" "$photos"
    local n=0 i file picture distinct
    # photo SOURCE SIZE EXT [as-stored]: one distinct photo, with fine noise so
    # that it compresses as a camera's would; as-stored keeps the pixels as the
    # source stores them, with its EXIF orientation.
    photo() {
      local out turn=-auto-orient
      out=$(printf '%s/distinct/%03d.%s' "$base" "$n" "$3")
      n=$((n + 1))
      [ -s "$out" ] && return  # made by an earlier run cut short
      [ -n "${4:-}" ] && turn=""
      convert -limit thread 1 "$1" $turn -resize "$2!" -attenuate 0.4 +noise Gaussian \
        -quality 92 "$out" || { rm -f "$out"; return 1; }
    }
    for i in 1 2 3 4 5 6 7 8; do
      photo "$source/exif-orientation/Landscape_$i.jpg" 4000x3000 jpg
      photo "$source/exif-orientation/Landscape_$i.jpg" 3000x2000 jpg
      photo "$source/exif-orientation/Landscape_$i.jpg" 1920x1080 jpg
    done
    for picture in testorig.jpg testimgari.jpg testimgint.jpg vgl_6434_0018a.bmp shira_bird8.bmp \
      vgl_6548_0026a.bmp; do
      photo "$source/jpeg-turbo/$picture" 4000x3000 jpg
    done
    # Camera photos stored on their side, turned upright by EXIF.
    for i in 5 6 7 8; do photo "$source/exif-orientation/Landscape_$i.jpg" 3000x4000 jpg as-stored; done
    for picture in vgl_5674_0098.png testorig.png; do
      photo "$source/jpeg-turbo/$picture" 1024x768 png
      photo "$source/jpeg-turbo/$picture" 1600x1200 png
    done
    rm -f "$photos"/photo*
    distinct=("$base"/distinct/*)
    for i in $(seq 0 $((count - 1))); do
      file=${distinct[$((i % ${#distinct[@]}))]}
      ln "$file" "$(printf '%s/photo%04d.%s' "$photos" "$i" "${file##*.}")"
    done
    touch "$base/.complete"
  fi
}
