// What the zone model reaches outside itself: the message catalog, the engine's zone list, the
// page table, the tool palette, the page view's canvas and the zone field dialog. Each is one
// hook of the current ZoneHost; the program wires them to its windows and the engine, the
// native build keeps the defaults (English texts, no engine, nothing drawn or asked).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a parameter dialog is given and fills in: kind 0 one choice (radio buttons), 1 choices
// (check boxes), 2 strings, 3 numbers, 4 a date (year, month, day); one value buffer per part,
// each of widths[i] + 1 bytes (choices hold "1" or "0").
struct FieldPrompt {
  std::string caption;
  std::string prompt;
  int32_t no_cancel = 0;  // 1: mandatory, the dialog has no Cancel button
  int32_t kind = 0;
  int32_t count = 0;
  std::string separator;
  char* values[16] = {};
  int32_t widths[16] = {};
  std::string labels[16];  // the choices' labels (kinds 0 and 1)
};

// Overlay pieces the canvas draws for one zone (or every zone with zone = -1).
enum ZoneDrawPiece : int32_t {
  kDrawOutline = 0,   // the zone's outline (toggled: drawn with an inverting pen)
  kDrawHandles = 1,   // the selection handles
  kDrawArrow = 2,     // the reading-order arrow into the zone: coordinates are the label points
                      // of the zone before it and of the zone (x, y, x, y in page pixels)
  kDrawRubber = 3,    // the outline being drawn or dragged (zone -1; coordinates given)
  kDrawBand = 4,      // the tinted band inside a newly drawn outline (not a toggle)
};

struct ZoneHost {
  // Catalog text 0x1600 + index in the UI language.
  std::function<std::string(int32_t index)> text;
  // set_param of the engine with one argument (103: drop zone id, 104: drop every zone);
  // -1 when no engine instance exists.
  std::function<int32_t(int32_t id, int32_t arg)> engine;
  // The current page's zones were edited (zone state 2 of the page table).
  std::function<void()> zones_edited;
  // The tool palette: its line of a type shows `text`; which type line and tool are chosen
  // (tool 0 rectangle, 1 polygon); select a line.
  std::function<void(int32_t type, const std::string& text)> palette_line;
  std::function<int32_t()> palette_type;
  std::function<int32_t()> palette_tool;
  std::function<void(int32_t line)> palette_select;
  // A message box: catalog index, its arguments as printed, the formatted text; kind 2 asks
  // OK/Cancel. Returns 1 for OK.
  std::function<int32_t(int32_t kind, int32_t index, const std::vector<std::string>& args,
                        const std::string& text)>
      message;
  // The field values of a new zone of `type` with outline c (n coordinates): fills the start and
  // end mark-up buffers and answers the zone flags to add (by default zt_ask_fields).
  std::function<uint16_t(void* window, int32_t type, const int16_t* c, int32_t n, char* start, char* end)>
      ask_fields;
  // One parameter dialog (kinds of FieldPrompt); 1 for OK, 0 for Cancel. None by default: every
  // prompt counts as cancelled.
  std::function<int32_t(void* window, FieldPrompt& prompt)> field_dialog;
  // The canvas overlay and cursor; the window is the canvas (null: nothing to draw on).
  std::function<void(void* window, ZoneDrawPiece piece, int32_t zone, const int16_t* coords, int32_t n)> draw;
  std::function<void(void* window, int32_t cursor)> cursor;
};

// The hooks in use; zone_set_host replaces them (an empty hook falls back to the default).
const ZoneHost& zone_host();
void zone_set_host(const ZoneHost& host);
// The default hooks alone (English catalog texts, no engine, no canvas).
ZoneHost zone_default_host();

// The default ask_fields hook, defined with the field reader (zone_fields.cpp) and declared here
// so that the host needs no include of the reader: composes the mark-up of a new zone of type
// `type` with outline c (n coordinates) into the work buffer's start and end strings, asking the
// fields through the host's dialog; returns the zone flags to add (0x2000 when the user says the
// zone continues the previous one).
uint16_t zt_ask_fields(void* window, const int16_t* c, int32_t n, int32_t type);

// Catalog text 0x1600 + index with printf-style %s and %d filled from args in order.
std::string zone_format(int32_t index, const std::vector<std::string>& args);
// Shows catalog message 0x1600 + index through the host (caption 0x1600 + 7). Returns 1 for OK.
int32_t pv_message(void* window, int32_t kind, int32_t index, const std::vector<std::string>& args = {});
