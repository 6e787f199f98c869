#!/usr/bin/env python3
"""Many pages in one call of the main job, run by ctest: main_job_many.py MAIN_JOB BIN CORPUS

tools/main-job (the client of the package under Wine, in the build's job prefix) reads corpus
p01, a file that is no page image and p02 into an output folder in one call. It must exit 4
(some pages failed), name the bad file on standard error, write p01.txt and p02.txt and nothing
for the bad file (no half-written or temporary file either), and p02's text must be the text
of a call of p02 alone (a page read after others is read as if alone). After each call no
process of the prefix is left (its Wine server and the chain's servers included): no process
whose environment names the prefix. The same call with p01, the bad file and p02 into one text
document writes p01's and p02's texts one after the other.
"""
import os
import subprocess
import time
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "testing"))
import missing  # noqa: E402


def prefix_processes(prefix):
    """The processes whose environment holds WINEPREFIX=prefix."""
    found = []
    want = b"WINEPREFIX=" + os.fsencode(prefix)
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if want in f.read().split(b"\0"):
                    with open(f"/proc/{pid}/cmdline", "rb") as c:
                        line = c.read().replace(b"\0", b" ").decode(errors="replace")
                    found.append(f"{pid} {line}")
        except OSError:
            pass  # gone, or not ours to read
    return found


def main():
    main_job, bin_dir, corpus = sys.argv[1:4]
    pages = [os.path.join(corpus, p + ".tif") for p in ("p01", "p02")]
    if not all(os.path.isfile(p) for p in pages):
        return missing.missing("the corpus pages p01 and p02")
    prefix = os.path.join(os.path.dirname(os.path.abspath(bin_dir)), "wineprefix-job")
    env = dict(os.environ, GLYPHORA_JOB_BIN=bin_dir, GLYPHORA_WINEPREFIX=prefix)
    fails = []

    # The scan itself sees a process of the prefix (else "none left" would prove nothing). A
    # process's environment reads empty while it starts (or execs), so look until it shows.
    probe = subprocess.Popen(["sleep", "600"], env=dict(env, WINEPREFIX=prefix))
    try:
        deadline = time.monotonic() + 30
        while not any(l.startswith(f"{probe.pid} ") for l in prefix_processes(prefix)):
            if time.monotonic() > deadline:
                print("FAIL: the process scan does not see a process of the prefix")
                return 1
            time.sleep(0.05)
    finally:
        probe.kill()
        probe.wait()

    def call(args, what):
        r = subprocess.run([main_job, "-q"] + args, capture_output=True, text=True, env=env, timeout=1200)
        left = prefix_processes(prefix)
        if left:
            fails.append(f"{what}: processes of the prefix left after the call: {left}")
        return r

    with tempfile.TemporaryDirectory() as t:
        bad = os.path.join(t, "broken.tif")
        with open(bad, "wb") as f:
            f.write(b"II*\0 this is no page image")
        out = os.path.join(t, "out")
        os.mkdir(out)
        r = call([pages[0], bad, pages[1], out + "/"], "the folder call")
        if r.returncode != 4:
            fails.append(f"the folder call: exit {r.returncode}, not 4: {r.stderr[-600:]}")
        named = [l for l in r.stderr.splitlines() if bad in l]
        if not named:
            fails.append(f"the folder call does not name {bad}: {r.stderr[-600:]}")
        if sorted(os.listdir(out)) != ["p01.txt", "p02.txt"]:
            fails.append(f"the folder holds {sorted(os.listdir(out))}, not p01.txt and p02.txt")

        alone = os.path.join(t, "p02-alone.txt")
        r = call([pages[1], alone], "the call of p02 alone")
        if r.returncode != 0:
            fails.append(f"p02 alone: exit {r.returncode}: {r.stderr[-600:]}")
        texts = {}
        for name, path in (("p01", os.path.join(out, "p01.txt")), ("p02", os.path.join(out, "p02.txt")),
                           ("alone", alone)):
            if os.path.isfile(path):
                with open(path, encoding="utf-8") as f:
                    texts[name] = f.read()
        if "p02" in texts and "alone" in texts and texts["p02"] != texts["alone"]:
            fails.append("p02 read after other pages differs from p02 read alone")
        if texts.get("p01", "").split() == texts.get("p02", "").split():
            fails.append("p01.txt and p02.txt hold the same text")

        one = os.path.join(t, "all.txt")
        r = call([pages[0], bad, pages[1], one], "the one-document call")
        if r.returncode != 4 or not any(bad in l for l in r.stderr.splitlines()):
            fails.append(f"the one-document call: exit {r.returncode} (not 4) or {bad} not named: {r.stderr[-600:]}")
        elif len(texts) == 3:
            with open(one, encoding="utf-8") as f:
                got = f.read().split()
            if got != texts["p01"].split() + texts["p02"].split():
                fails.append("the one document is not p01's text followed by p02's")

    for f in fails:
        print("FAIL:", f)
    if not fails:
        print("ok: the bad page named, the others written as read alone, no process of the prefix left")
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
