# Where the generated data are cached, outside the build tree:
#   ${GLYPHORA_DATA_CACHE:-$HOME/.cache/glyphora-data}/<kind>-<hash>/...
# Each kind's <hash> is made from a key of its generator's inputs, so that a fresh build tree
# with a warm cache reuses the files (data/generate_once.cmake) and a changed input makes new
# data under a new key.
if(DEFINED ENV{GLYPHORA_DATA_CACHE})
  set(GLYPHORA_DATA_CACHE_ROOT $ENV{GLYPHORA_DATA_CACHE})
else()
  set(GLYPHORA_DATA_CACHE_ROOT $ENV{HOME}/.cache/glyphora-data)
endif()

# glyph_key_append_hashes(<var> [WITH_PATHS] <files>...): appends one line per file to the key in
# <var>, its SHA256 (after its path with WITH_PATHS).
function(glyph_key_append_hashes var)
  cmake_parse_arguments(A "WITH_PATHS" "" "" ${ARGN})
  set(_key "${${var}}")
  foreach(f ${A_UNPARSED_ARGUMENTS})
    file(SHA256 ${f} _h)
    if(A_WITH_PATHS)
      string(APPEND _key "${f} ${_h}\n")
    else()
      string(APPEND _key "${_h}\n")
    endif()
  endforeach()
  set(${var} "${_key}" PARENT_SCOPE)
endfunction()
