# Glyph classification with the generated classifier data: accuracy of every data set on
# held-out font families and sizes (printed before the timings), glyphs per second with
# and without class trees on the Latin data, and the size of the data.
if(TARGET glyphgen_render)
  add_executable(classify_bench ${CMAKE_CURRENT_LIST_DIR}/classify_bench.cpp)
  target_link_libraries(classify_bench PRIVATE glyphgen_render zel_classify zel_core zel_testing benchmark::benchmark)
  target_include_directories(classify_bench PRIVATE ${PROJECT_SOURCE_DIR})
  get_property(_sets GLOBAL PROPERTY GLYPHORA_CLASSIFIER_SETS)
  set(_files "")
  foreach(_set ${_sets})
    string(TOUPPER ${_set} _up)
    list(APPEND _files "${_set}=${GLYPHORA_${_up}_OCR}")
    add_dependencies(classify_bench glyph_${_set}_data)
  endforeach()
  string(REPLACE ";" "," _files "${_files}")
  target_compile_definitions(classify_bench PRIVATE GLYPHORA_CLASSIFIER_FILES="${_files}")
endif()
