// Synthetic pages placed in the engine, so that zel6_read_one and zel6_read_coordinates
// answer for them as they do after a run: the fixture makes the engine's instance, gives it
// empty result lists detached as a run leaves them, prepares them as a host does before
// reading, and adds one character record per element with its text and box. block() wraps
// stream words in the result block's two header words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct EngineInstance;

namespace outtest {

struct Box {
  int16_t x0, y0, x1, y1;
};

class SyntheticPage {
 public:
  SyntheticPage();
  ~SyntheticPage();
  SyntheticPage(const SyntheticPage&) = delete;
  SyntheticPage& operator=(const SyntheticPage&) = delete;

  bool ready() const { return ready_; }
  // A new element with this text (at most 15 codes) and box; its index (0xFFFF on failure).
  uint16_t element(const std::u16string& text, Box box = {0, 0, 0, 0});
  // Elements for each character of text, one code each, boxes side by side from x.
  std::vector<uint16_t> elements(const std::u16string& text, int16_t x = 0);

 private:
  EngineInstance* ins_ = nullptr;
  bool ready_ = false;
};

// Word 0 the count, word 1 the capacity, then the words.
std::vector<uint16_t> block(const std::vector<uint16_t>& words);

// Stream tags the tests write.
constexpr uint16_t kLineEnd = 0x8100, kSpace = 0x81FE, kUnknown = 0x81FF, kGap = 0x81F9;
constexpr uint16_t zone_start(int k) { return static_cast<uint16_t>(0x9600 + k); }
constexpr uint16_t spaces(int n) { return static_cast<uint16_t>(0x9500 + n); }
constexpr uint16_t counted(int high, int n) { return static_cast<uint16_t>(0xA000 + (high << 8) + n); }

}  // namespace outtest
