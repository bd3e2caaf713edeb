#!/usr/bin/env bash
# windrel on a configuration with many listed accounts (el_premine_addrs: quoted addresses,
# balances such as "1000ETH", one account in a hundred with code, storage and a nonce) beside
# PyYAML's C loader reading the same file, in one hyperfine run; then how many times faster
# windrel's whole run is than the loader alone, and the peak memory of each. A shared, loaded
# machine distorts wall time: the CPU time (user + system) ratio is printed too. Installs
# hyperfine, GNU time and PyYAML through scripts/setup.sh when they are missing. When the bin
# folder holds the benchmark programs (-DVARDEL_BENCH=ON), the same run times the floor,
# libyaml's bare event loop over the file (yaml_floor), and the configuration loader alone
# (config_load), and prints windrel's and the loader's CPU time over the floor's.
# Usage: bench/config/run.sh [windrel bin dir] [accounts]
#        RUNS sets hyperfine's runs (default 10).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/setup.sh"
bin=$(cd "${1:-$root/build/bin}" && pwd)
accounts=${2:-100000}
runs=${RUNS:-10}

install_missing_packages hyperfine time python3 python3-yaml
[ -x "$bin/windrel" ] || { echo "windrel not found in $bin" >&2; exit 1; }
source "$here/pyyaml.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
config=$work/config.yaml
python3 "$here/make_config.py" "$config" "$accounts"
load="import yaml; yaml.load(open('$config'), Loader=yaml.CSafeLoader)"
"$bin/windrel" "$config" > /dev/null
echo "== $accounts listed accounts: $(stat -c %s "$config") bytes of YAML"

floors=()
if [ -x "$bin/yaml_floor" ] && [ -x "$bin/config_load" ]; then
  floors=(-n yaml-floor "$bin/yaml_floor $config" -n config-load "$bin/config_load $config")
else
  echo "yaml_floor and config_load not built (-DVARDEL_BENCH=ON): the floor is left out" >&2
fi
hyperfine --warmup 2 --runs "$runs" -N --export-json "$work/times.json" \
  -n windrel "$bin/windrel $config" "${floors[@]}" \
  -n pyyaml-c "$python -c \"$load\"" >&2

peak_kb() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
windrel_kb=$(peak_kb "$bin/windrel" "$config")
pyyaml_kb=$(peak_kb "$python" -c "$load")
python3 - "$work/times.json" "$windrel_kb" "$pyyaml_kb" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
w, p = results["windrel"], results["pyyaml-c"]
print(f"windrel (whole run): {w['median']:.3f} s median, "
      f"{w['user'] + w['system']:.3f} s CPU, peak {int(sys.argv[2]) / 1024:.1f} MiB")
print(f"PyYAML C loader (reading alone): {p['median']:.3f} s median, "
      f"{p['user'] + p['system']:.3f} s CPU, peak {int(sys.argv[3]) / 1024:.1f} MiB")
print(f"windrel is {p['median'] / w['median']:.1f}x faster in wall time, "
      f"{(p['user'] + p['system']) / (w['user'] + w['system']):.1f}x in CPU time")
if "yaml-floor" in results:
    cpu = lambda r: r["user"] + r["system"]
    floor, loader = results["yaml-floor"], results["config-load"]
    print(f"libyaml's bare event loop: {floor['median']:.3f} s median, {cpu(floor):.3f} s CPU; "
          f"the loader alone {cpu(loader):.3f} s CPU")
    print(f"windrel / floor: {w['median'] / floor['median']:.2f} wall, "
          f"{cpu(w) / cpu(floor):.2f} CPU; loader / floor: "
          f"{loader['median'] / floor['median']:.2f} wall, {cpu(loader) / cpu(floor):.2f} CPU")
PY
