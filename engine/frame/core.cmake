# zel_run: the top layer as one library. The engine instance and its lifecycle, every export
# (lifecycle, glyph banks, the Asian loader, results), do_zones, the re-recognition of
# full-width runs, parameters, the result stream, the recognition drivers and the split
# pass, the Asian recognition driver, the page orientation test, languages, data loading,
# the Learn dialog, the seams of the drivers and the wiring of the lower layers' tables.
glyph_engine_library(zel_run
  SOURCES instance.cpp api.cpp pending_exports.cpp bank_exports.cpp afe_exports.cpp do_zones.cpp dec_rerecognize.cpp
          wiring.cpp seams.cpp params.cpp result_stream.cpp result_stream_readers.cpp drivers.cpp split_pass.cpp
          afe_driver.cpp layout_orient.cpp language.cpp data_load.cpp learn_dialog.cpp
  WIN32_SOURCES api_win32.cpp drivers_win32.cpp learn_dialog_win32.cpp
  DEPS zel_core zel_ucod zel_records zel_bits zel_binarize zel_classdata zel_classify zel_banks zel_asian
       zel_pagerun zel_wordcorrect zel_lexicon zel_decision zel_lexformat zel_compare zel_reader zel_zones zel_field zel_band zel_layout
       zel_layout_driver zel_zoneimage zel_autozone)
if(GLYPHORA_WIN32)
  target_link_libraries(zel_run PUBLIC gdi32)
endif()

glyph_test(zel_bank_exports_test SOURCES bank_exports_test.cpp DEPS zel_run zel_banks_testing zel_testing)
glyph_test(zel_afe_binding_test SOURCES afe_binding_test.cpp DEPS zel_run zel_testing ovfe_testing)
glyph_test(zel_learn_dialog_test SOURCES learn_dialog_test.cpp DEPS zel_run)
glyph_test(zel_orient_test SOURCES layout_orient_test.cpp DEPS zel_run zel_testing)
