#!/usr/bin/env python3
"""The main job's cost per page: tools/main-job (the package's client driving the real program
under Wine) called once per page and once for all pages, beside the native road (zeljob, the
engine linked in) and the peer (Debian's tesseract, one thread), in one run on one set.

For each road: wall time, CPU time (user + system of every process of the call: Wine's server,
its services and the three programs of the chain included) and peak resident memory of the
largest process, per page. The one-page calls also give the whole call's figures of the first
page. Every page's document of the many-page call is compared with its one-page call's
(the same text, byte for byte).

  bench/main_job.py [--pages LIST] [--native ZELJOB] [--no-peer] [--out DIR]
  bench/main_job.py --measure -- COMMAND...     one command's wall, CPU and peak as JSON

--pages is a comma-separated list of page files (default: the 15 corpus pages and the first 5
of ../shared/realpages, 20 pages). The native road is build/bench/bin/zeljob where it is built,
else build/native/bin/zeljob (a sanitized build: slower). The Windows tree is built beforehand
(cmake --build --preset win64 --target fncjob); the job's prefix is prepared by a first call
that is not counted. CPU time of a call's processes is gathered by making the measuring
process the reaper of every orphan (PR_SET_CHILD_SUBREAPER): the programs Wine starts detached
are waited for and counted too.
"""
import argparse
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SHARED = os.path.join(os.path.dirname(ROOT), "shared")
PR_SET_CHILD_SUBREAPER = 36
DEADLINE_S = 1800  # a call (and every process it left) must have ended by then


def measure(cmd):
    """Runs cmd as the reaper of all its descendants: wall seconds until cmd ends, CPU seconds
    and peak MB of every descendant once all have ended, and cmd's exit code."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    signal.alarm(DEADLINE_S)
    start = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    rc = p.wait()
    wall = time.monotonic() - start
    while True:  # descendants that outlive the command are reparented here
        try:
            os.waitpid(-1, 0)
        except ChildProcessError:
            break
    ru = __import__("resource").getrusage(__import__("resource").RUSAGE_CHILDREN)
    return {"rc": rc, "wall": wall, "cpu": ru.ru_utime + ru.ru_stime, "peak_mb": ru.ru_maxrss / 1024.0}


def measured(cmd, env=None):
    r = subprocess.run([sys.executable, os.path.abspath(__file__), "--measure", "--"] + cmd,
                       capture_output=True, text=True, env=env)
    if r.returncode:
        sys.exit(f"main_job.py: measuring {cmd[0]} failed: {r.stderr[-400:]}")
    return json.loads(r.stdout)


def default_pages():
    corpus = os.path.join(SHARED, "corpus")
    pages = [os.path.join(corpus, "p%02d.tif" % i) for i in range(1, 16)]
    real = os.path.join(SHARED, "realpages")
    if os.path.isdir(real):
        pages += sorted(os.path.join(real, f) for f in os.listdir(real) if f.endswith((".png", ".jpg")))[:5]
    return [p for p in pages if os.path.isfile(p)]


def stem(path):
    return os.path.splitext(os.path.basename(path))[0]


def row(name, pages, calls, per_page=True):
    n = len(pages) if per_page else 1
    wall = sum(c["wall"] for c in calls) / n
    cpu = sum(c["cpu"] for c in calls) / n
    peak = max(c["peak_mb"] for c in calls)
    return f"{name:<44} {wall:8.2f} {cpu:8.2f} {peak:9.1f}", {"wall": wall, "cpu": cpu, "peak_mb": peak}


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--measure" and sys.argv[2] == "--":
        print(json.dumps(measure(sys.argv[3:])))
        return 0
    ap = argparse.ArgumentParser()
    ap.add_argument("--pages")
    ap.add_argument("--native")
    ap.add_argument("--no-peer", action="store_true")
    ap.add_argument("--out", default="/tmp/glyphora-main-job-bench")
    a = ap.parse_args()
    pages = a.pages.split(",") if a.pages else default_pages()
    if len({stem(p) for p in pages}) != len(pages):
        sys.exit("main_job.py: two pages share a name")
    job = [os.path.join(ROOT, "tools", "main-job"), "-q"]
    native = a.native or next((p for p in (os.path.join(ROOT, "build/bench/bin/zeljob"),
                                           os.path.join(ROOT, "build/native/bin/zeljob")) if os.path.exists(p)), None)
    peer = None if a.no_peer else shutil.which("tesseract")
    shutil.rmtree(a.out, ignore_errors=True)
    single, many = os.path.join(a.out, "single"), os.path.join(a.out, "many")
    os.makedirs(single)
    os.makedirs(many)

    measured(job + [pages[0], os.path.join(a.out, "prepare.txt")])  # the prefix prepared, not counted
    lines, summary = [], {"pages": len(pages)}
    one = [measured(job + [p, os.path.join(single, stem(p) + ".txt")]) for p in pages]
    all_in_one = measured(job + pages + [many + "/"])
    nat = [measured([native, "-q", p, os.devnull]) for p in pages] if native else []
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    peers = [measured([peer, p, "-"], env) for p in pages] if peer else []

    print(f"{len(pages)} pages; seconds and MB per page (peak: the largest process)")
    print(f"{'road':<44} {'wall':>8} {'CPU':>8} {'peak MB':>9}")
    for name, key, calls, per in (
            ("main job, first page alone (whole call)", "first_call", one[:1], False),
            ("main job, one page a call", "one_page_calls", one, True),
            (f"main job, {len(pages)} pages in one call", "many_page_call", [all_in_one], True),
            ("native road (zeljob)", "native", nat, True),
            ("peer (tesseract, one thread)", "peer", peers, True)):
        if not calls:
            continue
        text, summary[key] = row(name, pages, calls, per)
        print(text)
    failed = [stem(p) for p, c in zip(pages, one) if c["rc"]]
    same, differ = 0, []
    for p in pages:
        a_, b_ = os.path.join(single, stem(p) + ".txt"), os.path.join(many, stem(p) + ".txt")
        if os.path.isfile(a_) and os.path.isfile(b_) and open(a_, "rb").read() == open(b_, "rb").read():
            same += 1
        else:
            differ.append(stem(p))
    print(f"one-page calls failed: {failed or 'none'}; many-page call exit {all_in_one['rc']}")
    print(f"texts of the many-page call equal to the one-page calls': {same} of {len(pages)}"
          + (f" (differ or missing: {', '.join(differ)})" if differ else ""))
    if peers and "many_page_call" in summary:
        print(f"many-page call wall per page / peer's: {summary['many_page_call']['wall'] / summary['peer']['wall']:.2f}")
    summary.update(same_text=same, differ=differ)
    with open(os.path.join(a.out, "summary.json"), "w") as f:
        json.dump(summary, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
