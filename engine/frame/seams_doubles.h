// Doubles of the run's seams for tests: a zone reader that builds fixed lists, a decision
// stage that copies the first stream to the output, page analysis that thresholds grey
// rows, banks with scripted alternatives and splits. install_run_doubles() points the seam
// table at them and clears the script.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/frame/seams.h"

namespace zeltest {

struct FakeChar {
  std::u16string text;
  int16_t x0, y0, x1, y1;  // prepared-image pixels
  int16_t element;
  uint8_t style = 0;
  uint8_t brk = 0;
};
struct FakeLine {
  std::vector<std::vector<FakeChar>> words;
  uint8_t kind = 0;
  int16_t pitch = 0;
};
struct FakeAlt {
  std::u16string text;
  uint8_t score;
};
struct FakeSplit {  // per code of the class text: part class and offsets
  std::vector<int16_t> classes;
  std::vector<int32_t> x0, x1, y0, y1;
  int32_t answer = 0;  // 0 split, 1 keep whole, -1 failure
};

struct RunDoubles {
  // Lines of each zone, by the zone's place in the reading order.
  std::vector<std::vector<FakeLine>> zone_lines;
  std::map<int16_t, std::vector<FakeAlt>> alternatives;  // by element
  std::map<int16_t, FakeSplit> splits;                   // by element
  int32_t line_breaks = 1;
  int32_t bin_scale = 1;
  int32_t decision_page_result = 0;  // the answer to command 3
  // what the run did
  std::vector<int32_t> commands;  // dec_control commands in order
  int32_t bin_calls = 0, despeckle_calls = 0, zone_reads = 0, split_calls = 0;
  int32_t banks_open = 0;  // open minus close
  int32_t data_locks = 0;  // cd_lock minus cd_unlock
  std::vector<int32_t> bin_args;  // mode, threshold, smoothing, enlarge, light, kind, rows, columns
};

RunDoubles& run_doubles();
void install_run_doubles();

}  // namespace zeltest
