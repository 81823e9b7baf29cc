#!/usr/bin/env bash
# Side-by-side figures for the embedded folder index, as ratios against plocate and fd.
#
#   bench/compare.sh [COUNT] [WORKDIR]
#
# COUNT folders are generated once (default 300000; pass 1000000 for the large variant, by hand:
# it takes a few minutes and some disk). WORKDIR defaults to $TMPDIR/kestrin-bench-COUNT and
# holds the tree, the plocate database and Kestrin's cache. KESTRIN and BENCH name the kestrin
# and bench_folderindex executables (default: the dev build). Needs hyperfine, plocate, fdfind.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
count=${1:-300000}
work=${2:-${TMPDIR:-/tmp}/kestrin-bench-$count}
kestrin=${KESTRIN:-$here/../build/dev/kestrin}
bench=${BENCH:-$here/../build/dev/bench/bench_folderindex}
word=${WORD:-kestrin}
runs=${RUNS:-10}
tree=$work/home
mkdir -p "$work"
[ -d "$tree" ] || python3 "$here/make_tree.py" "$tree" "$count"

# Kestrin searches the home folder: point HOME (and its cache and settings) at the tree.
kenv=(env HOME="$tree" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config")
cache=$work/cache/kestrin/folder-index.bin
updatedb -U "$tree" -o "$work/plocate.db" -l 0

json=$work/hyperfine
mkdir -p "$json"
hf() { local name=$1; shift; hyperfine -N --style none "$@" --export-json "$json/$name.json" >/dev/null 2>&1; }

# Cold: the first run builds and persists the index; fd lists every folder.
hf cold -r 5 --prepare "rm -rf $work/cache" "${kenv[*]} $kestrin --search $word" \
    "fdfind -t d . $tree"
# Warm: the persisted index answers; plocate reads its database; fd walks the tree again.
"${kenv[@]}" "$kestrin" --search "$word" >/dev/null 2>&1
hf warm -w 3 -r "$runs" "${kenv[*]} $kestrin --search $word" \
    "plocate -d $work/plocate.db -i $word" "fdfind -t d -i $word $tree"
# The query inside a running Kestrin: the engine with its index in memory.
KESTRIN_BENCH_TREE=$tree "$bench" --benchmark_filter="coldBuild|warmQuery/$word\$|changeLatency" \
    --benchmark_format=json >"$json/engine.json" 2>/dev/null

# Peak resident size: the cold run, and the same process with nothing to index.
empty=$work/empty-home
mkdir -p "$empty"
rss() { python3 -c 'import resource,subprocess,sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"; }
rm -rf "$work/cache"
rss_cold=$(rss "${kenv[@]}" "$kestrin" --search "$word")
rss_base=$(rss env HOME="$empty" XDG_CACHE_HOME="$work/cache-empty" XDG_CONFIG_HOME="$work/config" \
    "$kestrin" --search "$word")

python3 - "$json" "$count" "$(stat -c %s "$cache")" "$rss_cold" "$rss_base" "$word" <<'PY'
import json, sys
d, count, cache, rss_cold, rss_base, word = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
def times(name):
    return [r["median"] for r in json.load(open(f"{d}/{name}.json"))["results"]]
cold_k, cold_fd = times("cold")
warm_k, warm_pl, warm_fd = times("warm")
eng = {b["name"]: b for b in json.load(open(f"{d}/engine.json"))["benchmarks"]}
build = next(v for k, v in eng.items() if k.startswith("coldBuild"))
query = next(v for k, v in eng.items() if k.startswith("warmQuery"))
change = next(v for k, v in eng.items() if k.startswith("changeLatency/watched"))
rescan = next(v for k, v in eng.items() if k.startswith("changeLatency/rescanOnly"))
q = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[query["time_unit"]] * query["real_time"]
folders = build["folders"]
names = build["names_B_per_folder"]
beyond = ((rss_cold - rss_base) * 1024 - names * folders) / folders
ms = lambda s: f"{s * 1000:.1f} ms"
print(f"Tree: {count} folders generated, {int(folders)} indexed (hidden, package and node_modules subtrees skipped)\n")
print("| measure | Kestrin | peer | ratio (peer / Kestrin) | target |")
print("|---|---|---|---|---|")
print(f"| warm query, in the running app (engine) | {ms(q)} | plocate -i {ms(warm_pl)} | {warm_pl / q:.0f}x | >= 1x |")
print(f"| warm query, in the running app (engine) | {ms(q)} | fd -t d -i {ms(warm_fd)} | {warm_fd / q:.0f}x | >= 50x |")
print(f"| warm query, whole `kestrin --search` process | {ms(warm_k)} | plocate -i {ms(warm_pl)} | {warm_pl / warm_k:.2f}x | |")
print(f"| warm query, whole `kestrin --search` process | {ms(warm_k)} | fd -t d -i {ms(warm_fd)} | {warm_fd / warm_k:.1f}x | |")
print(f"| cold build, whole first `kestrin --search` | {ms(cold_k)} | fd -t d . {ms(cold_fd)} | {cold_fd / cold_k:.2f}x (Kestrin {cold_k / cold_fd:.2f}x fd) | Kestrin <= 1.5x fd |")
print(f"| peak RSS, cold run (empty-home run: {rss_base / 1024:.1f} MB) | {rss_cold / 1024:.1f} MB | | | |")
print(f"| memory per folder beyond the names | {beyond:.0f} B (arrays alone: {build['overhead_B_per_folder']:.0f} B; names + folded names: {names:.0f} B) | | | <= 100 B |")
print(f"| cache file | {cache / 1e6:.1f} MB ({cache / folders:.0f} B per folder) | | | |")
print(f"| `kestrin --search {word}` median, persisted index | {ms(warm_k)} | | | < 150 ms |")
print(f"| new top-level folder found by a query (worst of 5) | {change['created_max_ms']:.0f} ms | | | < 2 s |")
print(f"| removed folder gone from the index (worst of 5) | {change['forgotten_max_ms']:.0f} ms | | | < 2 s |")
print(f"| new folder found with no watch at all, by re-listing alone (worst of 2) | {rescan['created_max_ms'] / 1000:.1f} s | | | |")
print(f"| watch budget (half the user's inotify limit) used up | {'yes: the rest is re-listed every 30 s or more' if change['watch_limit_reached'] else 'no'} | | | |")
PY
