// The services the page-image code takes from the program around it: the zeroing
// allocator and its free, the error reporter and the current page's resolution.
// The application shell installs its own; until then plain heap memory is used,
// errors go nowhere and the page resolution is 300.
#pragma once
#include <cstdint>

typedef void* (*ImgAllocFn)(uint32_t size);  // a block cleared to zero, or null
typedef void (*ImgFreeFn)(void* block);      // null is ignored

struct ImageHost {
  ImgAllocFn alloc;
  ImgFreeFn free;
  int32_t (*report_error)(int32_t group, int32_t severity, int32_t code);
  int32_t (*page_resolution)();
};

// Installs the host's services; null restores the defaults. Null members keep their defaults.
void img_set_host(const ImageHost* host);
const ImageHost& img_host();

// Shorthands for the installed services.
void* img_alloc(uint32_t size);
void img_free(void* block);
int32_t img_report(int32_t group, int32_t code);  // severity 0xC0

constexpr int32_t kImgErrGroupRaster = 0x1300;
constexpr int32_t kImgSevError = 0xC0;

// Main-program results.
constexpr int32_t kImgOutOfMemory = -773;
constexpr int32_t kImgNoFile = -801;
constexpr int32_t kImgBadFile = -805;
constexpr int32_t kImgUnsupportedCompression = -830;
