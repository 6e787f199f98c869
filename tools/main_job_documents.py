#!/usr/bin/env python3
"""The main job's documents, run by ctest: main_job_documents.py WINE_RUN BIN CORPUS

Registers the built glyphora.exe in the prefix, then has folianjob.exe (the main job's COM
client) read corpus page p01 into a text file, an RTF file and an HTML file. Each document is
read back by an independent reader (unrtf for the RTF, xmllint's HTML parser and Python's for
the HTML) and its words must be the text file's, line-end hyphens joined (the RTF and HTML
layouts flow their lines). Exit 77 (skipped) without the corpus or the readers.
"""
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile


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


def main():
    wine_run, bin_dir, corpus = sys.argv[1:4]
    page = os.path.join(corpus, "p01.tif")
    if not os.path.isfile(page) or not shutil.which("unrtf") or not shutil.which("xmllint"):
        print("no corpus page or no unrtf/xmllint")
        return 77
    if subprocess.run([wine_run, os.path.join(bin_dir, "glyphora.exe"), "/RegServer"]).returncode:
        print("FAIL: the program cannot be registered")
        return 1
    fails = 0
    with tempfile.TemporaryDirectory() as t:
        for ext in ("txt", "rtf", "html"):
            out = os.path.join(t, "p01." + ext)
            r = subprocess.run([wine_run, os.path.join(bin_dir, "folianjob.exe"), "-q", page, out],
                               capture_output=True, text=True)
            if r.returncode or not os.path.isfile(out):
                print(f"FAIL: .{ext}: exit {r.returncode}: {r.stderr.strip()}")
                return 1
        with open(os.path.join(t, "p01.txt"), encoding="utf-8") as f:
            expected = words(f.read())
        rtf = subprocess.run(["unrtf", "--text", os.path.join(t, "p01.rtf")], capture_output=True, text=True)
        rtf_text = "\n".join(l for l in rtf.stdout.split("\n") if not l.startswith(("###", "-----------------")))
        lint = subprocess.run(["xmllint", "--html", "--noout", os.path.join(t, "p01.html")],
                              capture_output=True, text=True)
        if lint.returncode or lint.stderr:
            print("FAIL: xmllint --html:", lint.stderr[:400])
            fails += 1
        body = BodyText()
        with open(os.path.join(t, "p01.html"), encoding="utf-8") as f:
            body.feed(f.read())
        for name, got in (("RTF", words(rtf_text)), ("HTML", words(" ".join(body.parts)))):
            if got != expected:
                print(f"FAIL: the {name} document's {len(got)} words are not the text's {len(expected)}")
                fails += 1
            else:
                print(f"ok: the {name} document holds the text's {len(expected)} words")
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
