# The test pages of the Greek and Cyrillic data's whole-page benchmark (bench/scriptpages,
# made by its make-pages.sh with this program).
if(NOT GLYPHORA_WIN32 AND NOT GLYPHORA_LIBFUZZER)
  find_package(Freetype)
  if(Freetype_FOUND OR FREETYPE_FOUND)
    add_executable(script_page ${CMAKE_CURRENT_LIST_DIR}/script_page.cpp)
    target_link_libraries(script_page PRIVATE img_codecs Freetype::Freetype)
    target_include_directories(script_page PRIVATE ${PROJECT_SOURCE_DIR})
    glyph_warnings(script_page)
  endif()
endif()
