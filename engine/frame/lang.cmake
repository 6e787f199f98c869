# Languages, code tables and data loading.
glyph_engine_library(zel_lang SOURCES cvt_table.cpp DEPS zel_core)
glyph_test(zel_cvt_table_test SOURCES cvt_table_test.cpp DEPS zel_lang)
add_dependencies(zel_cvt_table_test glyph_cvt_tables)
