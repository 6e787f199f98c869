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

# glyph_data_resources(<target> <rc_file> <fragment> <files> <generator target>): makes the
# resource script rc_file of target carry generated data files: the script includes the
# fragment (a .rc file naming the files), and the resource compiler finds the fragment and
# the files through the folders of the two; the script is rebuilt when any of them changes
# (a script that carries several kinds of data keeps the dependencies of each).
function(glyph_data_resources target rc_file fragment files generator)
  get_filename_component(_fragment_dir ${fragment} DIRECTORY)
  list(GET files 0 _first)
  get_filename_component(_data_dir ${_first} DIRECTORY)
  target_include_directories(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:RC>:${_fragment_dir}> $<$<COMPILE_LANGUAGE:RC>:${_data_dir}>)
  set_property(SOURCE ${rc_file} APPEND PROPERTY OBJECT_DEPENDS ${files} ${fragment})
  add_dependencies(${target} ${generator})
endfunction()
