// Test support for the page decision run as the engine drives it: a glyph bank set opened
// for the page whose classes carry chosen alternatives, an engine instance whose character
// list holds boxed characters with texts and output values, the input and output result
// streams in cells of the store's allocator, and the engine's control sequence around one
// run of operation 3. Lines of words can be laid out into characters and an input stream
// by a small font model (advance 10, word space 12, line pitch 50).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/engine_types.h"
#include "engine/decision/dec_testing.h"

struct EngineInstance;
struct GlyphBankSet;

namespace dectest {

class PageRun {
 public:
  // The page's classes, characters and streams for runs of `store`'s languages.
  explicit PageRun(Store& store);
  ~PageRun();
  PageRun(const PageRun&) = delete;
  PageRun& operator=(const PageRun&) = delete;

  // False when the bank set or the streams could not be made.
  bool ready() const { return ready_; }
  EngineInstance* instance() { return instance_; }
  GlyphBankSet* banks() { return banks_; }

  // A class with the given alternatives (best first); its id. A height of 0 or more becomes
  // the element's height.
  int16_t add_class(const std::vector<std::u16string>& alternatives, int32_t height = -1);
  // A character record of class cls with the box (x0, y0, x1, y1), a text and an output
  // value; its number.
  int16_t add_char(int16_t cls, const int16_t (&box)[4], const std::u16string& text, int16_t value = 0);
  std::u16string text_of(int16_t ch);

  // The input stream (after its two header words).
  void set_input(const std::vector<uint16_t>& words);
  const std::vector<uint16_t>& input() const { return input_; }
  // The output stream (after its header) and its capacity word; reset_output() leaves it
  // empty with a capacity of 1, as the engine hands it over.
  std::vector<uint16_t> output();
  int32_t output_capacity();
  void reset_output();

  // Lays out lines of words, a character per code: `class_of` gives the class of a code and
  // whether the character is tall (30 pixels; else 20); the character gets the class's first
  // text. The input stream holds one zone: words apart by 0x9501, lines ended by 0x8100.
  // The character numbers of each word.
  using ClassOf = std::function<int16_t(char16_t code, bool* tall)>;
  std::vector<std::vector<int16_t>> lay_out(const std::vector<std::vector<std::u16string>>& lines,
                                            const ClassOf& class_of);

  struct Options {
    ProgressCallback progress = nullptr;
    // Called after the streams are handed over, right before the run.
    std::function<void(DecisionContext*)> before_run;
  };
  // The engine's control sequence around one page run (operations 1, 7 with every code
  // allowed, 10, 9, 14, 19, 13, 6, 4, 5, 8, the run 3, then 2; values 0 but the character
  // set, the progress callback and the streams); the run's answer.
  int32_t run(DecisionContext* ctx, const Options& options);
  int32_t run(DecisionContext* ctx) { return run(ctx, Options()); }

 private:
  const DecisionIo& io_;
  bool ready_ = false;
  GlyphBankSet* banks_ = nullptr;
  EngineInstance* instance_ = nullptr;
  MemCell in_ = kEmptyCell, out_ = kEmptyCell;
  std::vector<uint16_t> input_;
};

}  // namespace dectest
