# The main job's command line, sourced by ./glyphora and tools/main-job: its usage, and the
# check of its options that runs before anything is installed, built or started, so that
# --help and a mistyped option answer at once. Language and resolution values are checked by
# the job's program itself.

main_job_usage() {
  cat <<'EOF'
glyphora: the main job. Recognises the text of a page image and writes it as a document,
through the real program under Wine.

usage: ./glyphora [-l LANGUAGE] [-r DPI] [-q] [PAGE [OUTPUT]]
       ./glyphora -h | --help

  PAGE         the page image (default: the bundled samples/page.tif). Read: TIFF (bilevel,
               grey, palette or colour; Group 3 and 4, LZW, Deflate, PackBits), BMP, PCX,
               PNG, JPEG, PBM, PGM and PPM
  OUTPUT       the document to write (default, or '-': the text on standard output). Its
               extension chooses the document:
                 .pdf          a searchable PDF: the page's image with its text laid under it
                 .rtf          RTF
                 .htm, .html   HTML
                 anything else the text, UTF-8
  -l LANGUAGE  the page's language: a code (eng, deu, fra, de), an English name (german) or
               the language's number; default English
  -r DPI       the resolution of a page file that states none, where only the engine is
               built (the program takes the page's own)
  -q           no progress notes on standard error
  -h, --help   this text

Exit codes: 0 written; 1 the run or the writing failed; 2 a bad command line, an unknown
language or a page that cannot be read; 3 the page holds no text. Nothing is written to OUTPUT
unless the exit code is 0.

Example: ./glyphora -l deu letter.tif letter.pdf
EOF
}

# Checks the arguments "$@": prints the usage and exits 0 for -h or --help, exits 2 after one
# line naming the fault and the usage for an unknown option, an option without its value or
# more than two paths. Returns when the command line is well formed.
main_job_check_args() {
  local value="" paths=0 a
  for a in "$@"; do
    if [ -n "$value" ]; then value=""; continue; fi
    case "$a" in
      -h|--help) main_job_usage; exit 0 ;;
      -l|-r) value="$a" ;;
      -q) ;;
      -?*) main_job_fault "unknown option $a" ;;
      *) paths=$((paths + 1)) ;;  # '-' too: standard output
    esac
  done
  [ -z "$value" ] || main_job_fault "option $value needs a value"
  [ "$paths" -le 2 ] || main_job_fault "too many arguments: at most PAGE and OUTPUT"
}

main_job_fault() {
  echo "glyphora: $1" >&2
  main_job_usage >&2
  exit 2
}
