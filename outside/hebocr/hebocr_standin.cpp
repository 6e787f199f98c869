// The Hebrew recognizer stand-in (see hebocr.h): a script of zone texts and exceptions, a call
// log and the packed DIBs received. An exception is a structured exception in the Windows
// builds (RaiseException) and a C++ exception natively.
#include "outside/hebocr/hebocr.h"

#include "outside/rtl_script/rtl_script.h"

#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// One "zone" line of the script. A line sets either the text or one of the flags, so a zone that
// raises has an empty text.
struct Zone {
  std::string text;
  bool raise_doocr = false, raise_size = false;
};
struct State {
  bool scripted = false;
  std::vector<Zone> script;
  // Starts at -1 and is advanced by each K_GiveBitnmap, so the first bitmap belongs to zone 0.
  int32_t current = -1;  // the zone being read
  std::string calls;
  std::vector<std::vector<uint8_t>> dibs;
};
State& st() {
  static State s;
  return s;
}

void log(const std::string& s) { rtl_script::log(st().calls, s); }

int32_t parse(const char* text) {
  // The script is built in a separate state and stored only at the end. A good script thereby also
  // clears the log, the bitmaps and the position; a bad one leaves an empty, unscripted state.
  State fresh;
  fresh.scripted = true;
  const int32_t bad = rtl_script::each_line(text, [&](const std::string& key, const std::string& value) {
    if (key != "zone") return false;
    Zone z;
    if (value == "raise_doocr") z.raise_doocr = true;
    else if (value == "raise_size") z.raise_size = true;
    else z.text = rtl_script::from_hex(value);
    fresh.script.push_back(z);
    return true;
  });
  st() = bad ? State{} : fresh;
  return bad;
}

// Before the first bitmap and past the last script line this is a default zone: empty text and no
// exception.
Zone current() {
  const State& s = st();
  return s.current >= 0 && static_cast<size_t>(s.current) < s.script.size() ? s.script[static_cast<size_t>(s.current)]
                                                                             : Zone{};
}

[[noreturn]] void raise() {
#if defined(_WIN32)
  RaiseException(0xE0484542u, 0, 0, nullptr);
#endif
  // In the Windows builds this is reached only if a handler resumes execution after
  // RaiseException; it keeps the promise not to return.
  throw 1;
}

// Reads byte by byte, least significant first, so p needs no alignment. The top byte is cast
// before the shift to keep it out of the sign bit.
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

extern "C" {

int32_t RTL_CALL hebocr_standin_script(const char* text) { return parse(text); }
// The pointer is into the live log, so copy the text before the next call that logs or replaces
// the script.
const char* RTL_CALL hebocr_standin_calls() { return st().calls.c_str(); }
const uint8_t* RTL_CALL hebocr_standin_dib(int32_t zone, int32_t* size) {
  if (zone < 0 || static_cast<size_t>(zone) >= st().dibs.size()) return nullptr;
  const std::vector<uint8_t>& d = st().dibs[static_cast<size_t>(zone)];
  if (size) *size = static_cast<int32_t>(d.size());
  return d.data();
}

void RTL_CALL K_GiveBitnmap(void* dib, int32_t x_res, int32_t) {
  State& s = st();
  // parse assigns into the same static object, so the reference s remains valid and sees the new
  // script.
  if (!s.scripted) parse(rtl_script::from_file_named_by("HEBOCR_SCRIPT").c_str());
  ++s.current;
#if defined(_WIN32)
  const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(static_cast<HGLOBAL>(dib)));
#else
  const uint8_t* p = static_cast<const uint8_t*>(dib);
#endif
  if (!p) return log("give none");
  // The packed DIB's size from its header: the header, the colour table, the rows.
  const int32_t width = static_cast<int32_t>(get32(p + 4)), height = static_cast<int32_t>(get32(p + 8));
  const uint32_t bits = p[14] | p[15] << 8, used = get32(p + 32);
  // A zero count means the full table for up to 8 bits: 1 bit gives 2 colours, 8 bits give 256,
  // and 24 bits none.
  const uint32_t colours = used ? used : bits <= 8 ? 1u << bits : 0;
  // Rows are padded to 4 bytes: 100 pixels of 1 bit give (100 + 31) / 32 * 4 = 16.
  const uint32_t stride = (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
  // With a 40-byte header, 2 colours and 50 such rows this is 40 + 8 + 800 = 848. A negative
  // height marks a top-down bitmap, so its absolute value is used.
  const uint32_t size = get32(p) + 4 * colours + stride * static_cast<uint32_t>(height < 0 ? -height : height);
  s.dibs.emplace_back(p, p + size);
#if defined(_WIN32)
  GlobalUnlock(static_cast<HGLOBAL>(dib));
#endif
  log("give " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(x_res));
}

void RTL_CALL K_InsertDetailsOcr(int32_t, int32_t table, int32_t) { log("details " + std::to_string(table)); }
void RTL_CALL K_SetFuncToViewBitmap(KProgress) { log("view"); }
void RTL_CALL K_SetKindOfViewBitmap(int32_t kind) { log("kind " + std::to_string(kind)); }

int32_t RTL_CALL K_DoOcr(KRect r, int32_t) {
  log("doocr " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
      std::to_string(r.bottom));
  // The call is logged first, so the log shows the one that raised.
  if (current().raise_doocr) raise();
  return 0;
}

int32_t RTL_CALL K_GetSizeofText() {
  const Zone z = current();
  log("size " + std::to_string(z.text.size()));
  if (z.raise_size) raise();
  // The terminator isn't counted, so a caller needs one byte more than this for the whole text.
  return static_cast<int32_t>(z.text.size());
}

int32_t RTL_CALL K_GetOcrText(char* buffer, int32_t room) {
  log("text " + std::to_string(room));
  const std::string t = current().text;
  if (room <= 0) return 0;
  // One byte is reserved for the terminator: five letters with room 4 copy 3, set buffer[3] to 0
  // and return 3.
  const size_t n = t.size() < static_cast<size_t>(room - 1) ? t.size() : static_cast<size_t>(room - 1);
  std::memcpy(buffer, t.data(), n);
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}

int32_t RTL_CALL K_GetNumberOfRects() { return 0; }
int32_t RTL_CALL K_GiveAllRects(void*) { return 0; }
// Only logs; the position in the script moves on with the next K_GiveBitnmap, not here.
void RTL_CALL K_FreeOCR(int32_t one) { log("free " + std::to_string(one)); }

}  // extern "C"
