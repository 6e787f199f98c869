#!/bin/sh
# Reads the chain test's PDFs with the independent readers: qpdf finds each sound, and
# pdftotext gives the words of the text document the same chain made of the same pages, in
# the same order (a word the text document splits at a line end with a hyphen is one word in
# the PDF's text layer, so both are joined). $1: the folder of chain_<pages>pdf.pdf and
# chain_<pages>txt.txt.
set -e
words() { tr -s '[:space:]' '\n' | grep -v '^$' | awk '/[a-z]-$/ { sub(/-$/, ""); printf "%s", $0; next } { print }'; }
for pages in 1 3; do
  pdf="$1/chain_${pages}pdf.pdf"; txt="$1/chain_${pages}txt.txt"
  qpdf --check "$pdf" >/dev/null
  pdftotext "$pdf" - | words > "$pdf.words"
  iconv -f CP1252 -t UTF-8 "$txt" | tr -d '\r' | words > "$txt.words"
  diff "$txt.words" "$pdf.words" >/dev/null || { echo "$pdf: words differ from $txt"; diff "$txt.words" "$pdf.words" | head; exit 1; }
  rm -f "$pdf.words" "$txt.words"
done
