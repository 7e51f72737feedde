#!/usr/bin/env bash
# Builds the fuzz targets with clang++ in a sub-build and runs each one for a
# while on seeds made here. Exits 77 (skipped, for CTest) when clang++ cannot
# build a libFuzzer program; any finding of a target fails the run.
# Usage: run_fuzz.sh SOURCE_ROOT BUILD_FOLDER SECONDS_PER_TARGET
set -uo pipefail
root=$1
build=$2
seconds=$3
cxx=${PYROVANE_FUZZ_CXX:-clang++}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "skipped: $cxx is not installed"
  exit 77
fi
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$scratch/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$scratch/probe.cpp" -o "$scratch/probe" >"$scratch/probe.log" 2>&1; then
  echo "skipped: $cxx cannot build a libFuzzer program:"
  cat "$scratch/probe.log"
  exit 77
fi

set -e
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" >"$scratch/configure.log" ||
  { cat "$scratch/configure.log"; exit 1; }
cmake --build "$build" --target fuzz_targets -j "${FUZZ_JOBS:-4}"

# Seeds of fuzz_volume_reader: small images of every name space, turned into
# its input form.
seed_fuzz_volume_reader() {
  local out=$1 src="$scratch/tree"
  mkdir -p "$src/sub/deeper" "$src/a/b/c/d/e/f/g/h/i"
  echo "top of the tree" >"$src/top.txt"
  head -c 5000 /dev/zero | tr '\0' 'i' >"$src/sub/inner.txt"
  echo bottom >"$src/a/b/c/d/e/f/g/h/i/bottom.txt"
  local images=()
  if command -v genisoimage >/dev/null 2>&1; then
    genisoimage -quiet -J -R -udf -o "$scratch/bridge.iso" "$src" && images+=("$scratch/bridge.iso")
    genisoimage -quiet -o "$scratch/plain.iso" "$src" && images+=("$scratch/plain.iso")
  fi
  if command -v mkudffs >/dev/null 2>&1; then
    for rev in 1.02 2.01 2.50; do
      mkudffs --new-file --media-type=hd --blocksize=2048 --udfrev=$rev "$scratch/udf$rev.img" 600 >/dev/null &&
        images+=("$scratch/udf$rev.img")
    done
  fi
  if [ ${#images[@]} -gt 0 ] && command -v python3 >/dev/null 2>&1; then
    python3 "$root/tests/fuzz/make_seeds.py" "$out" "${images[@]}"
  fi
}

# Seeds of fuzz_list_readers: the playlists and CUE sheets of list_seeds/.
seed_fuzz_list_readers() {
  cp "$root/tests/fuzz/list_seeds/"* "$1"/
}

# Seeds of the image readers: a few small sheets, NRG, CloneCD and UDIF files.
seed_images() {
  [ -d "$scratch/image_seeds" ] || python3 "$root/tests/fuzz/make_image_seeds.py" "$scratch/image_seeds" >/dev/null
  cp "$scratch/image_seeds/$2/"* "$1"/ 2>/dev/null || true
}
seed_fuzz_cue_sheet() { seed_images "$1" cue; }
seed_fuzz_nrg() { seed_images "$1" nrg; }
seed_fuzz_clonecd() { seed_images "$1" clonecd; }
seed_fuzz_udif() { seed_images "$1" udif; }

# The targets run side by side, so the whole run takes about SECONDS.
pids=()
names=()
while read -r target; do
  [ -n "$target" ] || continue
  corpus="$scratch/corpus/$target"
  seeds="$scratch/seeds/$target"
  mkdir -p "$corpus" "$seeds" "$build/findings"
  if declare -F "seed_$target" >/dev/null; then
    "seed_$target" "$seeds"
  fi
  options=()
  dict="$root/tests/fuzz/${target#fuzz_}.dict"
  [ -f "$dict" ] && options+=(-dict="$dict")
  echo "== $target: $seconds s"
  "$build/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 "${options[@]}" \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "$corpus" "$seeds" \
    >"$scratch/$target.log" 2>&1 &
  pids+=($!)
  names+=("$target")
done <"$build/fuzz_targets.txt"

status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "${names[$i]} found a fault; the input is in $build/findings"
    tail -n 60 "$scratch/${names[$i]}.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$scratch/${names[$i]}.log" | sed "s/^/${names[$i]}: /"
  fi
done
exit $status
