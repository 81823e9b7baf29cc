#!/usr/bin/env python3
"""Kestrin's folder search side by side with plocate and fd, whole process against whole process.

    bench/compare.py [--count N] [--work DIR] [--rounds R] [--fd-rounds F] [--words W,W,W]

Every round runs every command once, in a fresh order, so that the machine's changing load falls
on all of them alike; each round gives its own ratio (Kestrin's time / the peer's time), and the
tables show medians over the rounds. The three words: a rare one, a common three-letter one and
one with a non-ASCII letter. Peers: `plocate -i -b -l 2000` (names only, as many answers as
Kestrin gathers: the fair peer), plain `plocate -i` (whole paths, no limit) and `fd -t d -i`.

Separately, and labelled as such, the in-app query: bench_folder_search runs FolderSearch in a
process of its own with the index in memory (scope, exclusions, index, ranking, grouping, 200
results delivered), and ranks and groups the 2,000 folders the common word accepts.

Also: the cold build against `fd -t d . ROOT`, the start-up floor (`--help`) against
`plocate --help`, the index's memory beyond the names, and a freshness check (a folder made and
removed while no Kestrin runs is found, then forgotten, by the next `kestrin --search`).

--in-app-only runs the in-app query (and BENCH_SEARCH_BEFORE's) alone.

KESTRIN, BENCH_SEARCH, KESTRIN_BEFORE (optional, an older kestrin for the --help row) and
BENCH_SEARCH_BEFORE (optional, an older bench_folder_search, run in turns with this one) name
the executables; the default is the dev build. Trees are generated once under WORK (default
$TMPDIR/kestrin-bench-N) by make_tree.py.
"""
import argparse
import json
import os
import random
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def spawn_time(argv, env=None):
    """Wall time of one whole process, output discarded, in milliseconds."""
    started = time.perf_counter_ns()
    subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   close_fds=False, check=False)
    return (time.perf_counter_ns() - started) / 1e6


def med(values):
    return statistics.median(values) if values else float("nan")


def load():
    return os.getloadavg()[0]


def interleaved(commands, rounds, seed, only=None):
    """commands: name -> (argv, env). Returns name -> list of times; every round holds every
    command (or those `only(round)` lets through), in a shuffled order."""
    rng = random.Random(seed)
    times = {name: [] for name in commands}
    for r in range(rounds):
        names = [n for n in commands if only is None or only(n, r)]
        rng.shuffle(names)
        for n in names:
            argv, env = commands[n]
            times[n].append((r, spawn_time(argv, env)))
    return times


def ratios(times, a, b):
    """Per-round ratio a / b over the rounds both ran in."""
    tb = dict(times[b])
    return [t / tb[r] for r, t in times[a] if r in tb]


def rss_of(argv, env):
    """Peak resident size of one run, in kB, measured in a child of its own."""
    code = ("import resource,subprocess,sys;"
            "subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", code] + argv, env=env, capture_output=True,
                         text=True, check=True)
    return int(out.stdout.strip())


def cache_text_bytes(cache):
    """Names and folded names in the cache file, read from its header (both formats)."""
    with open(cache, "rb") as f:
        head = f.read(64)
    magic, version = head[:8], struct.unpack_from("<I", head, 8)[0]
    count, names, folded = struct.unpack_from("<QQQ", head, 16)
    return magic, version, count, names + folded


