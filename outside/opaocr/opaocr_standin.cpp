// The Arabic recognizer stand-in (see opaocr.h): a script of answers and zone texts, a call
// log, and the strips of each zone kept and reassembled (strips arrive bottom first, each
// bottom row first, inverted).
#include "outside/opaocr/opaocr.h"

#include "outside/rtl_script/rtl_script.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ARENA_POISON(p, n) ((void)(p), (void)(n))
#define ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

struct Zone {
  uint32_t width = 0, height = 0;
  std::vector<std::vector<uint8_t>> strips;
  std::vector<uint8_t> image;
};

struct State {
  bool scripted = false;
  int32_t init = 0, setup = 0, strip = 0, recognize = 0;
  std::vector<std::string> texts;
  size_t next_text = 0;
  std::string calls;
  std::vector<uint8_t> init_record;
  std::vector<Zone> zones;
};
State& st() {
  static State s;
  return s;
}

// The recognizer's own memory for the texts it hands out.
alignas(16) char g_arena[65536];
size_t g_arena_used = 0;

void log(const std::string& s) { rtl_script::log(st().calls, s); }

int32_t parse(const char* text) {
  State fresh;
  fresh.scripted = true;
  const int32_t bad = rtl_script::each_line(text, [&](const std::string& key, const std::string& value) {
    const int32_t v = std::atoi(value.c_str());
    if (key == "zone") fresh.texts.push_back(rtl_script::from_hex(value));
    else if (key == "init") fresh.init = v;
    else if (key == "setup") fresh.setup = v;
    else if (key == "strip") fresh.strip = v;
    else if (key == "recognize") fresh.recognize = v;
    else return false;
    return true;
  });
  st() = bad ? State{} : fresh;
  return bad;
}

void reassemble(Zone& z) {
  const uint32_t bytes = z.width / 8;
  z.image.assign(static_cast<size_t>(bytes) * z.height, 0);
  for (size_t s = 0; s < z.strips.size(); ++s)
    for (uint32_t k = 0; k < 32; ++k) {
      const uint32_t from_bottom = static_cast<uint32_t>(s) * 32 + k;
      if (from_bottom >= z.height) continue;
      const uint8_t* src = z.strips[s].data() + static_cast<size_t>(k) * bytes;
      uint8_t* dst = z.image.data() + static_cast<size_t>(z.height - 1 - from_bottom) * bytes;
      for (uint32_t x = 0; x < bytes; ++x) dst[x] = static_cast<uint8_t>(~src[x]);
    }
}

}  // namespace

extern "C" {

int32_t RTL_CALL opaocr_standin_script(const char* text) { return parse(text); }
const char* RTL_CALL opaocr_standin_calls() { return st().calls.c_str(); }

const uint8_t* RTL_CALL opaocr_standin_init_record(int32_t* size) {
  if (size) *size = static_cast<int32_t>(st().init_record.size());
  return st().init_record.data();
}

const uint8_t* RTL_CALL opaocr_standin_image(int32_t zone, int32_t* width, int32_t* rows) {
  if (zone < 0 || static_cast<size_t>(zone) >= st().zones.size()) return nullptr;
  Zone& z = st().zones[static_cast<size_t>(zone)];
  reassemble(z);
  if (width) *width = static_cast<int32_t>(z.width);
  if (rows) *rows = static_cast<int32_t>(z.height);
  return z.image.data();
}

int32_t RTL_CALL AOCRInit(AocrInitRecord* record) {
  if (!st().scripted) parse(rtl_script::from_file_named_by("OPAOCR_SCRIPT").c_str());
  log("init");
  const uint8_t* p = reinterpret_cast<const uint8_t*>(record);
  st().init_record.assign(p, p + sizeof *record);
  ARENA_UNPOISON(g_arena, sizeof g_arena);
  g_arena_used = 0;
  return st().init;
}

int32_t RTL_CALL AOCRSetup(AocrSetupRecord* record) {
  log("setup " + std::to_string(record->width) + " " + std::to_string(record->height));
  Zone z;
  z.width = record->width, z.height = record->height;
  st().zones.push_back(z);
  return st().setup;
}

int32_t RTL_CALL AOCRAddStrip(const uint8_t* strip) {
  log("strip");
  if (st().zones.empty()) return -1;
  Zone& z = st().zones.back();
  z.strips.emplace_back(strip, strip + static_cast<size_t>(z.width / 8) * 32);
  return st().strip;
}

int32_t RTL_CALL AOCRSetBlocks() { return log("setblocks"), 0; }

int32_t RTL_CALL AOCRRecognize(char** text, int32_t* length, int32_t* spare) {
  State& s = st();
  const std::string t = s.next_text < s.texts.size() ? s.texts[s.next_text] : std::string();
  ++s.next_text;
  log("recognize " + std::to_string(t.size()));
  if (s.recognize != 0) return s.recognize;
  if (g_arena_used + t.size() + 1 > sizeof g_arena) return -1;
  char* out = g_arena + g_arena_used;
  std::memcpy(out, t.data(), t.size());
  out[t.size()] = 0;
  g_arena_used += t.size() + 1;
  *text = out;
  *length = static_cast<int32_t>(t.size());
  if (spare) *spare = 0;
  return 0;
}

int32_t RTL_CALL AOCRGatesToTxt() { return 0; }
int32_t RTL_CALL AOCRGatesToRtf() { return 0; }
int32_t RTL_CALL AOCRGatesToHtm() { return 0; }

void RTL_CALL AOCRClose() {
  log("close");
  // The page's texts are gone.
  std::memset(g_arena, 0xDD, sizeof g_arena);
  ARENA_POISON(g_arena, sizeof g_arena);
}

}  // extern "C"
