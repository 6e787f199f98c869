#!/usr/bin/env python3
"""The main job's documents, run by ctest: main_job_documents.py WINE_RUN BIN CORPUS

Has fncjob.exe (the main job's client of the package: folian.exe driving glyphora.exe and,
for the PDF, quirepress.exe; it registers them in the prefix) read corpus page p01 into a text
file, the same text on standard output, an RTF file, an HTML file and a searchable PDF. Each
document is read back by an independent reader (unrtf for the RTF, xmllint's HTML parser and
Python's for the HTML, qpdf --check and pdftotext for the PDF) and its words must be the text
file's, line-end hyphens joined (the RTF and HTML layouts flow their lines). A missing page
writes nothing. The HTML run keeps its scratch file "rd.tmp" in the folder of its own it makes
in the prefix's temporary folder, never in the temporary folder itself, which other runs share,
and removes that folder when it ends.
Exit 77 (skipped; under CI a failure) without the corpus or the readers.
"""
import glob
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "testing"))
import missing  # noqa: E402


def words(text):
    """The words of a text, a word broken by a line-end hyphen joined again."""
    out = []
    for w in text.split():
        if out and out[-1].endswith("-") and not out[-1].endswith("--") and out[-1][-2:-1].isalpha():
            out[-1] = out[-1][:-1] + w
        else:
            out.append(w)
    return out


class BodyText(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.parts, self.skip = [], 0

    def handle_starttag(self, tag, attrs):
        self.skip += tag in ("head", "style", "script")

    def handle_endtag(self, tag):
        self.skip -= tag in ("head", "style", "script")

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


def rtf_text(path):
    """The text unrtf reads from an RTF file, its header and separator lines left out."""
    rtf = subprocess.run(["unrtf", "--text", path], capture_output=True, text=True)
    return "\n".join(l for l in rtf.stdout.split("\n") if not l.startswith(("###", "-----------------")))


def html_text(path):
    """The text of an HTML file's body, as Python's HTML parser reads it."""
    body = BodyText()
    with open(path, encoding="utf-8") as f:
        body.feed(f.read())
    return " ".join(body.parts)


def temp_folders(wine_run, program):
    """The temporary folders of the Wine prefix the program runs in (tools/wine-run names it)."""
    prefix = subprocess.run([wine_run, "--prefix", program], capture_output=True, text=True, check=True).stdout.strip()
    return glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp"))


def main():
    wine_run, bin_dir, corpus = sys.argv[1:4]
    page = os.path.join(corpus, "p01.tif")
    needed = (page, os.path.join(corpus, "p01.txt"))
    if not all(map(os.path.isfile, needed)) or not all(shutil.which(t) for t in ("unrtf", "xmllint", "qpdf", "pdftotext")):
        return missing.missing("the corpus page %s or its text, unrtf, xmllint, qpdf or pdftotext" % page)
    job = [wine_run, os.path.join(bin_dir, "fncjob.exe"), "-q"]
    fails = 0
    for folder in temp_folders(*job[:2]):  # a shared scratch file left by an older build
        if os.path.isfile(os.path.join(folder, "rd.tmp")):
            os.remove(os.path.join(folder, "rd.tmp"))
    before = {f for d in temp_folders(*job[:2]) for f in glob.glob(os.path.join(d, "thm*"))}
    with tempfile.TemporaryDirectory() as t:
        for ext in ("txt", "rtf", "html", "pdf"):
            out = os.path.join(t, "p01." + ext)
            r = subprocess.run(job + [page, out], capture_output=True, text=True)
            if r.returncode or not os.path.isfile(out):
                print(f"FAIL: .{ext}: exit {r.returncode}: {r.stderr.strip()}")
                return 1
        temps = temp_folders(*job[:2])
        shared = [f for f in temps if os.path.exists(os.path.join(f, "rd.tmp"))]
        left = sorted({f for d in temps for f in glob.glob(os.path.join(d, "thm*"))} - before)
        if shared or left:
            print(f"FAIL: the HTML run's scratch file shared {shared}, its folder left behind {left}")
            fails += 1
        with open(os.path.join(t, "p01.txt"), "rb") as f:
            text = f.read()
        expected = words(text.decode("utf-8"))
        # The text is the page's: as many words as its ground truth (measured: 609 of 609), less
        # 2 % for a word the recognition splits or joins.
        with open(os.path.join(corpus, "p01.txt"), encoding="utf-8") as f:
            truth = len(words(f.read()))
        if len(expected) < truth * 0.98:
            print(f"FAIL: the text file holds {len(expected)} words, the page {truth}")
            fails += 1
        shown = subprocess.run(job + [page], capture_output=True)
        if shown.returncode or shown.stdout != text:
            print(f"FAIL: standard output (exit {shown.returncode}) is not the text file's bytes")
            fails += 1
        no_pdf = os.path.join(t, "missing.pdf")
        r = subprocess.run(job + [os.path.join(t, "missing.tif"), no_pdf], capture_output=True, text=True)
        if r.returncode != 2 or os.path.exists(no_pdf) or "the page cannot be read" not in r.stderr:
            print(f"FAIL: a missing page: exit {r.returncode}, {r.stderr.strip()}")
            fails += 1
        pdf = os.path.join(t, "p01.pdf")
        check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
        if check.returncode:
            print("FAIL: qpdf --check:", check.stdout[-400:], check.stderr[-400:])
            fails += 1
        pdf_text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
        lint = subprocess.run(["xmllint", "--html", "--noout", os.path.join(t, "p01.html")],
                              capture_output=True, text=True)
        if lint.returncode or lint.stderr:
            print("FAIL: xmllint --html:", lint.stderr[:400])
            fails += 1
        for name, got in (("RTF", words(rtf_text(os.path.join(t, "p01.rtf")))),
                          ("HTML", words(html_text(os.path.join(t, "p01.html")))), ("PDF", words(pdf_text))):
            if got != expected:
                print(f"FAIL: the {name} document's {len(got)} words are not the text's {len(expected)}")
                fails += 1
            else:
                print(f"ok: the {name} document holds the text's {len(expected)} words")
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
