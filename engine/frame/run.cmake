# Zones, parameters, the result stream and the recognition drivers.
glyph_engine_library(zel_run
  SOURCES zones.cpp
  DEPS zel_core zel_ucod)

glyph_test(zel_zones_test SOURCES zones_test.cpp DEPS zel_run zel_testing)
