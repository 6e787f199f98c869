// The common record of the image-file reader and the scanner sessions: an operation
// table of seven slots, a parameter block and a chain of extension tables, so that the
// page pipeline takes pages from a file and from a scanner in the same way.
#pragma once
#include <cstdint>

struct ImageSource;

struct ImageSourceOps {
  int32_t (*open)(ImageSource* src, const char* path);                               // slot 0
  int32_t (*close)(ImageSource* src);                                                 // slot 1
  int32_t (*seek_row)(ImageSource* src, int32_t row);                                 // slot 2
  int32_t (*read_rows)(ImageSource* src, uint8_t* dst, int32_t count, int32_t stride);  // slot 3
  int32_t (*release)(ImageSource* src);                                               // slot 4
  int32_t (*set_param)(ImageSource* src, int32_t param, int32_t value);               // slot 5
  int32_t (*spare)(ImageSource* src);                                                 // slot 6
};

struct ImageSourceParams {
  const char* path;
  int32_t reserved;
  uint32_t mode;  // bit 0: may be opened for reading (the pipeline passes 4097)
  int32_t width;
  int32_t rows;
  int32_t bytes_per_row;
  int32_t total_bytes;
  int32_t resolution;
  void* state;  // the source's private state
};

typedef void (*ImageSourceExtFn)();  // cast to the entry's own type by code
struct ImageSourceExtEntry {
  ImageSourceExtFn fn;
  int32_t code;
};
struct ImageSourceExtTable {
  int32_t count;
  ImageSourceExtEntry* entries;
  ImageSourceExtTable* next;
};

// Extension codes.
constexpr int32_t kExtNextRowChanges = 2;  // int32_t (*)(ImageSource*, uint16_t* changes)
constexpr int32_t kExtSelectPage = 5;      // int32_t (*)(ImageSource*, const char* path, int32_t page)

struct ImageSource {
  const ImageSourceOps* ops;
  ImageSourceParams params;
  ImageSourceExtTable* ext;
  char path[261];
};

// The entry of `code` in the source's extension chain, or null.
ImageSourceExtFn image_source_ext(const ImageSource* src, int32_t code);
