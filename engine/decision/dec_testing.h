// Test support for the decision stage: a DecisionIo over the moving allocator whose
// decision-data reader serves a byte vector (channel 7) and whose files (channel 25) are
// in memory, the generated decision data, and a store with one loaded language.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/decision/dec_state.h"

namespace dectest {

struct Host {
  std::vector<uint8_t> data;                              // the decision data
  std::map<std::string, std::vector<uint8_t>> files;      // channel 25, by name
  std::vector<std::string> opened;                        // names asked for on channel 25
};

// The process-wide host the table's functions serve.
Host& host();
// Resets the host to the given decision data, no files, and a fresh moving allocator.
void reset(const std::vector<uint8_t>& data);
// A DecisionIo over the host (store empty).
DecisionIo io_table();
// The decision data the build generated (empty when the file is missing).
const std::vector<uint8_t>& generated_data();
// A big-endian lexicon head: language number, 16-byte header, type, two script bytes and the
// pair records (code, code, score, score).
std::vector<uint8_t> lexicon_head(int32_t language, const std::vector<LexiconPair>& pairs);

// A zero-terminated UCOD copy of a UTF-16 literal.
std::vector<UCOD> ucod(const std::u16string& s);

// A store with the given data; ctx loads `language` (null when that fails).
class Store {
 public:
  explicit Store(const std::vector<uint8_t>& data);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  DecisionIo io;
  DecisionContext* load(int32_t language);
};

// Opens a language of the store for a run (control operation 1, every code allowed) and
// keeps its state locked; closes it again. `ctx` is null when the load failed.
DecisionContext* open_run(Store& store, int32_t language);
void close_run(DecisionContext* ctx);

}  // namespace dectest