def in_app(a, words, env, bench_search, bench_before, report, out, table):
    # The in-app query, in a process of its own (not a whole process).
    r = subprocess.run([bench_search, str(a.rounds * 2)] + words, env=env, capture_output=True,
                       text=True, check=True)
    app = json.loads(r.stdout.strip().splitlines()[-1])
    report["in_app"] = app
    rows = [[w, "%.2f ms" % v["median_ms"], "%.2f–%.2f ms" % (v["min_ms"], v["max_ms"]),
             str(v["results"])] for w, v in app["words"].items()]
    table("In-app query: FolderSearch from the call to the grouped results, index in memory "
          "(bench_folder_search; %d folders indexed; change tracking %s; load average %.1f)" %
          (app.get("folders", 0), "on" if app["tracking"] else "not yet on", load()),
          ["word", "median", "range", "results delivered"], rows)
    rg = app["rank_group"]
    out.append("\n- rank + group of the %d folders that \"%s\" accepts: %.2f ms (no usage), "
               "%.2f ms (500-entry usage table)" % (rg["candidates"], words[1] if len(words) > 1
                                                    else words[0], rg["no_usage_ms"],
                                                    rg["usage500_ms"]))
    if "delivered_no_usage_ms" in rg:
        out.append("- the same as the search does it (the 200 rows delivered put in order): "
                   "%.2f ms (no usage), %.2f ms (500-entry usage table)"
                   % (rg["delivered_no_usage_ms"], rg["delivered_usage500_ms"]))

    # The same in-app query by an earlier build: runs alternate between the two builds.
    if bench_before:
        runs = {"before": [], "after": []}
        for rnd in range(6):
            for name in (("before", "after") if rnd % 2 == 0 else ("after", "before")):
                exe = bench_before if name == "before" else bench_search
                r = subprocess.run([exe, str(a.rounds)] + words, env=env, capture_output=True,
                                   text=True, check=True)
                runs[name].append(json.loads(r.stdout.strip().splitlines()[-1]))

        def of(name, pick):
            return med([pick(x) for x in runs[name]])

        rows = []
        for w in words:
            b = of("before", lambda x: x["words"][w]["median_ms"])
            n = of("after", lambda x: x["words"][w]["median_ms"])
            rows.append([w, "%.2f ms" % b, "%.2f ms" % n, "%.2fx" % (n / b)])
        for key, label in (("no_usage_ms", "rank + group of 2,000, no usage"),
                           ("usage500_ms", "rank + group of 2,000, 500-entry usage table"),
                           ("delivered_no_usage_ms",
                            "rank + group of 2,000 as the search does it, no usage"),
                           ("delivered_usage500_ms",
                            "rank + group of 2,000 as the search does it, 500-entry usage table")):
            if not all(key in x["rank_group"] for x in runs["after"]):
                continue
            n = of("after", lambda x: x["rank_group"][key])
            if not all(key in x["rank_group"] for x in runs["before"]):
                rows.append([label, "—", "%.2f ms" % n, "—"])
                continue
            b = of("before", lambda x: x["rank_group"][key])
            rows.append([label, "%.2f ms" % b, "%.2f ms" % n, "%.2fx" % (n / b)])
        table("In-app query, this build against BENCH_SEARCH_BEFORE (6 alternating runs of %d "
              "rounds, medians; load average %.1f)" % (a.rounds, load()),
              ["word", "before", "this build", "this / before"], rows)



