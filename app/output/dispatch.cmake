# The export dispatcher (routing table, byte stream, legacy run, 8-bit and double-byte text)
# and the output format tables with their rules.
glyph_library(glyph_output_dispatch
  SOURCES export_dispatch.cpp export_job.cpp eightbit_text.cpp format_tables.cpp converter_binding.cpp rtl_writers.cpp
  DEPS glyph_output_legacy_bodies kit_files)

glyph_test(glyph_output_dispatch_test
  SOURCES export_dispatch_test.cpp format_tables_test.cpp converter_binding_test.cpp rtl_writers_test.cpp
          testing/wp_fixtures.cpp
  DEPS glyph_output_dispatch glyph_output_testing)
