#!/usr/bin/env bash
# Custom-network generation against the floor: one windrel run on the bundled example
# configuration, side by side with `cat` of the output it prints (hyperfine, one run).
# Usage: bench/generator/run.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
command -v hyperfine >/dev/null || { echo "hyperfine is required (apt-get install hyperfine)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root"
"$build/bin/windrel" > "$work/genesis.json"
echo "output: $(wc -c < "$work/genesis.json") bytes"
hyperfine --warmup 20 --min-runs 200 -N --export-json "$work/result.json" \
  "$build/bin/windrel config/el/genesis-config.yaml" \
  "cat $work/genesis.json"
python3 - "$work/result.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print("windrel / cat: %.2fx" % (r[0]["mean"] / r[1]["mean"]))
PY
