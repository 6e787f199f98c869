#!/bin/sh
# The PDFs quirepress_client_test kept, read natively: every one passes qpdf's check; the
# two-page document has two pages, its Creator and its words (UTF-8 accent included); a page
# in a language without a text layer has no words; a 100-dpi page of 1000 x 600 pixels is
# 720 x 432 points; with TextOverImage the words are drawn (render mode 0), else invisible (3).
set -eu
d="$1"
fail() { echo "check_pdfs: $*" >&2; exit 1; }
for f in two_pages langid32 100dpi text_over_image; do
  qpdf --check "$d/quirepress_$f.pdf" >/dev/null || fail "qpdf rejects $f"
done
pdfinfo "$d/quirepress_two_pages.pdf" | grep -q '^Pages: *2$' || fail "two_pages: not 2 pages"
pdfinfo "$d/quirepress_two_pages.pdf" | grep -q '^Creator: *TQ PDF Formatter version 1.0.0.229$' || fail "two_pages: Creator"
t=$(pdftotext -raw "$d/quirepress_two_pages.pdf" -)
echo "$t" | grep -q 'Café' || fail "two_pages: no Café"
echo "$t" | grep -q 'page2' || fail "two_pages: no page2"
pdftotext -raw "$d/quirepress_langid32.pdf" - | grep -q 'page1' && fail "langid32: a text layer"
pdfinfo "$d/quirepress_100dpi.pdf" | grep -q '^Page size: *720 x 432 pts' || fail "100dpi: page size"
qpdf --qdf --object-streams=disable "$d/quirepress_text_over_image.pdf" - | grep -aq ' 0 Tr' || fail "text over image: not drawn"
qpdf --qdf --object-streams=disable "$d/quirepress_two_pages.pdf" - | grep -aq ' 3 Tr' || fail "two_pages: words not invisible"
echo "check_pdfs: all read"
