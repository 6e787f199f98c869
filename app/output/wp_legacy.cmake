# The body writers of the older word-processor and document formats (DCA, DisplayWrite,
# Word for DOS, MultiMate, WordPerfect 4.2, WordStar, WordStar 2000); the padding to 128-byte
# records is the Unicode writer's.
glyph_library(glyph_output_legacy_bodies
  SOURCES wp_legacy_dos.cpp wp_msword.cpp wp_legacy_ibm.cpp
  DEPS glyph_output_legacy glyph_output_writers)

glyph_test(glyph_output_legacy_bodies_test
  SOURCES wp_legacy_dos_test.cpp wp_msword_test.cpp wp_legacy_ibm_test.cpp testing/wp_fixtures.cpp
          wp_legacy_readback_test.cpp testing/wp_readers.cpp
  DEPS glyph_output_legacy_bodies glyph_output_testing)
