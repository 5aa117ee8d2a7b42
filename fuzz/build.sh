#!/usr/bin/env bash
# Builds the fuzz targets as fuzzing farms (OSS-Fuzz, ClusterFuzzLite) build them, and puts in
# $OUT what a farm runs: each target NAME_fuzz with its seed corpus NAME_fuzz_seed_corpus.zip and,
# where it has one, its dictionary NAME_fuzz.dict; host_images/, the drivers' host images the
# whole-boot target boots; shipped_images/AARCH64 and X64, the images the build ships, which the
# whole_boot_aarch64 and whole_boot_x64 targets boot on the CPU emulator (when the build makes
# them: pass -DFIRMWARE_IMAGES=ON); and lib/, the shared libraries the targets load beyond the C
# and C++ runtime (the targets look there first). Installs nothing: the farm's image holds the packages
# scripts/setup.sh lists. It reads the farm's variables:
#
#   CC, CXX              the compilers (clang and clang++, or a farm's wrappers of them)
#   CFLAGS, CXXFLAGS     the sanitizers and the engine's instrumentation, optimisation, debug info
#   LIB_FUZZING_ENGINE   what links the engine into each target (-fsanitize=fuzzer for libFuzzer)
#   OUT                  where the targets go (required; made when missing)
#   WORK                 the build folder (default: build-fuzz/ in the checkout)
#
# Unset, the first five are what scripts/fuzz.sh and scripts/test.sh build with: clang and
# clang++, "-O1 -fno-omit-frame-pointer -gline-tables-only" with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's instrumentation, and -fsanitize=fuzzer. Arguments
# go to cmake (the scripts add -DBOARDSIM_WARNINGS_AS_ERRORS=ON). Exit status: 0 built, 1 the
# build failed, 2 bad usage, 3 OUT could not be written.
#
#   OUT=/tmp/out fuzz/build.sh
#   CC=clang CXX=clang++ CFLAGS="$flags" CXXFLAGS="$flags" LIB_FUZZING_ENGINE=-fsanitize=fuzzer OUT=$OUT fuzz/build.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
for arg in "$@"; do
  case "$arg" in
    -h|--help) sed -n '2,/^[^#]/{/^#/{s/^# \{0,1\}//;p}}' "$0"; exit 0 ;;
    -D*) ;;
    *) echo "build.sh: '$arg' is no cmake -D option (see build.sh --help)" >&2; exit 2 ;;
  esac
done
if [ -z "${OUT:-}" ]; then
  echo "build.sh: OUT must name the folder for the targets (see build.sh --help)" >&2
  exit 2
fi

flags="-O1 -fno-omit-frame-pointer -gline-tables-only -fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
CC="${CC-clang}" CXX="${CXX-clang++}" CFLAGS="${CFLAGS-$flags}" CXXFLAGS="${CXXFLAGS-$flags}"
LIB_FUZZING_ENGINE="${LIB_FUZZING_ENGINE--fsanitize=fuzzer}"
work="${WORK:-$root/build-fuzz}"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# Build type None: the optimisation and debug information are the flags', and asserts stay on.
cmake -S "$root" -B "$work" "${generator[@]}" -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" \
  -DBOARDSIM_FUZZ=ON -DBOARDSIM_FUZZ_ENGINE="$LIB_FUZZING_ENGINE" -DFIRMWARE_IMAGES=OFF "$@" >/dev/null
cmake --build "$work" --target fuzz_targets -j "$(nproc)"

if ! mkdir -p "$OUT/host_images" "$OUT/lib" 2>/dev/null || [ ! -w "$OUT" ]; then
  echo "build.sh: $OUT: cannot write there" >&2
  exit 3
fi
# A seed corpus as a farm takes it: a zip of the seeds, flat, in a stable order.
zip_seeds() {
  python3 - "$1" "$2" <<'PYTHON'
import os, sys, zipfile
folder, archive = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as out:
    for name in sorted(os.listdir(folder)):
        entry = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
        with open(os.path.join(folder, name), "rb") as seed:
            out.writestr(entry, seed.read(), zipfile.ZIP_DEFLATED)
PYTHON
}
# The shared libraries PROGRAM loads beyond the C and C++ runtime, which every farm machine has.
libraries_beyond_the_runtime() {
  ldd "$1" | awk '$2 == "=>" && $3 ~ /^\// {print $3}' |
    grep -Ev '/(libc|libm|libstdc\+\+|libgcc_s|libpthread|libdl|librt|ld-linux[^/]*)\.so' || true
}

while read -r kind name path; do
  case "$kind" in
    target)
      short="${name%_fuzz}"
      cp "$path" "$OUT/$name"
      seeds="$short"
      [ -d "$root/fuzz/corpus/$seeds" ] || seeds="${short%_*}"  # whole_boot_aarch64: whole_boot's
      [ -d "$root/fuzz/corpus/$seeds" ] && zip_seeds "$root/fuzz/corpus/$seeds" "$OUT/${name}_seed_corpus.zip"
      [ -f "$root/fuzz/$seeds.dict" ] && cp "$root/fuzz/$seeds.dict" "$OUT/$name.dict"
      for library in $(libraries_beyond_the_runtime "$path"); do cp -L "$library" "$OUT/lib/"; done
      ;;
    image) cp "$path" "$OUT/host_images/" ;;
  esac
done < "$work/fuzz/fuzz_targets.txt"
# The shipped images, for the whole_boot_aarch64 and whole_boot_x64 targets, when this build made
# them (-DFIRMWARE_IMAGES=ON).
for arch in AARCH64 X64; do
  if compgen -G "$work/firmware/$arch/*.efi" >/dev/null; then
    mkdir -p "$OUT/shipped_images/$arch"
    cp "$work/firmware/$arch"/*.efi "$work/firmware/$arch"/*.ffs "$OUT/shipped_images/$arch/"
  fi
done
echo "build.sh: $(grep -c '^target' "$work/fuzz/fuzz_targets.txt") fuzz targets in $OUT"
