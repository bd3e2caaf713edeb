#!/usr/bin/env bash
# Rewrites a ~100 MB genesis-like file through windrel's named-network path, side by side with
# `jq .` and Python's json module doing the same read and pretty-print (one hyperfine run), then
# the peak memory of each as a multiple of the file size, then windrel on the published mainnet
# genesis against windrel on the tiny Sepolia one (the cost of process start and configuration).
# The files are bind-mounted over the install folder inside a private mount namespace, so
# nothing installed is touched; run as root.
# Usage: bench/json/run.sh [windrel bin dir] [size in MB]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(cd "${1:-$root/build/bin}" && pwd)
size_mb=${2:-100}
install=/usr/lib/tollmere/apps/vardel
published=$(cd "$root/.." && pwd)/shared/named-networks

[ "$(id -u)" = 0 ] || { echo "run as root (mount namespace)" >&2; exit 1; }
for tool in hyperfine jq python3 unshare; do
  command -v "$tool" >/dev/null || { echo "$tool is required" >&2; exit 1; }
done
if [ ! -x /usr/bin/time ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null
fi

# The interpreter itself, not a version manager's shim script in front of it.
python=$(python3 -c 'import sys; print(sys.executable)')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_genesis.py" "$work/big.json" "$size_mb"
printf 'chain_id: 1\n' > "$work/mainnet.yaml"
printf 'chain_id: 11155111\n' > "$work/sepolia.yaml"
mkdir -p "$install"

export bin work install published python
unshare --mount --propagation private bash -euo pipefail <<'INNER'
bytes=$(stat -c %s "$work/big.json")
echo "input: $bytes bytes"
# A scratch tmpfs keeps the real install folder out of reach; the files are bound onto it.
mount -t tmpfs vardel-bench "$install"
mkdir "$install/mainnet" "$install/sepolia"
touch "$install/mainnet/genesis.json" "$install/sepolia/genesis.json"
mount --bind "$work/big.json" "$install/mainnet/genesis.json"

python_rewrite='import json,sys; json.dump(json.load(open(sys.argv[1])), sys.stdout, indent=2)'
"$bin/windrel" "$work/mainnet.yaml" > "$work/windrel.out"
"$python" -c "$python_rewrite" "$work/big.json" > "$work/python.out"
echo >> "$work/python.out"
if cmp -s "$work/windrel.out" "$work/python.out"; then
  echo "windrel output is byte-identical to Python's"
else
  echo "windrel output differs from Python's: $(cmp "$work/windrel.out" "$work/python.out" || true)"
fi
rm -f "$work/windrel.out" "$work/python.out"

hyperfine --warmup 1 --runs 5 -N --export-json "$work/rewrite.json" \
  -n windrel "$bin/windrel $work/mainnet.yaml" \
  -n jq "jq . $work/big.json" \
  -n python "$python -c '$python_rewrite' $work/big.json"

peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/^\s*Maximum resident set size (kbytes): //p'
}
windrel_kb=$(peak_kb "$bin/windrel" "$work/mainnet.yaml")
jq_kb=$(peak_kb jq . "$work/big.json")
python_kb=$(peak_kb "$python" -c "$python_rewrite" "$work/big.json")

python3 - "$work/rewrite.json" "$bytes" "$windrel_kb" "$jq_kb" "$python_kb" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
size = int(sys.argv[2])
for name, kb in zip(("windrel", "jq", "python"), sys.argv[3:6]):
    print("%-8s %7.1f MB/s   peak RSS %6.0f MB = %.2fx the file"
          % (name, size / 1e6 / results[name], int(kb) / 1024, int(kb) * 1024 / size))
print("windrel / jq:     %.3f (target at most 0.333)" % (results["windrel"] / results["jq"]))
print("windrel / python: %.3f" % (results["windrel"] / results["python"]))
PY

if [ -f "$published/mainnet/genesis.json" ] && [ -f "$published/sepolia/genesis.json" ]; then
  umount "$install/mainnet/genesis.json"
  mount --bind "$published/mainnet/genesis.json" "$install/mainnet/genesis.json"
  mount --bind "$published/sepolia/genesis.json" "$install/sepolia/genesis.json"
  echo "published mainnet: $(stat -c %s "$published/mainnet/genesis.json") bytes," \
       "sepolia: $(stat -c %s "$published/sepolia/genesis.json") bytes"
  hyperfine --warmup 20 --min-runs 100 -N --export-json "$work/mainnet.json" \
    -n mainnet "$bin/windrel $work/mainnet.yaml" \
    -n sepolia "$bin/windrel $work/sepolia.yaml" \
    -n "jq mainnet" "jq . $published/mainnet/genesis.json"
  python3 - "$work/mainnet.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print("windrel mainnet %.1f ms, sepolia %.1f ms: the mainnet file costs %.1f ms beyond start;"
      " jq . on it %.1f ms" % (r["mainnet"] * 1e3, r["sepolia"] * 1e3,
                               (r["mainnet"] - r["sepolia"]) * 1e3, r["jq mainnet"] * 1e3))
PY
else
  echo "published named-network files absent ($published): mainnet comparison skipped"
fi
INNER
