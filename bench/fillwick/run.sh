#!/usr/bin/env bash
# fillwick side by side with GNU envsubst (what people use for this job) and cat (the floor):
# throughput on a generated 200 MB template and on a single 100 MB line, and peak memory for
# 200 MB against 1 GB of short lines.
#
# Usage: bench/fillwick/run.sh [path/to/fillwick]   (default: build/bin/fillwick)
# Needs hyperfine, envsubst (gettext-base) and python3; installs the `time` package if missing.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
fillwick=$(realpath "${1:-${FILLWICK:-$repo/build/bin/fillwick}}")
runs=${RUNS:-5}
[[ -x $fillwick ]] || { echo "fillwick binary not found: $fillwick" >&2; exit 1; }
for tool in hyperfine envsubst python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
if [[ ! -x /usr/bin/time ]]; then
    sudo=$([[ $(id -u) -eq 0 ]] || echo sudo)
    $sudo apt-get install -y -qq time >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/fillwick-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# An 8 MiB block of template lines (40 to 200 characters; a third of them hold one to three
# ${NAME} or $NAME references to 50 variables, every bare name followed by a character that is
# not alphanumeric), the variables as an env file and as shell exports. Bigger inputs repeat the
# block, so generating them costs no more than copying.
python3 - <<'PY'
import random
random.seed(5)
names = [f"{w}_{i}" for i, w in enumerate(
    ["CHAIN_ID", "GENESIS_TIME", "GAS_LIMIT", "DEPOSIT_ADDRESS", "NETWORK", "EL_IMAGE",
     "CL_IMAGE", "BOOTNODE", "DATA_DIR", "JWT_SECRET"] * 5)]
values = {n: "".join(random.choice("abcdefghijklmnopqrstuvwxyz0123456789-./:")
                     for _ in range(random.randint(5, 40))) for n in names}
with open("vars.env", "w") as f:
    f.writelines(f"{n}={v}\n" for n, v in values.items())
with open("vars.sh", "w") as f:
    f.writelines(f"export {n}='{v}'\n" for n, v in values.items())
words = ["node", "port", "enable", "genesis", "8545", "rpc", "true", "false", "--http",
         "peers", "sync", "snap", "log", "level", "info", "=", ":", "#", "{", "}", "[", "]"]
after_bare = " ,.;:/-)]}\"'"

def reference():
    name = random.choice(names)
    return "${%s}" % name if random.random() < 0.5 else "$" + name + random.choice(after_bare)

lines, size = [], 0
while size < 8 << 20:
    length = random.randint(40, 200)
    parts = [reference() for _ in range(random.randint(1, 3))] if random.random() < 1 / 3 else []
    n = len("".join(parts))
    while n < length:
        part = random.choice(words) + " "
        if n + len(part) > length:
            break
        parts.insert(random.randint(0, len(parts)), part)
        n += len(part)
    line = "".join(parts) + "x" * (length - n)
    lines.append(line + "\n")
    size += len(line) + 1
with open("block.txt", "w") as f:
    f.write("".join(lines))
with_refs = sum("$" in line for line in lines)
print(f"template: {len(lines)} lines per {size >> 20} MiB block, {with_refs / len(lines):.0%} with "
      f"references, {sum(line.count('$') for line in lines) / with_refs:.1f} per such line")
PY
repeat() {  # repeat <target bytes> <output>: whole copies of the block, cut at a line end
    python3 - "$1" "$2" <<'PY'
import sys
target, block = int(sys.argv[1]), open("block.txt", "rb").read()
with open(sys.argv[2], "wb") as out:
    while target >= len(block):
        out.write(block)
        target -= len(block)
    out.write(block[: block.rfind(b"\n", 0, target) + 1])
PY
}
repeat $((200 << 20)) lines-200M.txt
repeat $((1 << 30)) lines-1G.txt
repeat $((100 << 20)) one-line-100M.txt
tr '\n' ' ' < one-line-100M.txt > one-line.tmp && printf '\n' >> one-line.tmp && mv one-line.tmp one-line-100M.txt

set -a; source ./vars.sh; set +a
export DEFAULT_ENV_FILE=$work/vars.env
only_defaults="env -i DEFAULT_ENV_FILE='$work/vars.env'"

# Same output as envsubst on these inputs (values carry nothing that trimming removes).
for input in lines-200M.txt one-line-100M.txt; do
    a=$("$fillwick" < "$input" | md5sum) b=$(envsubst < "$input" | md5sum)
    c=$(env -i DEFAULT_ENV_FILE="$work/vars.env" "$fillwick" < "$input" | md5sum)
    [[ $a == "$b" && $a == "$c" ]] || { echo "fillwick and envsubst differ on $input" >&2; exit 1; }
done

throughput() {  # throughput <input>
    local input=$1 bytes
    bytes=$(stat -c %s "$input")
    hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$input.json" \
        -n fillwick "'$fillwick' < $input" \
        -n "fillwick, values from the defaults file" "$only_defaults '$fillwick' < $input" \
        -n envsubst "envsubst < $input" \
        -n cat "cat < $input" >/dev/null
    python3 - "$input.json" "$bytes" "$input" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
mb = int(sys.argv[2]) / 1e6
print(f"\n{sys.argv[3]} ({mb:.0f} MB), mean of the runs:")
for name, seconds in results.items():
    print(f"  {name:42s} {seconds * 1000:9.1f} ms {mb / seconds:9.0f} MB/s")
f = results["fillwick"]
print(f"  fillwick vs envsubst: {results['envsubst'] / f:.1f}x the throughput (target: 5x)")
print(f"  fillwick vs cat:      {f / results['cat']:.1f}x cat's time "
      f"({results['cat'] / f:.0%} of its throughput)")
PY
}

peak_rss_kb() {  # peak_rss_kb <command...> : runs it with stdin from $input, stdout discarded
    /usr/bin/time -f %M "$@" < "$input" 2>&1 >/dev/null | tail -n 1
}

throughput lines-200M.txt
throughput one-line-100M.txt

echo
echo "Peak resident memory (KiB):"
printf '  %-12s %12s %12s %16s\n' "" "200 MB" "1 GB" "one 100 MB line"
for tool in fillwick envsubst cat; do
    cmd=$tool
    [[ $tool == fillwick ]] && cmd=$fillwick
    row=()
    for input in lines-200M.txt lines-1G.txt one-line-100M.txt; do
        row+=("$(peak_rss_kb "$cmd")")
    done
    printf '  %-12s %12s %12s %16s\n' "$tool" "${row[@]}"
    if [[ $tool == fillwick ]]; then fillwick_rss=("${row[@]}"); fi
done
# Line-structured input: 1 GB may use at most 1 MiB more than 200 MB.
if (( fillwick_rss[1] <= fillwick_rss[0] + 1024 )); then
    echo "  fillwick memory is independent of input size: PASS"
else
    echo "  fillwick memory grows with input size: FAIL"
    exit 1
fi
