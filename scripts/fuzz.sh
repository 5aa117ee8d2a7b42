#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs each in turn for SECONDS (default 20), one at a time, starting from its
# seed corpus in fuzz/corpus/<target>/. New inputs go to build-fuzz/corpus/<target>/, crashes
# to build-fuzz/findings/<target>/. Exit status 1 when any target found something.
#
#   scripts/fuzz.sh                 # 20 s per target
#   scripts/fuzz.sh 3600            # an hour per target
#   scripts/fuzz.sh 600 hob_lookup  # only the named targets
#   scripts/fuzz.sh --build DIR ... # build and findings in DIR instead of build-fuzz/
set -euo pipefail
source "$(dirname "$0")/setup.sh"
build="$BOARDSIM_ROOT/build-fuzz"
case "${1:-}" in
  -h|--help) print_help "$0"; exit 0 ;;
  --build) [ $# -ge 2 ] || usage_error "$0" "--build needs a folder"; build="$2"; shift 2 ;;
  --build=*) build="${1#--build=}"; shift ;;
esac
seconds="${1:-20}"
shift || true
[[ "$seconds" =~ ^[0-9]+$ ]] || usage_error "$0" "SECONDS must be a whole number, not '$seconds'"
for target in "$@"; do
  [ -d "$BOARDSIM_ROOT/fuzz/corpus/$target" ] || usage_error "$0" "no fuzz target '$target' (see fuzz/corpus/)"
done
install_missing_packages

CC=clang CXX=clang++ cmake -S "$BOARDSIM_ROOT" -B "$build" -G Ninja -DBOARDSIM_FUZZ=ON -DFIRMWARE_IMAGES=OFF -DBOARDSIM_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in "$BOARDSIM_ROOT"/fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

failed=0
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  echo "== $target: ${seconds} s"
  dict=()  # a target's dictionary, fuzz/<target>.dict, when it has one
  [ -f "$BOARDSIM_ROOT/fuzz/$target.dict" ] && dict=(-dict="$BOARDSIM_ROOT/fuzz/$target.dict")
  if ! "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="$build/findings/$target/" "$build/corpus/$target" "$BOARDSIM_ROOT/fuzz/corpus/$target" \
      2>"$build/findings/$target.log"; then
    failed=1
    echo "   FINDING: see $build/findings/$target/ and $build/findings/$target.log"
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/findings/$target.log" | sed 's/^/   /'
done
exit $failed
