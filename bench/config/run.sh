#!/usr/bin/env bash
# windrel on a configuration with many listed accounts (el_premine_addrs: quoted addresses,
# balances such as "1000ETH", one account in a hundred with code, storage and a nonce) beside
# PyYAML's C loader reading the same file, in one hyperfine run; then how many times faster
# windrel's whole run is than the loader alone, and the peak memory of each. A shared, loaded
# machine distorts wall time: the CPU time (user + system) ratio is printed too. Installs
# hyperfine, GNU time and PyYAML through scripts/setup.sh when they are missing.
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

hyperfine --warmup 2 --runs "$runs" -N --export-json "$work/times.json" \
  -n windrel "$bin/windrel $config" \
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
PY
