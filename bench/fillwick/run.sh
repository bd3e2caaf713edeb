#!/usr/bin/env bash
# fillwick side by side with GNU envsubst (what people use for this job) and cat (the floor), on
# the two kinds of work it is made for:
#
#   template  200 MB of template lines of 40 to 200 characters, a third of them with 1 to 4
#             references                              (target: at most 2x cat's time)
#   dense     one 100 MB line with a reference every 34 bytes on average, ${NAME} and $NAME
#             mixed, 50 names, values of 1 to 66 characters
#                                        (target: at most 0.2 of envsubst's time and 8x cat's)
#   plain     the template with every dollar sign made a hash sign: no reference at all, so
#             fillwick does what it cannot avoid (read, look for dollar signs, write); beside
#             cat, the cost of reading through a filter rather than of substituting
#
# Each is one hyperfine run of the commands, so that the ratios come from the same conditions.
# Then the peak resident memory of each command on each input, and a check that fillwick's
# memory for short lines does not grow with the input (200 MB against 1 GB).
#
# Usage: bench/fillwick/run.sh [path/to/fillwick [path/to/an/earlier/fillwick]]
# (default: build/bin/fillwick). An earlier build joins each hyperfine run as "earlier", with
# its ratio to the first. RUNS sets hyperfine's runs per command (default 10). Installs
# hyperfine, envsubst (gettext-base) and GNU time through scripts/setup.sh when they are
# missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/setup.sh"
install_missing_packages hyperfine gettext-base time python3
fillwick=$(realpath "${1:-${FILLWICK:-$root/build/bin/fillwick}}")
runs=${RUNS:-10}
[[ -x $fillwick ]] || { echo "fillwick binary not found: $fillwick" >&2; exit 1; }
earlier=${2:+$(realpath "$2")}
[[ -z $earlier || -x $earlier ]] || { echo "fillwick binary not found: $earlier" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/fillwick-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 "$here/make_inputs.py" vars
python3 "$here/make_inputs.py" lines $((200 << 20)) template-200M.txt
python3 "$here/make_inputs.py" lines $((1 << 30)) template-1G.txt
python3 "$here/make_inputs.py" dense $((100 << 20)) dense-100M.txt
tr '$' '#' < template-200M.txt > plain-200M.txt
python3 - template-200M.txt dense-100M.txt <<'PY'
import sys
for path in sys.argv[1:]:
    text = open(path, "rb").read()
    lines = text.count(b"\n")
    with_refs = sum(b"$" in line for line in text.splitlines())
    print(f"{path}: {len(text) / 1e6:.0f} MB, {lines} lines, {with_refs} with references, "
          f"a reference every {len(text) / text.count(b'$'):.1f} bytes")
PY

# The values as exports for envsubst, and as the defaults file for fillwick.
set -a; source ./vars.sh; set +a
export DEFAULT_ENV_FILE=$work/vars.env

# The same output as envsubst on these inputs (their values hold nothing that trimming removes),
# with values from the environment and from the defaults file alone.
for input in template-200M.txt dense-100M.txt; do
    a=$("$fillwick" < "$input" | md5sum) b=$(envsubst < "$input" | md5sum)
    c=$(env -i DEFAULT_ENV_FILE="$work/vars.env" "$fillwick" < "$input" | md5sum)
    [[ $a == "$b" && $a == "$c" ]] || { echo "fillwick and envsubst differ on $input" >&2; exit 1; }
    if [[ -n $earlier ]]; then
        [[ $a == "$("$earlier" < "$input" | md5sum)" ]] ||
            { echo "fillwick and the earlier build differ on $input" >&2; exit 1; }
    fi
done

compare() {  # compare <label> <input> <target text> [envsubst]
    local label=$1 input=$2 target=$3
    local commands=(-n fillwick "'$fillwick' < $input")
    [[ -n $earlier ]] && commands+=(-n earlier "'$earlier' < $input")
    [[ ${4:-} == envsubst ]] && commands+=(-n envsubst "envsubst < $input")
    hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$label.json" \
        "${commands[@]}" -n cat "cat < $input" >/dev/null
    python3 - "$label.json" "$(stat -c %s "$input")" "$label" "$target" <<'PY'
import json, statistics, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
mb = int(sys.argv[2]) / 1e6
print(f"\n{sys.argv[3]} ({mb:.0f} MB), median of {len(results['cat']['times'])} runs:")
median = {name: statistics.median(r["times"]) for name, r in results.items()}
# CPU time (user + system, means) as well: on a shared machine it suffers less from waiting.
cpu = {name: r["user"] + r["system"] for name, r in results.items()}
for name, seconds in median.items():
    print(f"  {name:10s} {seconds * 1000:9.1f} ms {mb / seconds:9.0f} MB/s"
          f"   CPU {cpu[name] * 1000:7.1f} ms")
f = median["fillwick"]
for other in ("earlier", "envsubst"):
    if other in median:
        print(f"  fillwick / {other + ':':9s} {f / median[other]:.3f} of its time "
              f"({cpu['fillwick'] / cpu[other]:.3f} of its CPU time)")
print(f"  fillwick / cat:      {f / median['cat']:.2f}x its time "
      f"({cpu['fillwick'] / cpu['cat']:.2f}x its CPU time)")
print(f"  target: {sys.argv[4]}")
PY
}

compare template template-200M.txt "at most 2x cat's time" envsubst
compare dense dense-100M.txt "at most 0.2 of envsubst's time and 8x cat's" envsubst
compare plain plain-200M.txt "none: what reading through a filter costs"

peak_rss_kb() {  # peak_rss_kb <input> <command...>: stdout discarded
    local input=$1
    shift
    /usr/bin/time -f %M "$@" < "$input" 2>&1 >/dev/null | tail -n 1
}

echo
echo "Peak resident memory (KiB):"
printf '  %-10s %12s %12s %16s\n' "" "template 200M" "template 1G" "dense 100M line"
for tool in fillwick envsubst cat; do
    cmd=$tool
    [[ $tool == fillwick ]] && cmd=$fillwick
    row=()
    for input in template-200M.txt template-1G.txt dense-100M.txt; do
        row+=("$(peak_rss_kb "$input" "$cmd")")
    done
    printf '  %-10s %12s %12s %16s\n' "$tool" "${row[@]}"
    if [[ $tool == fillwick ]]; then fillwick_rss=("${row[@]}"); fi
done
# Short lines: 1 GB may use at most 1 MiB more than 200 MB.
if (( fillwick_rss[1] <= fillwick_rss[0] + 1024 )); then
    echo "  fillwick memory is independent of input size: PASS"
else
    echo "  fillwick memory grows with input size: FAIL"
    exit 1
fi
