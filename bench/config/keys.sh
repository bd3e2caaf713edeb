#!/usr/bin/env bash
# The repeated-key check on keys that a weak hash would put in one chain, beside a control file
# of as many ordinary keys and beside PyYAML's C loader reading the same files, in one hyperfine
# run. Each file is a mapping of (default) 300,000 keys under an ignored top-level key:
#
#   control      k1, k2, ...: plain text keys
#   alias-keys   *a, *a, ...: one alias to an empty sequence, repeated (refused at the second)
#   seq-keys     ? [*a, 1], ? [*a, 2], ...: sequences alike in shape
#   int-keys     1<<64, 2<<64, ...: integers alike in their low 64 bits (a third as many)
#
# Prints the CPU time (user + system) of each run: on a shared machine it suffers less from
# waiting than wall time. PyYAML cannot read sequences as keys, so it reads the control and the
# integer keys only. Installs hyperfine and PyYAML through scripts/setup.sh when they are missing.
# Usage: bench/config/keys.sh [windrel bin dir] [keys]      RUNS sets hyperfine's runs (default 5).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/setup.sh"
bin=$(cd "${1:-$root/build/bin}" && pwd)
keys=${2:-300000}
runs=${RUNS:-5}

install_missing_packages hyperfine python3 python3-yaml
[ -x "$bin/windrel" ] || { echo "windrel not found in $bin" >&2; exit 1; }
source "$here/pyyaml.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" "$keys" <<'PY'
import sys
work, n = sys.argv[1], int(sys.argv[2])
tail = ("chain_id: 12345\ndeposit_contract_address: \"0x42\"\ngenesis_timestamp: 1\n"
        "el_premine: {}\nel_premine_addrs: {}\nadditional_preloaded_contracts: {}\n")
shapes = {
    "control": "m:\n" + "".join("  k%d: x\n" % i for i in range(n)),
    "alias-keys": "a: &a []\nm:\n" + "".join("  *a : %d\n" % i for i in range(n)),
    "seq-keys": "a: &a []\nm:\n" + "".join("  ? [*a, %d]\n  : x\n" % i for i in range(n)),
    "int-keys": "m:\n" + "".join("  %d: x\n" % (i << 64) for i in range(1, n // 3 + 1)),
}
for name, text in shapes.items():
    with open("%s/%s.yaml" % (work, name), "w") as f:
        f.write(text + tail)
PY

commands=()
for shape in control alias-keys seq-keys int-keys; do
  commands+=(-n "windrel $shape" "$bin/windrel $work/$shape.yaml")
done
for shape in control int-keys; do
  load="import yaml; yaml.load(open('$work/$shape.yaml'), Loader=yaml.CSafeLoader)"
  commands+=(-n "pyyaml-c $shape" "$python -c \"$load\"")
done
hyperfine --warmup 1 --runs "$runs" -N -i --export-json "$work/times.json" "${commands[@]}" >&2

python3 - "$work/times.json" "$work" <<'PY'
import json, os, sys
for r in json.load(open(sys.argv[1]))["results"]:
    shape = r["command"].split()[-1]
    size = os.path.getsize(os.path.join(sys.argv[2], shape + ".yaml")) / 1e6
    print(f"{r['command']:22s} {size:5.1f} MB  {r['median']:.3f} s median, "
          f"{r['user'] + r['system']:.3f} s CPU")
PY
