// The callback set through which every text writer reaches its output, its memory and the
// engine's result readers (ConverterIo), and the two bindings the adapters give it: the job's
// output file and a growing memory buffer.
//
// A writer copies the ten slots at creation, calls open once with (0, 0), writes through
// write/seek/tell, reads each element's text and box through the two readers, and calls close
// once when it is closed. The file binding opens g_export_path for update without truncating
// it ("rt+" for the RTF writers and the table text, so that each line feed reaches the file
// as CR LF on Windows; "rb+" for the Unicode writer). The memory binding appends to one
// module-wide buffer that grows 200 bytes at a time; it refuses to be read, and its tell
// answers 1 so that a writer never finds it empty and never writes a byte-order mark into it.
#pragma once
#include <cstdint>
#include <string>

#include "engine/base/engine_types.h"

struct ConverterIo {
  void* (*open)(int32_t, int32_t);                               // the stream, null when it cannot be opened
  int32_t (*close)(void* stream);
  int32_t (*read)(void* stream, void* bytes, int32_t count);
  int32_t (*write)(void* stream, const void* bytes, int32_t count);
  int32_t (*seek)(void* stream, int32_t offset, int32_t origin);  // origins 0 begin, 1 current, 2 end
  int32_t (*tell)(void* stream);
  void* (*alloc)(uint32_t size);
  void (*free)(void* p);
  // Text of an element: zero-terminated UCOD codes, at most 15 and the terminator.
  void (*read_char)(int32_t user, int32_t element, UCOD* out);
  // Box of an element: x0, y0, x1, y1 in pixels of the page.
  void (*read_coords)(int32_t user, int32_t element, uint16_t* out);
};

// The output path of the current export (the dispatcher's copy of the temporary output path).
extern std::string g_export_path;

// The file binding on g_export_path: binary ("rb+") or text ("rt+").
ConverterIo exp_file_io(bool binary);
// The memory binding.
ConverterIo exp_memory_io();

// The module-wide memory buffer of the memory binding.
struct ExpMemoryBuffer {
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  uint32_t length = 0;
  bool failed = false;  // a write found no memory to grow: the conversion is incomplete
};
const ExpMemoryBuffer& exp_memory_buffer();
// Hands the buffer to the caller (who frees it with mem_free) and leaves the binding empty.
uint8_t* exp_memory_take(uint32_t* length);
// Frees the buffer.
void exp_memory_release();

// Growth of the memory buffer, and the room a write keeps free.
constexpr uint32_t kExpMemoryStep = 200;
constexpr uint32_t kExpMemorySlack = 10;
// The memory binding's report of a read (group kOutErrGroup, code kOutErrPageCode); a failed
// growth reports kOutErrNoMemory.
constexpr int32_t kOutErrMemoryRead = 0x3003;

// The engine's readers behind the two reader slots (the user value is ignored); an element
// the engine cannot read gives an empty text and a zero box.
void exp_read_char(int32_t user, int32_t element, UCOD* out);
void exp_read_coords(int32_t user, int32_t element, uint16_t* out);
// The engine's readers those two call: the engine linked in by default; a program that binds
// the engine library installs the library's (null restores the linked-in ones).
using EngineReadOne = int32_t(ZEL_CALL*)(int32_t element, UCOD* text);
using EngineReadCoords = int32_t(ZEL_CALL*)(int32_t element, int16_t* box);
void exp_set_engine_readers(EngineReadOne read_one, EngineReadCoords read_coords);
