# Copies every <code>.ytr of DIR into DEST and writes DEST/lexicons.txt from the
# per-language reports. Stops with a clear message when a lexicon is missing.
# CODES: the language codes, separated by commas.
string(REPLACE "," ";" CODES "${CODES}")
file(MAKE_DIRECTORY ${DEST})
set(summary "# code words-offered kept pruned tries largest-trie pairs triples bytes forms-made forms-offered expansion-bytes\n")
foreach(code ${CODES})
  if(NOT EXISTS ${DIR}/${code}.ytr)
    message(FATAL_ERROR "lexicon ${DIR}/${code}.ytr is missing: build the native preset first")
  endif()
  file(COPY ${DIR}/${code}.ytr DESTINATION ${DEST})
  if(EXISTS ${DIR}/${code}.txt)
    file(READ ${DIR}/${code}.txt line)
    string(APPEND summary "${line}")
  endif()
endforeach()
file(WRITE ${DEST}/lexicons.txt "${summary}")
