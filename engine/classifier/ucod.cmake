# UCOD string helpers, the classifier's square root and the packed-glyph quarter turn.
glyph_engine_library(zel_ucod SOURCES ucod.cpp DEPS zel_core)
glyph_test(zel_ucod_test SOURCES ucod_test.cpp DEPS zel_ucod)
