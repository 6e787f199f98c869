#!/bin/sh
# Reads the chain test's PDFs with the independent readers: qpdf finds each sound, pdfinfo
# counts its pages (1 and 3), and pdftotext gives the words of the text document the same
# chain made of the same pages, in the same order (a word the text document splits at a line
# end with a hyphen is one word in the PDF's text layer, so both are joined). The three-page
# document's words are taken in the text layer's own order (-raw): pdftotext's layout order
# moves words of p02's definitions between lines. Each of its pages holds its own corpus page's
# first two words (p01, p02, p03 in that order) and none of the others'. $1: the folder of chain_<pages>pdf.pdf and chain_<pages>txt.txt; $2: the
# corpus folder; $3: the folder of missing.py.
set -e
missing() { python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import missing; sys.exit(missing.missing(sys.argv[2]))' "$2" "$1"; }
for tool in qpdf pdfinfo pdftotext iconv; do
  command -v $tool >/dev/null || { missing "$tool" "$3"; exit $?; }
done
[ -f "$2/p01.txt" ] || { missing "the shared corpus (p01-p03 truth)" "$3"; exit $?; }
words() { tr -s '[:space:]' '\n' | grep -v '^$' | awk '/[a-z]-$/ { sub(/-$/, ""); printf "%s", $0; next } { print }'; }
line() { tr -s '[:space:]' ' '; }
for pages in 1 3; do
  pdf="$1/chain_${pages}pdf.pdf"; txt="$1/chain_${pages}txt.txt"
  [ -f "$pdf" ] && [ -f "$txt" ] || { missing "$pdf (folian_chain_test's output)" "$3"; exit $?; }
  qpdf --check "$pdf" >/dev/null
  count=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
  [ "$count" = "$pages" ] || { echo "$pdf: $count pages, not $pages"; exit 1; }
  order=; [ $pages = 1 ] || order=-raw
  pdftotext $order "$pdf" - | words > "$pdf.words"
  iconv -f CP1252 -t UTF-8 "$txt" | tr -d '\r' | words > "$txt.words"
  diff "$txt.words" "$pdf.words" >/dev/null || { echo "$pdf: words differ from $txt"; diff "$txt.words" "$pdf.words" | head; exit 1; }
  rm -f "$pdf.words" "$txt.words"
done
pdf="$1/chain_3pdf.pdf"
for n in 1 2 3; do
  text=$(pdftotext -f $n -l $n "$pdf" - | line)
  for m in 1 2 3; do
    first=$(head -n 1 "$2/p0$m.txt" | words | head -n 2 | line)
    first=${first% }
    case "$text" in
      *"$first"*) [ $m = $n ] || { echo "$pdf: page $n holds p0$m's \"$first\""; exit 1; } ;;
      *) [ $m != $n ] || { echo "$pdf: page $n lacks p0$m's \"$first\""; exit 1; } ;;
    esac
  done
done