def main():
    p = argparse.ArgumentParser()
    p.add_argument("--count", type=int, default=300000)
    p.add_argument("--work")
    p.add_argument("--rounds", type=int, default=15)
    p.add_argument("--fd-rounds", type=int, default=None)
    p.add_argument("--cold-rounds", type=int, default=5)
    p.add_argument("--words", default="kestrin-tools,new,café")
    p.add_argument("--in-app-only", action="store_true",
                   help="only the in-app query (and BENCH_SEARCH_BEFORE's, in turns)")
    a = p.parse_args()

    tmp = os.environ.get("TMPDIR", "/tmp")
    work = a.work or os.path.join(tmp, "kestrin-bench-%d" % a.count)
    build = os.path.join(HERE, "..", "build", "dev")
    kestrin = os.environ.get("KESTRIN", os.path.join(build, "kestrin"))
    bench_search = os.environ.get("BENCH_SEARCH", os.path.join(build, "bench", "bench_folder_search"))
    before = os.environ.get("KESTRIN_BEFORE")
    bench_before = os.environ.get("BENCH_SEARCH_BEFORE")
    words = a.words.split(",")
    fd_rounds = a.fd_rounds if a.fd_rounds is not None else (a.rounds if a.count <= 300000 else 3)
    fd = shutil.which("fdfind") or shutil.which("fd")
    tree = os.path.join(work, "home")
    os.makedirs(work, exist_ok=True)
    if not os.path.isdir(tree):
        subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), tree, str(a.count)],
                       check=True)
    db = os.path.join(work, "plocate.db")
    if not a.in_app_only:
        subprocess.run(["updatedb", "-U", tree, "-o", db, "-l", "0"], check=True)

    env = dict(os.environ, HOME=tree, XDG_CACHE_HOME=os.path.join(work, "cache"),
               XDG_CONFIG_HOME=os.path.join(work, "config"))
    cache = os.path.join(work, "cache", "kestrin", "folder-index.bin")
    report = {"count": a.count, "words": words}
    out = []

    def table(title, header, rows):
        out.append("\n" + title + "\n")
        out.append("| " + " | ".join(header) + " |")
        out.append("|" + "---|" * len(header))
        for r in rows:
            out.append("| " + " | ".join(r) + " |")

    if a.in_app_only:
        in_app(a, words, env, bench_search, bench_before, report, out, table)
        print("\n".join(out))
        return 0

    # Warm: the persisted index answers (the catch-up of every folder's time included).
    subprocess.run([kestrin, "--search", words[0]], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    commands = {}
    for w in words:
        commands[("kestrin", w)] = ([kestrin, "--search", w], env)
        commands[("plocate-b", w)] = (["plocate", "-d", db, "-i", "-b", "-l", "2000", w], None)
        commands[("plocate", w)] = (["plocate", "-d", db, "-i", w], None)
        if fd:
            commands[("fd", w)] = ([fd, "-t", "d", "-i", w, tree], None)
    for argv, e in commands.values():  # one warm-up each
        spawn_time(argv, e)
    load_before = load()
    t = interleaved(commands, a.rounds, 1,
                    only=lambda n, r: n[0] != "fd" or r < fd_rounds)
    load_after = load()
    counts = {}
    for w in words:
        lines = {}
        for key, argv in (("kestrin", [kestrin, "--search", w]),
                          ("plocate-b", ["plocate", "-d", db, "-i", "-b", "-l", "2000", w]),
                          ("plocate", ["plocate", "-d", db, "-i", w])):
            r = subprocess.run(argv, env=env if key == "kestrin" else None, capture_output=True,
                               text=True)
            lines[key] = r.stdout.count("\n")
            if key == "kestrin":
                last = r.stdout.strip().splitlines()[-1] if r.stdout.strip() else ""
                lines[key] = last
        counts[w] = lines
    rows = []
    for w in words:
        k = [x for _, x in t[("kestrin", w)]]
        for peer, label in (("plocate-b", "plocate -i -b -l 2000"), ("plocate", "plocate -i"),
                            ("fd", "fd -t d -i")):
            if (peer, w) not in t:
                continue
            pt = [x for _, x in t[(peer, w)]]
            rr = ratios(t, ("kestrin", w), (peer, w))
            rows.append([w, "%.1f ms" % med(k), label, "%.1f ms" % med(pt),
                         "%.2fx (%.2f–%.2f)" % (med(rr), min(rr), max(rr)), str(len(rr))])
            report.setdefault("whole", {}).setdefault(w, {})[peer] = {
                "kestrin_ms": med(k), "peer_ms": med(pt), "ratio": med(rr)}
    table("Whole process, warm (%d folders; load average %.1f before, %.1f after)" %
          (a.count, load_before, load_after),
          ["word", "kestrin --search", "peer", "peer's time", "Kestrin / peer, per round: median (range)",
           "rounds"], rows)
    out.append("")
    for w in words:
        c = counts[w]
        out.append("- %s: kestrin prints %s; plocate -i -b -l 2000 prints %d lines, plain plocate -i %d"
                   % (w, c["kestrin"], c["plocate-b"], c["plocate"]))

    in_app(a, words, env, bench_search, bench_before, report, out, table)

    # Cold build: no cache; against fd listing every folder. Interleaved too.
    cold = {"kestrin": [], "fd": []}
    rng = random.Random(2)
    load_cold = load()
    for rnd in range(a.cold_rounds):
        order = ["kestrin", "fd"] if fd else ["kestrin"]
        rng.shuffle(order)
        for n in order:
            if n == "kestrin":
                shutil.rmtree(os.path.join(work, "cache"), ignore_errors=True)
                cold[n].append((rnd, spawn_time([kestrin, "--search", words[0]], env)))
            else:
                cold[n].append((rnd, spawn_time([fd, "-t", "d", ".", tree])))
    rr = ratios(cold, "kestrin", "fd") if fd else []
    table("Cold build (load average %.1f)" % load_cold,
          ["measure", "Kestrin", "fd -t d . ROOT", "Kestrin / fd, per round", "target"],
          [["first `kestrin --search` with no cache", "%.0f ms" % med([x for _, x in cold["kestrin"]]),
            "%.0f ms" % med([x for _, x in cold["fd"]]) if fd else "-",
            "%.2fx (%.2f–%.2f)" % (med(rr), min(rr), max(rr)) if rr else "-", "<= 0.4x"]])
    report["cold"] = {"ratio": med(rr)}

    # Memory: the cold run's peak against the same command over an empty home.
    shutil.rmtree(os.path.join(work, "cache"), ignore_errors=True)
    rss_cold = rss_of([kestrin, "--search", words[0]], env)
    rss_warm = rss_of([kestrin, "--search", words[0]], env)
    empty = os.path.join(work, "empty-home")
    os.makedirs(empty, exist_ok=True)
    eenv = dict(env, HOME=empty, XDG_CACHE_HOME=os.path.join(work, "cache-empty"))
    shutil.rmtree(os.path.join(work, "cache-empty"), ignore_errors=True)
    rss_base = rss_of([kestrin, "--search", words[0]], eenv)
    magic, version, count, text = cache_text_bytes(cache)
    beyond_cold = ((rss_cold - rss_base) * 1024 - text) / count
    beyond_warm = ((rss_warm - rss_base) * 1024 - text) / count
    table("Memory", ["measure", "value", "target"], [
        ["peak RSS: cold run / warm run / empty home", "%.1f / %.1f / %.1f MB" %
         (rss_cold / 1024, rss_warm / 1024, rss_base / 1024), ""],
        ["names + folded names", "%.1f B per folder (%d folders)" % (text / count, count), ""],
        ["beyond the names, cold run (building)", "%.0f B per folder" % beyond_cold, "<= 32 B"],
        ["beyond the names, warm run (from the cache)", "%.0f B per folder" % beyond_warm, "<= 32 B"],
        ["cache file", "%.1f MB (format %d)" % (os.path.getsize(cache) / 1e6, version), ""]])

    # Start-up floor.
    floor = {"kestrin": ([kestrin, "--help"], None), "plocate": (["plocate", "--help"], None)}
    if before:
        floor["before"] = ([before, "--help"], None)
    ft = interleaved(floor, 30, 3)
    rows = [["kestrin --help (this build)", "%.1f ms" % med([x for _, x in ft["kestrin"]])]]
    if before:
        rows.append(["kestrin --help (the build before: KESTRIN_BEFORE)",
                     "%.1f ms" % med([x for _, x in ft["before"]])])
    rows.append(["plocate --help", "%.1f ms" % med([x for _, x in ft["plocate"]])])
    rows.append(["a process that does nothing (/bin/true), the floor of this timing",
                 "%.1f ms" % med([spawn_time(["/bin/true"]) for _ in range(30)])])
    table("Start-up floor (30 interleaved rounds; load average %.1f)" % load(),
          ["command", "median"], rows)

    # Freshness: made and removed while no Kestrin runs.
    probe_parent = os.path.join(tree, sorted(n for n in os.listdir(tree) if n[0].isalnum())[0])
    probe = os.path.join(probe_parent, "zzfreshprobe%d" % os.getpid())
    os.mkdir(probe)
    found = probe in subprocess.run([kestrin, "--search", os.path.basename(probe)], env=env,
                                    capture_output=True, text=True).stdout
    os.rmdir(probe)
    gone = probe not in subprocess.run([kestrin, "--search", os.path.basename(probe)], env=env,
                                       capture_output=True, text=True).stdout
    out.append("\nFreshness: a folder made while no Kestrin runs is %s by the next search; once "
               "removed it is %s." % ("found" if found else "NOT found",
                                      "gone" if gone else "STILL listed"))
    print("\n".join(out))
    with open(os.path.join(work, "report.json"), "w") as f:
        json.dump(report, f, indent=1)
    return 0 if found and gone else 1


if __name__ == "__main__":
    sys.exit(main())
