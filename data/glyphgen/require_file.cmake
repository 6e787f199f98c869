# Fails the build with a clear message when generated data is missing from the cache.
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "Generated data missing: ${FILE}. Build the native preset first; it makes the file.")
endif()
