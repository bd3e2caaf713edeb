# Sourced by scripts/ci/fuzz-short and scripts/fuzz-campaign: installs what the fuzz targets need,
# builds them with clang into build-fuzz/ and sets the sanitizer options. Each target of fuzz/
# has its seed corpus in fuzz/corpus/<target>/, which the runs copy and never change.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

fuzz_build=$root/build-fuzz

build_fuzz_targets() {
  install_missing_packages "${packages[@]}" "${sanitizer_packages[@]}"
  if [[ ! -f "$fuzz_build/CMakeFiles/cmake.check_cache" ]]; then
    cmake -S "$root" -B "$fuzz_build" -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDEL_WERROR=ON -DVARDEL_FUZZ=ON \
      -DBUILD_TESTING=OFF >/dev/null
  fi
  cmake --build "$fuzz_build" -j "$(nproc)" --target fuzz_targets >&2
}

fuzz_targets() {
  local dir
  for dir in "$root"/fuzz/corpus/*/; do basename "$dir"; done
}

# libFuzzer checks for leaks itself (-detect_leaks=1 by default); undefined behaviour and memory
# errors end the run with a report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# fuzz_run <target> <work corpus> <libFuzzer options...>: runs the target, its log in
# <work corpus>.log and any input that found something in build-fuzz/findings/<target>/. Prints
# one summary line (executions, speed, coverage, findings); fails when the run found something.
fuzz_run() {
  local target=$1 corpus=$2
  shift 2
  local findings=$fuzz_build/findings/$target
  mkdir -p "$findings"
  local status=0
  "$fuzz_build/bin/$target" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$@" "$corpus" >"$corpus.log" 2>&1 || status=$?
  local runs speed last
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$corpus.log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$corpus.log")
  last=$(grep -E '^#[0-9]+' "$corpus.log" | tail -1 |
         grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9a-zA-Z]+' || true)
  local found=none
  [[ $status -eq 0 ]] || found="exit status $status, input in $findings/"
  printf '%-18s %10s runs %6s exec/s  %s  findings: %s\n' "$target" "${runs:-?}" \
    "${speed:-?}" "$last" "$found"
  if [[ $status -ne 0 ]]; then
    echo "$target: log $corpus.log:" >&2
    grep -E -A40 '^==[0-9]+==ERROR|runtime error|^SUMMARY|deadly signal|Test unit written' \
      "$corpus.log" | head -80 >&2 || tail -40 "$corpus.log" >&2
    return 1
  fi
}
