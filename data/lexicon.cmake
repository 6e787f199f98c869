# Lexicons of the engine (".ytr", one per language), generated at build time by
# data/lexicon/lexgen from Debian's word lists and spelling dictionaries, plus "nop.ytr"
# (the fallback with no words) and "ccc.ytr" (words of program text).
#
# The files are cached outside the build tree, in
#   ${GLYPHORA_DATA_CACHE:-$HOME/.cache/glyphora-data}/lexicon-<hash>/<code>.ytr
# where <hash> covers the generator, the engine code it links, the language table below
# and the sizes of the input files. Only the native preset runs the generator; the
# Windows presets take the files from the cache. Every build copies them into the folder
# of zelcore.dll (the program's data folder, host channel 25), with lexicons.txt listing
# per language: words offered, kept, pruned, tries, largest trie, pairs, triples, bytes.

# The lexicon writer: also used by the engine's lexicon tests.
glyph_library(lexicon_writer SOURCES ${CMAKE_CURRENT_LIST_DIR}/lexicon/lex_writer.cpp DEPS zel_lexformat)
if(NOT GLYPHORA_LIBFUZZER)
  if(NOT CMAKE_CROSSCOMPILING)  # the affix reader decodes with iconv, as lexgen does
    glyph_library(lexicon_affixes SOURCES ${CMAKE_CURRENT_LIST_DIR}/lexicon/affixes.cpp)
    glyph_test(lexicon_affixes_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lexicon/affixes_test.cpp DEPS lexicon_affixes)
  endif()
  glyph_test(lexicon_writer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lexicon/lex_writer_test.cpp
    DEPS lexicon_writer zel_lexformat_testing)
  glyph_test(lexicon_roundtrip_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lexicon/lex_roundtrip_test.cpp
    DEPS lexicon_writer zel_lexformat_testing NATIVE_ONLY OPTIMISED TIMEOUT 600)
endif()

set(_d /usr/share/dict)
set(_h /usr/share/hunspell)
# code | language index | source | flags. Sources: list:FILE:ENCODING or hunspell:NAME:ENCODING.
# --expand N: the dictionary's forms come from lexgen's own affix reader (affixes of up to N
# letters), for the dictionaries unmunch expands to nothing (tr_TR, sr_RS, hr_HR, hu_HU: their
# stems alone were the lexicon) or without end in time (eu: its twofold suffixes make
# gigabytes of forms; one suffix and one prefix a stem make 3.8 million). Hungarian takes the endings of up to two letters (its affix
# classes make thousands of forms per stem; longer ones would crowd out other stems' forms) and
# no compounds: a stem glued to a short inflected form (karakter + bői) would pass as a word. --words W,W: words the source lacks (the Italian list has no
# one-letter words: "e", "o", "è" ...).
set(GLYPHORA_LEXICONS
  "eng|1|list:${_d}/american-english:UTF-8|--no-possessive"
  "grm|2|list:${_d}/ngerman:UTF-8|--options 0x20 --compound"
  "frn|3|list:${_d}/french:UTF-8|"
  "spn|4|list:${_d}/spanish:UTF-8|"
  "itl|5|list:${_d}/italian:UTF-8|--words a,e,i,o,è"
  "brt|6|list:${_d}/british-english:UTF-8|--no-possessive"
  "swd|7|list:${_d}/swedish:ISO-8859-1|--compound"
  "dan|8|list:${_d}/danish:UTF-8|--compound"
  "nrw|9|list:${_d}/bokmaal:ISO-8859-1|--compound"
  "dut|10|list:${_d}/dutch:UTF-8|--compound"
  "prt|11|list:${_d}/portuguese:UTF-8|"
  "brz|12|list:${_d}/brazilian:UTF-8|"
  "gal|13|list:${_d}/galician-minimos:UTF-8|"
  "ice|15|hunspell:is_IS:UTF-8|--compound"
  "grk|17|hunspell:el_GR:ISO-8859-7|--script greek"
  "cze|18|hunspell:cs_CZ:UTF-8|"
  "hun|19|hunspell:hu_HU:UTF-8|--expand 2"
  "pol|20|list:${_d}/polish:UTF-8|"
  "rom|21|hunspell:ro_RO:UTF-8|"
  "slk|22|hunspell:sk_SK:UTF-8|"
  "cro|23|hunspell:hr_HR:UTF-8|--expand 99"
  "ser|24|hunspell:sr_RS:UTF-8|--script cyrillic --expand 99"
  "sln|25|hunspell:sl_SI:ISO-8859-2|"
  "trk|30|hunspell:tr_TR:UTF-8|--compound --expand 99"
  "rus|32|hunspell:ru_RU:UTF-8|--script cyrillic"
  "bye|33|hunspell:be_BY:UTF-8|--script cyrillic"
  "ukr|34|list:${_d}/ukrainian:UTF-8|--script cyrillic"
  "bul|36|list:${_d}/bulgarian:UTF-8|--script cyrillic"
  "est|38|hunspell:et_EE:ISO-8859-15|--compound"
  "lit|39|hunspell:lt_LT:ISO-8859-13|"
  "lav|40|hunspell:lv_LV:UTF-8|"
  "afr|41|hunspell:af_ZA:UTF-8|--compound"
  "alb|42|hunspell:sq_AL:ISO-8859-1|"
  "cat|43|list:${_d}/catalan:UTF-8|"
  "iri|44|list:${_d}/irish:UTF-8|"
  "sco|45|list:${_d}/gaelic:UTF-8|"
  "bas|46|hunspell:eu:UTF-8|--expand 99"
  "bre|47|hunspell:br_FR:UTF-8|"
  "nyn|50|list:${_d}/nynorsk:ISO-8859-1|--compound"
  "ind|51|hunspell:id_ID:ISO-8859-1|"
  "swa|53|hunspell:sw_TZ:ISO-8859-1|"
  "tag|54|hunspell:tl:ISO-8859-1|"
  "far|61|list:${_d}/faroese:UTF-8|"
  "kur|68|hunspell:kmr_Latn:UTF-8|--compound"
  "esp|107|list:${_d}/esperanto:UTF-8|"
  "ccc|137|list:${CMAKE_CURRENT_LIST_DIR}/lexicon/ccc.txt:UTF-8|"
  "occ|138|hunspell:oc_FR:UTF-8|"
  "nop|0|empty|")

