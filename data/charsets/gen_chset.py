#!/usr/bin/env python3
"""Writes the main program's "chset" resources: for every recognition language but the Asian
ones (37, 55, 56, 57) the characters a page of that language may hold, as a zero-terminated
8-bit string in the language's code page (at most 259 bytes and the 0).

The lists are those of charsets.cpp (read from its tables, so that the engine's road and the
program allow the same characters): the language's letters, ASCII 33-126 and the common print
signs. A language is looked up by its engine language (Greek-English as Greek, Luxembourgish as
French ...); one without a list of its own gets its code page's letters, ASCII and the signs.
A character its code page lacks is left out. Also writes chset_resources.rc naming each file.

usage: gen_chset.py charsets.cpp OUTDIR
"""
import re
import sys
import unicodedata
from pathlib import Path

# Every recognition language number of the program.
LANGUAGES = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
             28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
             51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74,
             75, 76, 77, 78, 79, 105, 106, 108, 110, 111, 112, 113, 114, 115, 117, 118, 119, 120, 121,
             123, 124, 125, 126, 128, 129, 130, 133, 134, 135]
NO_CHARSET = {37, 55, 56, 57}
ENGINE_LANGUAGE = {28: 3, 26: 0, 70: 32, 73: 33, 71: 34, 72: 36, 74: 35, 75: 24, 76: 17}
NUMBER_SIGN = 1024  # the engine's code of the Cyrillic number sign (charsets.cpp)
LIMIT = 259


def code_page(language):
    if language in (17, 76):
        return "cp1253"
    if 18 <= language <= 23 or language == 25:
        return "cp1250"
    if language == 24 or 32 <= language <= 36 or 70 <= language <= 75:
        return "cp1251"
    if language in (30, 68):
        return "cp1254"
    if 38 <= language <= 40:
        return "cp1257"
    return "cp1252"


def literal(text, name):
    m = re.search(r"constexpr char16_t %s\[\]\s*=\s*((?:u\"[^\"]*\"\s*)+);" % name, text)
    return "".join(re.findall(r'u"([^"]*)"', m.group(1)))


def read_lists(source):
    text = source.read_text(encoding="utf-8")
    signs = literal(text, "kPrintSigns")
    named = {n: literal(text, n) for n in ("kRussian", "kGreek")}
    rows = {}
    for number, value in re.findall(r'\{(\d+),\s*(u"[^"]*"|k\w+)\}', text):
        rows[int(number)] = value[2:-1] if value.startswith('u"') else named[value]
    return signs, rows


def charset(language, signs, rows):
    """The characters of a language, in the order charsets.cpp gives them."""
    engine = ENGINE_LANGUAGE.get(language, language)
    out = [chr(c) for c in range(33, 127)] + list(signs)
    if engine in rows:
        letters = rows[engine]
        out += list(letters)
        if any(NUMBER_SIGN < ord(c) < 1120 for c in letters):
            out.append(chr(NUMBER_SIGN))
    else:
        for b in range(128, 256):
            try:
                c = bytes([b]).decode(code_page(language))
            except UnicodeDecodeError:
                continue
            if unicodedata.category(c).startswith("L"):
                out.append(c)
    seen, unique = set(), []
    for c in out:
        if c not in seen:
            seen.add(c)
            unique.append(c)
    return unique


def encode(chars, codec):
    data = bytearray()
    for c in chars:
        try:
            b = c.encode(codec)
        except UnicodeEncodeError:
            continue  # the code page lacks it
        if len(data) < LIMIT:
            data += b
    return bytes(data)


def write_if_changed(path, data):
    if not path.exists() or path.read_bytes() != data:
        tmp = path.with_suffix(".part")
        tmp.write_bytes(data)
        tmp.replace(path)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    signs, rows = read_lists(Path(argv[1]))
    outdir = Path(argv[2])
    outdir.mkdir(parents=True, exist_ok=True)
    rc = ["// The recognition languages' character sets (gen_chset.py)."]
    for language in LANGUAGES:
        if language in NO_CHARSET:
            continue
        data = encode(charset(language, signs, rows), code_page(language)) + b"\0"
        write_if_changed(outdir / ("chset_%d.bin" % language), data)
        rc.append('%d CHSET "chset_%d.bin"' % (language, language))
    write_if_changed(outdir / "chset_resources.rc", ("\n".join(rc) + "\n").encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
