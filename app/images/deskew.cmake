# Deskew library of the main program: skew detection, run components and component
# filters, 1-bit rotation, grey and colour rotation.
glyph_library(img_deskew
  SOURCES
    skew_detect.cpp
    run_components.cpp
    rotate_bilevel.cpp
    rotate_grey.cpp
    page_filters.cpp
  DEPS img_codecs zel_bits)

glyph_test(img_deskew_test
  SOURCES
    deskew_test_page.cpp
    skew_detect_test.cpp
    run_components_test.cpp
    rotate_bilevel_test.cpp
    rotate_grey_test.cpp
    page_filters_test.cpp
  DEPS img_deskew zel_testing)
