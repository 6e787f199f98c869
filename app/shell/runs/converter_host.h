// The program's host of the outside converter binding (converter_host.cpp).
#pragma once
#include "app/output/converter_io.h"

// Installs the host: the library from the program folder, the shell's progress and reporter.
void exp_install_converter_host();
// Copies the destination and the PDF switches of the settings, and the batch and DDE modes,
// into the binding's job values.
void exp_converter_sync_settings();
// The engine readers handed to the library; none set: the engine table's.
struct ConverterReaders {
  EngineReadOne read_one = nullptr;
  EngineReadCoords read_coordinates = nullptr;
};
void exp_set_converter_readers(const ConverterReaders& readers);
