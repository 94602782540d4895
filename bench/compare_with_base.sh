#!/usr/bin/env bash
# Compares the benchmarks of two release build folders that exist already
# (this script builds nothing): runs B then A, in turn, PAIRS times, and prints
# for each benchmark the median time of each and the median of the pair ratios
# B/A (above 1: A is faster), with the smallest and largest ratio. Pairing keeps
# a ratio meaningful while the machine's speed drifts.
#
#   bench/compare_with_base.sh [-n PAIRS] [-c CPU|all] [-t cpu|real] [-m MIN_TIME] \
#       -f FILTER BUILD_A BUILD_B
#
#   -n PAIRS     pairs of runs (default 5)
#   -c CPU       the one processor both runs are pinned to with taskset
#                (default 3); "all" runs them unpinned, for the benchmarks that
#                compute on every core
#   -t cpu|real  the time compared: CPU time of the benchmark's thread (default)
#                or wall time (take real for the benchmarks on every core)
#   -m MIN_TIME  --benchmark_min_time in seconds (default: the benchmark's own)
#   -f FILTER    --benchmark_filter, a regular expression over the names
#   BUILD_A/B    build folders holding bench/kelvatun_bench (B: the baseline)
#
# Examples (the build folders of today's code and of the old code beside it):
#   bench/compare_with_base.sh -n 7 -f 'BM_FracStep_(DryMorb|ArcBasalt)' build/release ../base/build/release
#   bench/compare_with_base.sh -n 3 -c all -t real -f 'BM_WholeFile_1000Basalts/0/' build/release ../base/build/release
# Extra arguments after -- go to both benchmark programs.

set -euo pipefail

pairs=5
cpu=3
timekind=cpu
mintime=
filter=
while getopts "n:c:t:m:f:h" opt; do
    case $opt in
        n) pairs=$OPTARG ;;
        c) cpu=$OPTARG ;;
        t) timekind=$OPTARG ;;
        m) mintime=$OPTARG ;;
        f) filter=$OPTARG ;;
        *) sed -n '2,25p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [[ $# -lt 2 || -z $filter ]]; then
    sed -n '2,25p' "$0"
    exit 2
fi
a=$1/bench/kelvatun_bench
b=$2/bench/kelvatun_bench
shift 2
[[ ${1:-} == -- ]] && shift
for exe in "$a" "$b"; do
    [[ -x $exe ]] || { echo "no benchmark program at $exe" >&2; exit 2; }
done
[[ $timekind == cpu || $timekind == real ]] || { echo "-t takes cpu or real" >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

run() {  # run PROGRAM OUTPUT-FILE
    local args=(--benchmark_filter="$filter" --benchmark_out="$2" --benchmark_out_format=json)
    [[ -n $mintime ]] && args+=(--benchmark_min_time="$mintime")
    if [[ $cpu == all ]]; then
        "$1" "${args[@]}" "${@:3}" >/dev/null 2>&1
    else
        taskset -c "$cpu" "$1" "${args[@]}" "${@:3}" >/dev/null 2>&1
    fi
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 1; i <= pairs; ++i)); do
    run "$b" "$out/b$i.json" "$@"
    run "$a" "$out/a$i.json" "$@"
    echo "pair $i of $pairs done, load $(cut -d' ' -f1 /proc/loadavg)" >&2
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$out" "$pairs" "$timekind" <<'EOF'
import json, statistics, sys
folder, pairs, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
key = "cpu_time" if kind == "cpu" else "real_time"

def times(path):
    with open(path) as f:
        data = json.load(f)
    return {b["name"]: (b[key], b["time_unit"]) for b in data["benchmarks"]
            if b.get("run_type", "iteration") == "iteration" and "error_occurred" not in b}

runs = [(times(f"{folder}/a{i}.json"), times(f"{folder}/b{i}.json")) for i in range(1, pairs + 1)]
names = [n for n in runs[0][0] if all(n in ra and n in rb for ra, rb in runs)]
print(f"{'benchmark':58} {'A median':>12} {'B median':>12} {'B/A median':>10} {'min':>6} {'max':>6}")
for n in names:
    ta = [ra[n][0] for ra, rb in runs]
    tb = [rb[n][0] for ra, rb in runs]
    ratios = [y / x for x, y in zip(ta, tb) if x > 0]
    unit = runs[0][0][n][1]
    print(f"{n[:58]:58} {statistics.median(ta):10.4g}{unit:>2} {statistics.median(tb):10.4g}{unit:>2} "
          f"{statistics.median(ratios):10.3f} {min(ratios):6.3f} {max(ratios):6.3f}")
missing = sorted(set().union(*[set(ra) | set(rb) for ra, rb in runs]) - set(names))
if missing:
    print("not in every run of both:", ", ".join(missing))
EOF
