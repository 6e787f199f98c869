#!/usr/bin/env python3
"""The main job on a file of many pages, run by ctest: main_job_pages.py WINE_RUN BIN CORPUS

Joins corpus pages p01, p02 and p03 (three different pages) into one TIFF with tiffcp and has
fncjob.exe (the main job's client of the package) read it into a text file, an RTF file, an
HTML file and a searchable PDF. Each page read alone into a text file gives that page's own
words. Read back by independent readers, every document holds the three pages in order: the
text file's words, unrtf's text of the RTF and the HTML's body text (xmllint --html finds it
sound) are the three pages' words one after the other; pdfinfo counts 3 pages and pdftotext
gives each page's words on its own page, in the order the page shows them. Words are compared with line-end hyphens joined.
Exit 77 (skipped) without the corpus, tiffcp or the readers.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_job_documents import html_text, rtf_text, words  # noqa: E402

PAGES = ("p01", "p02", "p03")
TOOLS = ("tiffcp", "unrtf", "xmllint", "pdfinfo", "pdftotext")


def run(job, page, out):
    """One main job; the failure's line, or None."""
    r = subprocess.run(job + [page, out], capture_output=True, text=True)
    if r.returncode or not os.path.isfile(out):
        return f"{os.path.basename(out)}: exit {r.returncode}: {r.stderr.strip()[-400:]}"
    return None


def compare(name, got, want):
    if got == want:
        print(f"ok: {name}: {len(want)} words")
        return 0
    at = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
    print(f"FAIL: {name}: {len(got)} words, expected {len(want)}; first difference at word {at}: "
          f"{got[at:at + 5]} against {want[at:at + 5]}")
    return 1


def main():
    wine_run, bin_dir, corpus = sys.argv[1:4]
    sources = [os.path.join(corpus, p + ".tif") for p in PAGES]
    if not all(os.path.isfile(s) for s in sources) or not all(shutil.which(t) for t in TOOLS):
        print("no corpus pages or no " + "/".join(TOOLS))
        return 77
    job = [wine_run, os.path.join(bin_dir, "fncjob.exe"), "-q"]
    fails = 0
    with tempfile.TemporaryDirectory() as t:
        joined = os.path.join(t, "pages.tif")
        subprocess.run(["tiffcp"] + sources + [joined], check=True)
        own = []  # each page's own words, read alone
        for name, source in zip(PAGES, sources):
            out = os.path.join(t, name + ".txt")
            failure = run(job, source, out)
            if failure:
                print("FAIL: a page alone:", failure)
                return 1
            with open(out, encoding="utf-8") as f:
                own.append(words(f.read()))
        if len(set(map(tuple, own))) != len(own):
            print("FAIL: the three pages read alone are not three different pages")
            return 1
        expected = [w for page in own for w in page]
        for ext in ("txt", "rtf", "html", "pdf"):
            failure = run(job, joined, os.path.join(t, "pages." + ext))
            if failure:
                print("FAIL: the three-page file:", failure)
                fails += 1
        docs = {ext: os.path.join(t, "pages." + ext) for ext in ("txt", "rtf", "html", "pdf")}
        if os.path.isfile(docs["txt"]):
            with open(docs["txt"], encoding="utf-8") as f:
                fails += compare("the text document", words(f.read()), expected)
        if os.path.isfile(docs["rtf"]):
            fails += compare("the RTF document (unrtf)", words(rtf_text(docs["rtf"])), expected)
        if os.path.isfile(docs["html"]):
            lint = subprocess.run(["xmllint", "--html", "--noout", docs["html"]], capture_output=True, text=True)
            if lint.returncode or lint.stderr:
                print("FAIL: xmllint --html:", lint.stderr[:400])
                fails += 1
            fails += compare("the HTML document", words(html_text(docs["html"])), expected)
        if os.path.isfile(docs["pdf"]):
            info = subprocess.run(["pdfinfo", docs["pdf"]], capture_output=True, text=True).stdout
            count = next((int(l.split()[1]) for l in info.splitlines() if l.startswith("Pages:")), 0)
            if count != len(PAGES):
                print(f"FAIL: pdfinfo counts {count} pages, not {len(PAGES)}")
                fails += 1
            for i, page in enumerate(own, 1):
                # -raw: the words in the order the page shows them, not pdftotext's guess at
                # columns (which reorders the lines of p02 and p03)
                text = subprocess.run(["pdftotext", "-raw", "-f", str(i), "-l", str(i), docs["pdf"], "-"],
                                      capture_output=True, text=True).stdout
                fails += compare(f"the PDF's page {i} (pdftotext)", words(text), page)
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