set(_lex_inputs
  ${CMAKE_CURRENT_LIST_DIR}/lexicon/lexgen.cpp ${CMAKE_CURRENT_LIST_DIR}/lexicon/lex_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lexicon/lex_writer.h ${CMAKE_CURRENT_LIST_DIR}/lexicon/ccc.txt
  ${CMAKE_CURRENT_LIST_DIR}/lexicon/affixes.cpp ${CMAKE_CURRENT_LIST_DIR}/lexicon/affixes.h
  ${PROJECT_SOURCE_DIR}/engine/lexformat/lex_cipher.cpp ${PROJECT_SOURCE_DIR}/engine/lexformat/lex_cipher.h
  ${PROJECT_SOURCE_DIR}/engine/lexformat/lex_dag.cpp ${PROJECT_SOURCE_DIR}/engine/lexformat/lex_dag.h
  ${PROJECT_SOURCE_DIR}/engine/lexformat/lex_format.h)
# The key must not depend on where the tree is checked out.
string(REPLACE "${PROJECT_SOURCE_DIR}" "" _lex_key "${GLYPHORA_LEXICONS}\n")
glyph_key_append_hashes(_lex_key ${_lex_inputs})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_lex_inputs})

# Per language: the command arguments and the input files.
set(_lex_files "")
set(_lex_reports "")
set(_lex_commands "")
foreach(entry ${GLYPHORA_LEXICONS})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 code)
  list(GET parts 1 index)
  list(GET parts 2 source)
  list(LENGTH parts n)
  set(flags "")
  if(n GREATER 3)
    list(GET parts 3 flags)
    separate_arguments(flags UNIX_COMMAND "${flags}")
  endif()
  string(REPLACE ":" ";" src "${source}")
  list(GET src 0 kind)
  set(inputs "")
  if(kind STREQUAL "list")
    list(GET src 1 file)
    list(GET src 2 enc)
    set(args --list ${file} ${enc})
    set(inputs ${file})
  elseif(kind STREQUAL "hunspell")
    list(GET src 1 name)
    list(GET src 2 enc)
    set(args --hunspell ${_h}/${name}.dic ${_h}/${name}.aff ${enc})
    set(inputs ${_h}/${name}.dic ${_h}/${name}.aff)
  else()
    set(args --empty)
  endif()
  foreach(f ${inputs})
    if(EXISTS ${f})
      file(SIZE ${f} _s)
    else()
      set(_s missing)
    endif()
    # Inside the tree the path is taken relative to it; word lists of the system keep their own
    # path (relative to the tree it would change with the checkout's depth).
    string(FIND "${f}" "${PROJECT_SOURCE_DIR}/" _in)
    if(_in EQUAL 0)
      file(RELATIVE_PATH _r ${PROJECT_SOURCE_DIR} ${f})
    else()
      set(_r ${f})
    endif()
    string(APPEND _lex_key "${_r} ${_s}\n")
  endforeach()
  set(_lex_args_${code} --code ${code} --language ${index} ${flags} ${args})
  set(_lex_in_${code} ${inputs})
  list(APPEND _lex_codes ${code})
