#!/usr/bin/env bash
# A premine of 10,000 el_premine entries (m/44'/60'/0'/0/0 .. 9999), side by side, in one run:
#   windrel        the whole generator run on a configuration holding those entries;
#   derive_many    KeyTree alone over the same paths;
#   floor          seed once, parent once, then one HMAC-SHA512 child, one public-key creation
#                  and one Keccak-256 per address (derivation_floor);
#   ethers cached  ethers v6, one node at m/44'/60'/0'/0 and derivePath(i) on it;
#   ethers         ethers v6 as usually written, HDNodeWallet.fromPhrase per path (one run).
# Every program's addresses are checked against the others' before timing.
# ethers is installed with npm into a scratch folder outside the repository
# (${TMPDIR:-/tmp}/vardel-bench-ethers), once.
# Usage: bench/derivation/run.sh [build dir]    (a build configured with -DVARDEL_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
count=${COUNT:-10000}
for tool in hyperfine node npm python3; do
  command -v "$tool" >/dev/null || { echo "$tool is required" >&2; exit 1; }
done
for program in derive_many derivation_floor; do
  [[ -x $build/bin/$program ]] || { echo "$build/bin/$program missing: build with -DVARDEL_BENCH=ON" >&2; exit 1; }
done

ethers=${TMPDIR:-/tmp}/vardel-bench-ethers
if [[ ! -f $ethers/node_modules/ethers/package.json ]]; then
  mkdir -p "$ethers"
  npm install --prefix "$ethers" --no-audit --no-fund --no-package-lock --silent ethers@6 >&2
fi
echo "ethers $(node -p "require('$ethers/node_modules/ethers/package.json').version"), node $(node --version)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The bundled example configuration with its el_premine replaced by the generated entries.
python3 - "$root/config/el/genesis-config.yaml" "$count" > "$work/premine.yaml" <<'PY'
import sys
lines, skipping = [], False
for line in open(sys.argv[1]):
    if line[:1] not in (" ", "\n", "#"):
        skipping = line.startswith("el_premine:")
    if not skipping:
        lines.append(line)
lines.append("el_premine:\n")
lines += ['  "m/44\'/60\'/0\'/0/%d": 1000000000ETH\n' % i for i in range(int(sys.argv[2]))]
sys.stdout.write("".join(lines))
PY

windrel=$build/bin/windrel
[[ -x $windrel ]] || { echo "note: $windrel not built; timing derive_many as the whole process"; windrel=; }
derive_many="$build/bin/derive_many $count"
floor="$build/bin/derivation_floor $count"
ethers_cached="node $here/ethers_derive.cjs $ethers cached $count"
ethers_idiomatic="node $here/ethers_derive.cjs $ethers idiomatic $count"

# Same addresses everywhere (the floor prints lowercase).
$derive_many > "$work/derive_many.txt"
$floor > "$work/floor.txt"
$ethers_cached > "$work/ethers_cached.txt"
cmp -s "$work/derive_many.txt" "$work/ethers_cached.txt" || { echo "derive_many and ethers differ" >&2; exit 1; }
cmp -s <(tr 'A-F' 'a-f' < "$work/derive_many.txt") "$work/floor.txt" || { echo "floor differs" >&2; exit 1; }
if [[ -n $windrel ]]; then
  "$windrel" "$work/premine.yaml" > "$work/genesis.json"
  python3 - "$work/genesis.json" "$work/derive_many.txt" <<'PY'
import json, sys
alloc = json.load(open(sys.argv[1]))["alloc"]
for address in open(sys.argv[2]).read().split():
    assert alloc[address]["balance"] == "1000000000" + "0" * 18, address
PY
fi
echo "addresses agree: $(wc -l < "$work/derive_many.txt")"

whole=${windrel:+$windrel $work/premine.yaml}
whole=${whole:-$derive_many}
hyperfine -N --warmup 2 --runs 10 --export-json "$work/ours.json" "$whole" "$derive_many" "$floor"
hyperfine -N --warmup 1 --runs 3 --export-json "$work/ethers_cached.json" "$ethers_cached"
hyperfine -N --runs 1 --export-json "$work/ethers_idiomatic.json" "$ethers_idiomatic"

python3 - "$work" "$count" <<'PY'
import json, sys
work, count = sys.argv[1], int(sys.argv[2])
def times(name, i=0):
    r = json.load(open(f"{work}/{name}.json"))["results"][i]
    return r["mean"], r["user"] + r["system"]
rows = [("whole process", times("ours", 0)), ("derive_many", times("ours", 1)),
        ("floor", times("ours", 2)), ("ethers cached parent", times("ethers_cached")),
        ("ethers fromPhrase per path", times("ethers_idiomatic"))]
print(f"{'':28s} {'wall':>10s}     {'cpu':>10s}     {'wall per address':>16s}")
for label, (wall, cpu) in rows:
    print(f"{label:28s} {wall * 1e3:10.1f} ms  {cpu * 1e3:10.1f} ms  {wall / count * 1e6:13.1f} us")
t = dict(rows)
for other, target in [("ethers cached parent", "1/20 or less"), ("floor", "3x or less"),
                      ("ethers fromPhrase per path", None)]:
    wall = t["whole process"][0] / t[other][0]
    cpu = t["whole process"][1] / t[other][1]
    show = (lambda r: f"1/{1 / r:.1f}") if wall < 1 else (lambda r: f"{r:.2f}x")
    line = f"whole / {other}: {show(wall)} wall, {show(cpu)} cpu"
    print(line + (f"   (target: {target})" if target else ""))
PY
