#!/usr/bin/env bash
# Peak memory as a multiple of the configuration's size, for the shapes that cost the most
# memory per byte of YAML, beside PyYAML's C loader reading the same files, in one run:
#
#   scalars      x: [0,0,0,...]              two bytes a value
#   empty-maps   x: [{},{},...]              three bytes a value
#   deep-seqs    x: [[[[[[[[[[]]]]]]]]]],... sequences ten deep, two bytes a value
#   block-seqs   - - - - - - - - - - 0       block sequences ten deep, one per line
#   small-keys   x: {a,b,...,zz,...}         keys of a few letters with null values
#   storage-keys an account whose storage holds k0000000: 0, ...: copied into the document
#   accounts     100,000 listed accounts (make_config.py): a real configuration, for scale
#
# Each shape is written at SIZE bytes (default 20 MB) under a key that the generators ignore,
# beside the keys that a custom network needs, and read by `windrel` (through to its output, or
# refused: the column says which); then at PY_SIZE bytes (default 2 MB, as PyYAML takes about
# 15 s a megabyte on the deep shapes) by `windrel` and by PyYAML's C loader. Peak memory is GNU
# time's maximum resident set; "x" is that peak over the file's size, start-up included, and
# "net" the peak beyond the program's start-up (windrel on a configuration of a few lines,
# Python importing yaml), over the file's size.
# Installs GNU time and PyYAML through scripts/setup.sh when they are missing.
# Usage: bench/config/memory.sh [windrel bin dir]      SIZE and PY_SIZE set the sizes in bytes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/setup.sh"
bin=$(cd "${1:-$root/build/bin}" && pwd)
size=${SIZE:-20000000}
py_size=${PY_SIZE:-2000000}

install_missing_packages time python3 python3-yaml
[ -x "$bin/windrel" ] || { echo "windrel not found in $bin" >&2; exit 1; }
source "$here/pyyaml.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shapes=(scalars empty-maps deep-seqs block-seqs small-keys storage-keys)

write_shapes() {  # directory, size
  python3 - "$1" "$2" <<'PY'
import itertools, string, sys
work, size = sys.argv[1], int(sys.argv[2])
head = ("chain_id: 12345\ndeposit_contract_address: \"0x42\"\ngenesis_timestamp: 1\n"
        "el_premine: {}\nadditional_preloaded_contracts: {}\n")

def letters():
    for n in itertools.count(1):
        for t in itertools.product(string.ascii_lowercase, repeat=n):
            yield "".join(t)

def repeated(unit):
    return unit * (size // len(unit))

def small_keys():
    keys, n = [], 0
    for key in letters():
        if n >= size:
            return "x: {" + ",".join(keys) + "}\n"
        keys.append(key)
        n += len(key) + 1

def storage_keys():
    slots = ",".join("k%07d: 0" % i for i in range(size // 13))
    return 'el_premine_addrs: {"0x01": {balance: "1", storage: {' + slots + "}}}\n"

bodies = {
    "scalars": lambda: "x: [" + repeated("0,") + "]\n",
    "empty-maps": lambda: "x: [" + repeated("{},") + "]\n",
    "deep-seqs": lambda: "x: [" + repeated("[" * 10 + "]" * 10 + ",") + "]\n",
    "block-seqs": lambda: "x:\n" + repeated("- " * 10 + "0\n"),
    "small-keys": small_keys,
}
for name, body in bodies.items():
    with open("%s/%s.yaml" % (work, name), "w") as f:
        f.write(head + "el_premine_addrs: {}\n" + body())
with open("%s/storage-keys.yaml" % work, "w") as f:
    f.write(head + storage_keys())
PY
}

peak_kb() {  # prints the peak in KiB and the exit status
  local status=0
  /usr/bin/time -o "$work/time" -f %M "$@" >/dev/null 2>"$work/stderr" || status=$?
  echo "$(tail -n 1 "$work/time") $status"
}

row() {  # label, file, peak KiB, status, start-up peak KiB
  local bytes
  bytes=$(stat -c %s "$2")
  awk -v label="$1" -v bytes="$bytes" -v kb="$3" -v status="$4" -v base="$5" 'BEGIN {
    printf "  %-24s %6.1f MB  peak %7.1f MiB  %6.1fx  net %5.1fx  %s\n", label, bytes / 1e6,
      kb / 1024, kb * 1024 / bytes, (kb - base) * 1024 / bytes, status == 0 ? "read" : "refused"
  }'
}

mkdir -p "$work/big" "$work/small"
write_shapes "$work/big" "$size"
write_shapes "$work/small" "$py_size"
python3 "$here/make_config.py" "$work/accounts.yaml" 100000

printf 'chain_id: 12345\ndeposit_contract_address: "0x42"\ngenesis_timestamp: 1\nel_premine: {}
el_premine_addrs: {}\nadditional_preloaded_contracts: {}\n' > "$work/minimal.yaml"
read -r windrel_base _ < <(peak_kb "$bin/windrel" "$work/minimal.yaml")
read -r python_base _ < <(peak_kb "$python" -c "import yaml")

echo "== windrel, shapes of $size bytes"
for shape in "${shapes[@]}" accounts; do
  file=$work/big/$shape.yaml
  [ "$shape" = accounts ] && file=$work/accounts.yaml
  read -r kb status < <(peak_kb "$bin/windrel" "$file")
  row "windrel $shape" "$file" "$kb" "$status" "$windrel_base"
done
echo "== windrel and PyYAML's C loader, shapes of $py_size bytes"
for shape in "${shapes[@]}"; do
  file=$work/small/$shape.yaml
  read -r kb status < <(peak_kb "$bin/windrel" "$file")
  row "windrel $shape" "$file" "$kb" "$status" "$windrel_base"
  read -r kb status < <(peak_kb "$python" -c \
    "import yaml; yaml.load(open('$file'), Loader=yaml.CSafeLoader)")
  row "pyyaml-c $shape" "$file" "$kb" "$status" "$python_base"
done