endforeach()
string(SHA256 _lex_hash "${_lex_key}")
string(SUBSTRING ${_lex_hash} 0 16 _lex_hash)
set(GLYPHORA_LEXICON_DIR ${GLYPHORA_DATA_CACHE_ROOT}/lexicon-${_lex_hash} CACHE INTERNAL "generated lexicons")

set(_lex_outputs "")
foreach(code ${_lex_codes})
  list(APPEND _lex_outputs ${GLYPHORA_LEXICON_DIR}/${code}.ytr)
  list(APPEND _lex_reports ${GLYPHORA_LEXICON_DIR}/${code}.txt)
endforeach()
set(_lex_dest ${CMAKE_BINARY_DIR}/bin)

if(NOT CMAKE_CROSSCOMPILING AND NOT GLYPHORA_LIBFUZZER)
  # Built from the sources without sanitizers: it handles millions of words per build.
  add_executable(lexgen ${CMAKE_CURRENT_LIST_DIR}/lexicon/lexgen.cpp ${CMAKE_CURRENT_LIST_DIR}/lexicon/lex_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lexicon/affixes.cpp ${PROJECT_SOURCE_DIR}/engine/lexformat/lex_cipher.cpp ${PROJECT_SOURCE_DIR}/engine/lexformat/lex_dag.cpp)
  target_include_directories(lexgen PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(lexgen PRIVATE -O2 -fno-sanitize=all)
  target_link_options(lexgen PRIVATE -fno-sanitize=all)
  glyph_warnings(lexgen)
  foreach(code ${_lex_codes})
    add_custom_command(OUTPUT ${GLYPHORA_LEXICON_DIR}/${code}.ytr ${GLYPHORA_LEXICON_DIR}/${code}.txt
      COMMAND ${CMAKE_COMMAND} -E make_directory ${GLYPHORA_LEXICON_DIR}
      COMMAND ${CMAKE_COMMAND} -DOUTPUTS=${GLYPHORA_LEXICON_DIR}/${code}.ytr,${GLYPHORA_LEXICON_DIR}/${code}.txt
        -P ${PROJECT_SOURCE_DIR}/data/generate_once.cmake -- $<TARGET_FILE:lexgen>
        --out ${GLYPHORA_LEXICON_DIR}/${code}.ytr --report ${GLYPHORA_LEXICON_DIR}/${code}.txt ${_lex_args_${code}}
      COMMENT "Generating the lexicon ${code}.ytr (unless cached)"
      VERBATIM)
  endforeach()
endif()
# Copies the lexicons and their summary beside zelcore.dll (on Windows presets after
# checking that the native build made them).
string(REPLACE ";" "," _lex_code_arg "${_lex_codes}")
set(_lex_install ${CMAKE_COMMAND} -DDIR=${GLYPHORA_LEXICON_DIR} -DDEST=${_lex_dest} -DCODES=${_lex_code_arg}
  -P ${CMAKE_CURRENT_LIST_DIR}/lexicon/install_lexicons.cmake)
if(TARGET lexgen)
  add_custom_command(OUTPUT ${_lex_dest}/lexicons.txt
    COMMAND ${_lex_install}
    DEPENDS ${_lex_outputs} ${CMAKE_CURRENT_LIST_DIR}/lexicon/install_lexicons.cmake
    COMMENT "Installing the lexicons" VERBATIM)
  add_custom_target(glyph_lexicons ALL DEPENDS ${_lex_dest}/lexicons.txt)
else()
  # No rule makes the files here: the script stops when one is missing.
  add_custom_target(glyph_lexicons ALL COMMAND ${_lex_install} VERBATIM)
endif()
