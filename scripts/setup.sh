# Sourced by the scripts in this folder: installs the Debian packages the build needs (only
# those missing) and builds the project into build/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(g++ cmake make pkg-config libgmp-dev libyaml-dev rapidjson-dev libsecp256k1-dev
          libcrypto++-dev libre2-dev libgtest-dev libgmock-dev libbenchmark-dev python3
          util-linux)

install_missing_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

build_project() {
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DVARDEL_WERROR=ON "$@" >/dev/null
  cmake --build "$root/build" -j "$(nproc)"
}
