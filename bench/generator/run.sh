#!/usr/bin/env bash
# Custom-network generation against the floor: one windrel run on the bundled example
# configuration without its premine, and one with it, side by side with `cat` of the output
# (hyperfine, one run).
# Usage: bench/generator/run.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
command -v hyperfine >/dev/null || { echo "hyperfine is required (apt-get install hyperfine)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root"
# The example without premine: the mnemonic's key stretching is the cost of a premine.
awk '/^el_premine:/ { print "el_premine: {}"; skip = 1; next }
     skip && /^  / { next }
     { skip = 0; print }' config/el/genesis-config.yaml > "$work/no-premine.yaml"
"$build/bin/windrel" "$work/no-premine.yaml" > "$work/genesis.json"
echo "output: $(wc -c < "$work/genesis.json") bytes"
hyperfine --warmup 20 --min-runs 300 -N --export-json "$work/result.json" \
  "$build/bin/windrel $work/no-premine.yaml" \
  "$build/bin/windrel config/el/genesis-config.yaml" \
  "cat $work/genesis.json"
python3 - "$work/result.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print("windrel, no premine / cat: %.2fx" % (r[0]["mean"] / r[2]["mean"]))
print("windrel, example with premine / cat: %.2fx" % (r[1]["mean"] / r[2]["mean"]))
PY
