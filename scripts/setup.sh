# Sourced by the scripts in this folder: installs the Debian packages the build needs (only
# those missing) and builds the project into build/. Both print their progress on standard error,
# so that a script's standard output holds only what it was asked for.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(g++ cmake make pkg-config libgmp-dev libyaml-dev rapidjson-dev libsecp256k1-dev
          libcrypto++-dev libre2-dev libutf8proc-dev libgtest-dev libgmock-dev libbenchmark-dev python3
          util-linux)
# The build fetches blst's pinned source release with npm (cmake/Blst.cmake); Node.js installs
# that bring their own npm need no Debian package for it.
command -v npm >/dev/null 2>&1 || packages+=(npm)
# The sanitizer and fuzzing stages (scripts/ci/sanitize, scripts/ci/fuzz-short): clang with its
# libFuzzer and sanitizer runtimes, and llvm-symbolizer for readable reports.
sanitizer_packages=(clang libclang-rt-14-dev llvm)

install_missing_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  {
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
      "${missing[@]}"
  } >&2
}

# Configures only a new build folder, or again when given options; the build redoes only what
# changed.
build_project() {
  configure_project "$@"
  cmake --build "$root/build" -j "$(nproc)" >&2
}

# Builds only the programs named (make targets), for a script that runs them and no test.
build_programs() {
  configure_project
  cmake --build "$root/build" -j "$(nproc)" --target "$@" >&2
}

configure_project() {
  if [[ ! -f "$root/build/CMakeFiles/cmake.check_cache" || $# -gt 0 ]]; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DVARDEL_WERROR=ON "$@" >/dev/null
  fi
}
