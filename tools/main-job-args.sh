# The main job's command line, sourced by ./glyphora and tools/main-job: its usage, and the
# check of its options that runs before anything is installed, built or started, so that
# --help and a mistyped option answer at once. Language and resolution values are checked by
# the job's program itself.

main_job_usage() {
  cat <<'EOF'
glyphora: the main job. Recognises the text of page images and writes them as documents,
through the real program under Wine.

usage: ./glyphora [-l LANGUAGE] [-r DPI] [-q] [PAGE [OUTPUT]]
       ./glyphora [-l LANGUAGE] [-q] [-t TYPE] PAGE... FOLDER/
       ./glyphora [-l LANGUAGE] [-q] PAGE... OUTPUT
       ./glyphora -h | --help

  PAGE         a page image (default: the bundled samples/page.tif), or a folder: its page
               images in the order of their names. Read: TIFF (bilevel, grey, palette or
               colour; Group 3 and 4, LZW, Deflate, PackBits), BMP, PCX, PNG, JPEG, PBM,
               PGM and PPM
  OUTPUT       the document to write, holding every page in order (default, or '-': the
               text on standard output). Its extension chooses the document:
                 .pdf          a searchable PDF: the page's image with its text laid under it
                 .rtf          RTF
                 .htm, .html   HTML
                 anything else the text, UTF-8 (a page image's extension is refused)
  FOLDER/      an existing folder (or a name ending in '/'): one document for each page,
               named after the page with the extension of TYPE (p01.tif gives FOLDER/p01.txt)
  -t TYPE      the documents' type in a FOLDER: txt (default), rtf, html or pdf
  -l LANGUAGE  the page's language: a code (eng, deu, fra, de), an English name (german) or
               the language's number; default English
  -r DPI       the resolution of a page file that states none, where only the engine is
               built (the program takes the page's own)
  -q           no progress notes on standard error
  -h, --help   this text

Many pages in one call start Wine and the program once; every program of the call has
ended when it returns, a failing page included. A page that fails is named on standard
error and the others are written.

Exit codes: 0 written; 1 the run or the writing failed; 2 a bad command line, an unknown
language or a page that cannot be read; 3 the page holds no text; 4 some of several pages
failed (each named), the others were written (into one document: those that could be
read). A document is written whole or not at all, and none for a page that failed.

Examples: ./glyphora -l deu letter.tif letter.pdf
          ./glyphora -t pdf scans/ documents/
EOF
}

# Checks the arguments "$@": prints the usage and exits 0 for -h or --help, exits 2 after one
# line naming the fault and the usage for an unknown option, an option without its value, an
# unknown document type, -t without an OUTPUT folder, or an OUTPUT named like a page image.
# Returns when the command line is well formed.
main_job_check_args() {
  local value="" paths=0 typed=0 last="" a
  for a in "$@"; do
    if [ -n "$value" ]; then
      if [ "$value" = -t ]; then
        case "${a,,}" in
          txt|text|rtf|htm|html|pdf) ;;
          *) main_job_fault "unknown document type '$a' (txt, rtf, html or pdf)" ;;
        esac
      fi
      value=""; continue
    fi
    case "$a" in
      -h|--help) main_job_usage; exit 0 ;;
      -l|-r) value="$a" ;;
      -t) value="$a"; typed=1 ;;
      -q) ;;
      -?*) main_job_fault "unknown option $a" ;;
      *) paths=$((paths + 1)); last="$a" ;;  # '-' too: standard output
    esac
  done
  [ -z "$value" ] || main_job_fault "option $value needs a value"
  # Several paths end with the OUTPUT: one named like a page image is a page typed in its
  # place, which would be overwritten with text.
  if [ "$paths" -ge 2 ]; then
    case "${last,,}" in
      *.tif|*.tiff|*.bmp|*.pcx|*.png|*.jpg|*.jpeg|*.pbm|*.pgm|*.ppm|*.pnm|*.ras)
        main_job_fault "the OUTPUT $last is named like a page image: name a document (.txt, .rtf, .html, .pdf) or a FOLDER/ last" ;;
    esac
  fi
  if [ "$typed" = 1 ] && { [ "$paths" -lt 2 ] || { [ ! -d "$last" ] && [ "${last%/}" = "$last" ]; }; }; then
    main_job_fault "-t is for an OUTPUT folder (a file's extension names its type)"
  fi
}

# main_job_paths "$@": the arguments with every path made absolute (a folder's closing '/'
# kept) in the array main_job_args; main_job_pages is 1 when a path was given.
main_job_paths() {
  local value=0 a p
  main_job_args=(); main_job_pages=0
  for a in "$@"; do
    if [ "$value" = 1 ]; then main_job_args+=("$a"); value=0; continue; fi
    case "$a" in
      -l|-r|-t) main_job_args+=("$a"); value=1 ;;
      -|-*) main_job_args+=("$a") ;;
      *) p="$(realpath -m -- "$a")"
         case "$a" in */) p="${p%/}/" ;; esac
         main_job_args+=("$p"); main_job_pages=1 ;;
    esac
  done
}

main_job_fault() {
  echo "glyphora: $1" >&2
  main_job_usage >&2
  exit 2
}
