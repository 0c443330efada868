# Shared by scripts/fuzz-short and scripts/fuzz-long: the fuzz build and the
# seed corpus of each target. Source it with $root set to the checkout.

fuzz_build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
fuzz_targets=(header jpeg png gif webp bmp package manifest swf content_type)

# Configures and builds the targets and the seed maker (clang, libFuzzer,
# ASan and UBSan over every library).
fuzz_build_all() {
  CC=clang CXX=clang++ cmake -G Ninja -S "$root" -B "$fuzz_build" \
    -DSAVER_FUZZ=ON -DSAVER_GUI=OFF -DSAVER_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
  ninja -C "$fuzz_build" -j"${JOBS:-2}" fuzz_targets make_fuzz_corpus
}

# fuzz_seeds FOLDER: one folder of seeds per target under FOLDER: the made
# ones, the kept ones (tests/fuzz/corpus), and for the picture decoders the
# real and the broken test pictures of their format (up to 100 KB each).
fuzz_seeds() {
  local out="$1" shared="$root/../shared/testdata" t
  mkdir -p "$out"
  "$fuzz_build/tests/fuzz/make_fuzz_corpus" "$out"
  for t in "${fuzz_targets[@]}"; do
    mkdir -p "$out/$t"
    [[ -d "$root/tests/fuzz/corpus/$t" ]] && cp "$root/tests/fuzz/corpus/$t/"* "$out/$t/"
  done
  cp "$out/header/"* "$out/package/"  # a header alone is a stand-alone package
  local -A patterns=([jpeg]='*.jpg' [png]='*.png' [gif]='*.gif' [webp]='*.webp' [bmp]='*.bmp')
  for t in "${!patterns[@]}"; do
    find "$shared" "$root/tests/data/pictures" -name "${patterns[$t]}" -size -100k \
      -exec cp -t "$out/$t/" {} + 2>/dev/null || true
  done
}

# Options for every run: a unit slower than 10 s counts as a stall, and the
# manifest target mutates with the manifest's own words.
fuzz_options() {
  local t="$1"
  echo -timeout=10 -rss_limit_mb=2560 -print_final_stats=1
  [[ "$t" == manifest ]] && echo "-dict=$root/tests/fuzz/manifest.dict"
  return 0
}
