# The PDF formatter's page builder: an A4 300-dpi Group 4 page (made from the corpus page)
# written at 300 and 150 dpi with and without its text layer, and grey and colour pages
# as JPEG; bytes of the source TIFF and of each PDF, and time per page.
add_executable(pdf_pages_bench ${CMAKE_CURRENT_LIST_DIR}/pdf_pages_bench.cpp)
target_link_libraries(pdf_pages_bench PRIVATE tqpdf_builder img_codecs benchmark::benchmark)
target_include_directories(pdf_pages_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(pdf_pages_bench PRIVATE GLYPHORA_SAMPLE_PAGE="${PROJECT_SOURCE_DIR}/samples/page.tif")
glyph_warnings(pdf_pages_bench)
