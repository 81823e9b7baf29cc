#!/usr/bin/env python3
"""Kestrin's folder search side by side with plocate and fd, whole process against whole process.

    bench/compare.py [--count N] [--work DIR] [--state DIR] [--rounds R] [--fd-rounds F]
                     [--words W,W,W] [--no-instance]

Every round runs every command once, in a fresh order, so that the machine's changing load falls
on all of them alike; each round gives its own ratio (Kestrin's time / the peer's time), and the
tables show medians over the rounds. The three words: a rare one, a common three-letter one and
one with a non-ASCII letter. Peers: `plocate -i -b -l 2000` (names only, as many answers as
Kestrin gathers: the fair peer), plain `plocate -i` (whole paths, no limit) and `fd -t d -i`.

Separately, and labelled as such, the in-app query: bench_folder_search runs FolderSearch in a
process of its own with the index in memory (scope, exclusions, index, ranking, grouping, 200
results delivered), and ranks and groups the 2,000 folders the common word accepts.

With Kestrin running (on by default; --no-instance leaves it out): an instance is started on the
same home, settings and cache, on a private Xvfb display and session bus, with a private
XDG_RUNTIME_DIR; the same `kestrin --search` then goes through it. Its rows stand beside the
standalone ones in the same shuffled rounds (the standalone command runs without
XDG_RUNTIME_DIR, so it never reaches the instance), each answer is checked byte for byte against
the standalone one and counted in the instance's activity log, and the time until the instance
finds a new folder (and forgets it) is measured.

Also: the cold build against `fd -t d . ROOT`, the start-up floor (`--help`) against
`plocate --help`, the index's memory beyond the names, and a freshness check (a folder made and
removed while no Kestrin runs is found, then forgotten, by the next `kestrin --search`).

--in-app-only runs the in-app query (and BENCH_SEARCH_BEFORE's) alone; --cold-only the cold build
and its memory alone (and KESTRIN_BEFORE's, in the same rounds).

KESTRIN, BENCH_SEARCH, KESTRIN_BEFORE (optional, an older kestrin for the --help row and the
cold build's rounds) and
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
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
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


class Instance:
    """A Kestrin instance on a private X display and session bus, serving `kestrin --search`
    through a private XDG_RUNTIME_DIR; everything it starts is ended by its session id."""

    def __init__(self, kestrin, env):
        self.dir = tempfile.mkdtemp(prefix="kestrin-bench-instance-")
        self.runtime = os.path.join(self.dir, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.log = os.path.join(self.dir, "state", "kestrin", "Kestrin.log")
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24",
                                      "-nolisten", "tcp"], pass_fds=(w,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        os.close(w)
        display = os.read(r, 64).decode().strip()
        os.close(r)
        self.env = dict(env, XDG_RUNTIME_DIR=self.runtime)
        run_env = dict(self.env, DISPLAY=":" + display,
                       XDG_STATE_HOME=os.path.join(self.dir, "state"))
        run_env.pop("WAYLAND_DISPLAY", None)
        self.output = open(os.path.join(self.dir, "output"), "w+b")
        self.proc = subprocess.Popen(["dbus-run-session", "--", kestrin], env=run_env,
                                     stdout=self.output, stderr=self.output,
                                     start_new_session=True)
        self.kestrin = kestrin

    def why_not(self):
        """What went wrong, for the report."""
        code = self.proc.poll()
        self.output.seek(0)
        tail = self.output.read().decode(errors="replace").strip().splitlines()[-3:]
        return ("the instance ended with exit code %d" % code if code is not None else
                "the instance never answered") + (": " + " / ".join(tail) if tail else "")

    def answered(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return sum("answered a command-line search" in line for line in f)
        except FileNotFoundError:
            return 0

    def wait_ready(self, word, timeout=120):
        """Until a search goes through the instance (its index loaded and caught up)."""
        end = time.time() + timeout
        while time.time() < end:
            before = self.answered()
            subprocess.run([self.kestrin, "--search", word], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.3)  # the log is written on a queue of its own
            if self.answered() > before:
                return True
            if self.proc.poll() is not None:
                return False
        return False

    def stop(self):
        sessions = {self.proc.pid, self.xvfb.pid}
        for pid in list(sessions):
            try:
                os.killpg(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for p in (self.proc, self.xvfb):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
        # What the session bus started for it (the accessibility bus, portals) by session id.
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                if os.getsid(int(name)) in sessions:
                    os.kill(int(name), signal.SIGTERM)
            except (ProcessLookupError, PermissionError):
                pass
        doc = os.path.join(self.runtime, "doc")
        if os.path.ismount(doc):
            subprocess.run(["fusermount3", "-u", "-z", doc], stderr=subprocess.DEVNULL)
        self.output.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def find_latency(kestrin, env, word, path, present, timeout=90.0):
    """Seconds until `kestrin --search word` lists `path` (present) or no longer does."""
    started = time.time()
    while time.time() - started < timeout:
        out = subprocess.run([kestrin, "--search", word], env=env, capture_output=True,
                             text=True).stdout
        if (path in out) == present:
            return time.time() - started
        time.sleep(0.05)
    return None


def instance_freshness(kestrin, instance, tree):
    """How long the running instance takes to list a new folder and to forget it again, in a
    top-level folder and in the deepest one (the index watches only some folders)."""
    top = os.path.join(tree, sorted(n for n in os.listdir(tree) if n[0].isalnum())[0])
    deepest, depth = tree, 0
    for root, dirs, _ in os.walk(tree):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d != "node_modules"
                   and "." not in d]
        d = root.count(os.sep)
        if d > depth:
            deepest, depth = root, d
    parts = []
    for label, parent in (("top-level folder", top), ("deepest folder", deepest)):
        name = "zzinstanceprobe%d" % os.getpid()
        probe = os.path.join(parent, name)
        os.mkdir(probe)
        found = find_latency(kestrin, instance.env, name, probe, True)
        os.rmdir(probe)
        gone = find_latency(kestrin, instance.env, name, probe, False)
        show = lambda x: "%.2f s" % x if x is not None else "not within 90 s"
        parts.append("in a %s, listed after %s, forgotten after %s" %
                     (label, show(found), show(gone)))
    return "; ".join(parts)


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



def cold_and_memory(a, kestrin, before, env, state, work, words, fd, tree, cache, report, table):
    """The cold build (no cache) against fd listing every folder, interleaved, with the build
    before (KESTRIN_BEFORE) in the same rounds when given; then the peak memory of each."""
    cold = {"kestrin": [], "fd": []}
    if before:
        cold["before"] = []
    rng = random.Random(2)
    load_cold = load()
    for rnd in range(a.cold_rounds):
        order = [n for n in cold if n != "fd" or fd]
        rng.shuffle(order)
        for n in order:
            if n == "fd":
                cold[n].append((rnd, spawn_time([fd, "-t", "d", ".", tree])))
            else:
                shutil.rmtree(os.path.join(state, "cache"), ignore_errors=True)
                exe = kestrin if n == "kestrin" else before
                cold[n].append((rnd, spawn_time([exe, "--search", words[0]], env)))
    load_after = load()
    rows = []
    for n, label in (("kestrin", "first `kestrin --search` with no cache"),
                     ("before", "the same, the build before (KESTRIN_BEFORE)")):
        if n not in cold:
            continue
        rr = ratios(cold, n, "fd") if fd else []
        rows.append([label, "%.0f ms" % med([x for _, x in cold[n]]),
                     "%.0f ms" % med([x for _, x in cold["fd"]]) if fd else "-",
                     "%.2fx (%.2f–%.2f)" % (med(rr), min(rr), max(rr)) if rr else "-", "<= 0.4x"])
        report.setdefault("cold", {})[n] = {"ms": med([x for _, x in cold[n]]), "ratio": med(rr)}
    if before:
        rb = ratios(cold, "kestrin", "before")
        rows.append(["this build / the build before, per round", "", "",
                     "%.2fx (%.2f–%.2f)" % (med(rb), min(rb), max(rb)), ""])
    table("Cold build (%d rounds; load average %.1f before, %.1f after)" %
          (a.cold_rounds, load_cold, load_after),
          ["measure", "Kestrin", "fd -t d . ROOT", "Kestrin / fd, per round", "target"], rows)

    # Memory: the cold run's peak against the same command over an empty home.
    empty = os.path.join(work, "empty-home")
    os.makedirs(empty, exist_ok=True)
    eenv = dict(env, HOME=empty, XDG_CACHE_HOME=os.path.join(state, "cache-empty"))
    rows = []
    for n, exe in (("this build", kestrin), ("the build before", before)):
        if not exe:
            continue
        shutil.rmtree(os.path.join(state, "cache"), ignore_errors=True)
        rss_cold = rss_of([exe, "--search", words[0]], env)
        rss_warm = rss_of([exe, "--search", words[0]], env)
        shutil.rmtree(os.path.join(state, "cache-empty"), ignore_errors=True)
        rss_base = rss_of([exe, "--search", words[0]], eenv)
        magic, version, count, text = cache_text_bytes(cache)
        beyond_cold = ((rss_cold - rss_base) * 1024 - text) / count
        beyond_warm = ((rss_warm - rss_base) * 1024 - text) / count
        suffix = "" if exe == kestrin else " (the build before)"
        rows += [["peak RSS: cold run / warm run / empty home" + suffix, "%.1f / %.1f / %.1f MB" %
                  (rss_cold / 1024, rss_warm / 1024, rss_base / 1024), ""],
                 ["names + folded names" + suffix,
                  "%.1f B per folder (%d folders)" % (text / count, count), ""],
                 ["beyond the names, cold run (building)" + suffix,
                  "%.0f B per folder" % beyond_cold, "<= 32 B"],
                 ["beyond the names, warm run (from the cache)" + suffix,
                  "%.0f B per folder" % beyond_warm, "<= 32 B"],
                 ["cache file" + suffix,
                  "%.1f MB (format %d)" % (os.path.getsize(cache) / 1e6, version), ""]]
        report.setdefault("memory", {})[n] = {"cold_B": beyond_cold, "warm_B": beyond_warm}
    table("Memory (load average %.1f)" % load(), ["measure", "value", "target"], rows)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--count", type=int, default=300000)
    p.add_argument("--work")
    p.add_argument("--rounds", type=int, default=15)
    p.add_argument("--fd-rounds", type=int, default=None)
    p.add_argument("--cold-rounds", type=int, default=5)
    p.add_argument("--words", default="kestrin-tools,new,café")
    p.add_argument("--state", help="folder for Kestrin's cache and settings (default: WORK)")
    p.add_argument("--no-instance", action="store_true",
                   help="leave out the rows with a Kestrin instance running")
    p.add_argument("--cold-only", action="store_true",
                   help="only the cold build and its memory (and KESTRIN_BEFORE's, in turns)")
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
    # Kestrin's cache and settings: beside the tree unless --state names a folder of its own
    # (so that runs of two builds over one tree keep their caches apart).
    state = a.state or work
    os.makedirs(state, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    if not os.path.isdir(tree):
        subprocess.run([sys.executable, os.path.join(HERE, "make_tree.py"), tree, str(a.count)],
                       check=True)
    db = os.path.join(work, "plocate.db")
    if not a.in_app_only and not a.cold_only:
        subprocess.run(["updatedb", "-U", tree, "-o", db, "-l", "0"], check=True)

    env = dict(os.environ, HOME=tree, XDG_CACHE_HOME=os.path.join(state, "cache"),
               XDG_CONFIG_HOME=os.path.join(state, "config"))
    # Without a runtime folder the command never asks a running instance (the user's own
    # included): these are the standalone rows.
    env.pop("XDG_RUNTIME_DIR", None)
    cache = os.path.join(state, "cache", "kestrin", "folder-index.bin")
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
    if a.cold_only:
        cold_and_memory(a, kestrin, before, env, state, work, words, fd, tree, cache, report, table)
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
    instance = None
    if not a.no_instance:
        if shutil.which("Xvfb") and shutil.which("dbus-run-session"):
            instance = Instance(kestrin, env)
            if not instance.wait_ready(words[0]):
                out.append("\nWith Kestrin running: %s; rows left out." % instance.why_not())
                instance.stop()
                instance = None
        else:
            out.append("\nWith Kestrin running: needs Xvfb and dbus-run-session; rows left out.")
    try:
        if instance:
            for w in words:
                commands[("instance", w)] = ([kestrin, "--search", w], instance.env)
        for argv, e in commands.values():  # one warm-up each
            spawn_time(argv, e)
        answered_before = instance.answered() if instance else 0
        load_before = load()
        t = interleaved(commands, a.rounds, 1,
                        only=lambda n, r: n[0] != "fd" or r < fd_rounds)
        load_after = load()
        if instance:
            time.sleep(0.3)
            through = instance.answered() - answered_before
            same = {}
            for w in words:
                alone = subprocess.run([kestrin, "--search", w], env=env, capture_output=True)
                inst = subprocess.run([kestrin, "--search", w], env=instance.env,
                                      capture_output=True)
                same[w] = alone.stdout == inst.stdout and alone.returncode == inst.returncode
            fresh = instance_freshness(kestrin, instance, tree)
    finally:
        if instance:
            instance.stop()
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
    if instance:
        rows = []
        for w in words:
            i = [x for _, x in t[("instance", w)]]
            k = [x for _, x in t[("kestrin", w)]]
            pb = [x for _, x in t[("plocate-b", w)]]
            rr = ratios(t, ("instance", w), ("plocate-b", w))
            target = "<= 1x" if w == words[1] else "<= 2x" if w == words[0] else ""
            met = "" if not target else (" (met)" if med(rr) <= float(target[3:-1]) else
                                         " (not met)")
            rows.append([w, "%.1f ms" % med(i), "%.1f ms" % med(k), "%.1f ms" % med(pb),
                         "%.2fx (%.2f–%.2f)" % (med(rr), min(rr), max(rr)), target + met,
                         "yes" if same[w] else "NO"])
            report.setdefault("instance", {})[w] = {"instance_ms": med(i), "standalone_ms": med(k),
                                                    "plocate_b_ms": med(pb), "ratio": med(rr),
                                                    "same_output": same[w]}
        table("Whole process, warm, kestrin --search with Kestrin running (the same rounds; "
              "%d of %d runs answered by the instance)" % (through, a.rounds * len(words)),
              ["word", "kestrin --search with Kestrin running", "kestrin --search (standalone)",
               "plocate -i -b -l 2000", "with Kestrin running / plocate, per round: median (range)",
               "target", "output byte for byte the standalone one"], rows)
        out.append("\n- the instance finds a folder made a moment ago: " + fresh)
    out.append("")
    for w in words:
        c = counts[w]
        out.append("- %s: kestrin prints %s; plocate -i -b -l 2000 prints %d lines, plain plocate -i %d"
                   % (w, c["kestrin"], c["plocate-b"], c["plocate"]))

    in_app(a, words, env, bench_search, bench_before, report, out, table)

    cold_and_memory(a, kestrin, before, env, state, work, words, fd, tree, cache, report, table)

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
