# The zone reader's line pipeline: line reader, components, segments, word-space
# threshold, slant, classification dispatch and the passes over a segment's candidates.
# One library for the whole pipeline: the cutting fragment adds its sources to it with
# target_sources(zel_reader PRIVATE ...), so stages that call each other need no cycle
# between libraries.
glyph_engine_library(zel_reader
  SOURCES zr_stages.cpp
  DEPS zel_compare zel_core)
