#!/usr/bin/env python3
"""Writes a boot file byte by byte from the settings record's offset table, independently of the
program's own code, and beside it the values a reader must find (one "field value" per line).

    boot_file_fixture.py OUT.obt OUT.txt
"""
import struct
import sys

# offset, field, value: every integer field holds a distinct value, strings are set, reserved
# words hold marks so a reader that drops them is seen.
INTS = [
    (16, "scanner_index", 3), (20, "scan_resolution", 400), (24, "paper_size", 16), (28, "brightness", 120),
    (32, "contrast", 130), (36, "scan_mode", 2), (40, "scan_option", 5), (44, "landscape", 1), (48, "feeder", 1),
    (52, "reserved_52", 52), (56, "output_format", 14), (60, "merge_lines", 0), (64, "format_switch", 2),
    (68, "reserved_68", 68), (72, "app_output_format", 43), (76, "file_output_format", 52),
    (80, "app_format_name", 7001), (84, "file_format_name", 7002), (88, "include_graphics", 0), (92, "bookmarks", 1),
    (96, "thumbnails", 1), (100, "graphics_format", 267), (104, "qfactor", 6), (108, "ocr_language", 5),
    (112, "language_from_profile", 0), (116, "pitch", 5537), (120, "reserved_120", 5539), (124, "digital_camera", 1),
    (132, "reduce_resolution", 0), (136, "font_type", 1), (140, "reserved_140", 140), (144, "input_source", 5570),
    (148, "output_file_mode", 5570), (152, "reserved_152", 152), (156, "dictionary_mode", 5571),
    (888, "auto_deskew", 1), (892, "page_analysis", 0), (896, "view_after_scan", 0), (900, "interactive_learning", 0),
    (904, "auto_mode", 1), (908, "display_bilevel", 1), (928, "detect_orientation", 1),
]
STRINGS = [(0, "scanner_name", "scanmod"), (168, "input_path", "C:\\pages\\in.tif"),
           (312, "output_path", "C:\\out\\page.rtf"), (456, "layout_path", "C:\\lyt\\a.lyt"),
           (600, "dictionary_path", "C:\\dict\\my.dus")]


def main():
    rec = bytearray(1016)
    for off, _, v in INTS:
        struct.pack_into("<i", rec, off, v)
    for off, _, s in STRINGS:
        rec[off:off + len(s)] = s.encode("ascii")
    rec[128] = 1  # force_300dpi
    for i in range(21):
        struct.pack_into("<I", rec, 932 + 4 * i, 0x010203 * (i + 1))
    with open(sys.argv[1], "wb") as f:
        f.write(struct.pack("<H", 701) + bytes(rec))
    with open(sys.argv[2], "w") as f:
        for _, name, v in INTS:
            f.write(f"{name} {v}\n")
        for _, name, s in STRINGS:
            f.write(f"{name} {s}\n")
        f.write("force_300dpi 1\n")
        for i in range(21):
            f.write(f"colour{i} {0x010203 * (i + 1)}\n")


if __name__ == "__main__":
    main()
