#!/bin/sh
# The Windows build's saves under a file-size limit (app_save_limit_test, one case a run under
# wine-run's GLYPHORA_FSIZE_LIMIT_KB): each case writes a small earlier file, then a save larger
# than the limit over it, which fails or ends the program midway. Either way the earlier file
# must be there byte for byte afterwards.
#   save_limit_check.sh WINE_RUN PROGRAM OUT_DIR
wine_run="$1" program="$2" out="$3"
rm -rf "$out" && mkdir -p "$out" || exit 1
printf 'the earlier file\n' >"$out/earlier"
status=0
for case in glyphora_limit_page.tif glyphora_limit_bilevel.tif glyphora_limit_layout.wdw glyphora_limit_output.txt; do
  filter='*PageImage*'
  case "$case" in
    *bilevel*) filter='*Bilevel*' ;;
    *layout*) filter='*Layout*' ;;
    *output*) filter='*OutputCopy*' ;;
  esac
  GLYPHORA_FSIZE_LIMIT_KB=4 GLYPHORA_SAVE_LIMIT_DIR="Z:$out" "$wine_run" "$program" --gtest_filter="$filter"
  rc=$?
  [ "$rc" = 77 ] && exit 77
  if [ ! -f "$out/$case" ]; then
    echo "save_limit_check: $case: the earlier file is gone" >&2
    status=1
  elif ! cmp -s "$out/earlier" "$out/$case"; then
    echo "save_limit_check: $case: the earlier file changed ($(wc -c <"$out/$case") bytes)" >&2
    status=1
  else
    echo "save_limit_check: $case: the earlier file is as it was (program exit $rc)"
  fi
done
exit $status
