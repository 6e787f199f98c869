#!/usr/bin/env python3
"""Writes the six code tables that convert between UCOD and one 8-bit code page.

Each table is 1792 bytes: for every UCOD value 0..1279 the byte of the code page (0 when
the page has no such character), then for every byte 0..255 its character as a big-endian
16-bit word.

The back half keeps every byte's real character, also those above UCOD 1279 (curly quotes,
dashes, the ellipsis, the trade mark sign): the converters find those by searching the back
half, so no byte is lost or turned into another letter. Bytes a code page leaves undefined
map to the C1 control of the same value (0x80-0x9F) or to the private-use character
U+F700 + byte, never to a letter, so that they too survive a round trip.
"""
import sys
from pathlib import Path

TABLES = {
    "ucod2lat": "cp1252",
    "ucod2eas": "cp1250",
    "ucod2bal": "cp1257",
    "ucod2cyr": "cp1251",
    "ucod2grk": "cp1253",
    "ucod2trk": "cp1254",
}
UCOD_RANGE = 1280


def table(codec: str) -> bytes:
    front = bytearray(UCOD_RANGE)
    back = []
    for b in range(256):
        try:
            ch = ord(bytes([b]).decode(codec))
        except UnicodeDecodeError:
            ch = b if 0x80 <= b <= 0x9F else 0xF700 + b
        back.append(ch)
    for b, ch in enumerate(back):
        if b and ch < UCOD_RANGE and front[ch] == 0:
            front[ch] = b
    out = bytearray(front)
    for ch in back:
        out += ch.to_bytes(2, "big")
    assert len(out) == 1792
    return bytes(out)


def write_if_changed(path: Path, data: bytes):
    """Writes data to path whole (through a temporary name) unless the file holds it already."""
    if not path.exists() or path.read_bytes() != data:
        tmp = path.with_suffix(".tmp")
        tmp.write_bytes(data)
        tmp.replace(path)


def source_main(argv, script, source):
    """The main of a generator that writes one C++ source: OUTFILE.cpp from source()."""
    if len(argv) != 2:
        print("usage: %s OUTFILE.cpp" % script, file=sys.stderr)
        return 2
    Path(argv[1]).parent.mkdir(parents=True, exist_ok=True)
    write_if_changed(Path(argv[1]), source().encode())
    return 0


def main(argv):
    if len(argv) != 2:
        print("usage: gen_cvt.py OUTDIR", file=sys.stderr)
        return 2
    outdir = Path(argv[1])
    outdir.mkdir(parents=True, exist_ok=True)
    for name, codec in TABLES.items():
        write_if_changed(outdir / (name + ".cvt"), table(codec))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
