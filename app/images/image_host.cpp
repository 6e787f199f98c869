/*
 * Keeps one process-wide service table, which the shorthands consult at each call, so a newly
 * installed host takes effect at once.
 */
#include "app/images/image_host.h"

#include <cstdlib>

namespace {

// calloc may return null for zero bytes, which would look like exhausted memory.
void* heap_alloc(uint32_t size) { return std::calloc(size ? size : 1, 1); }
void heap_free(void* block) { std::free(block); }
int32_t no_report(int32_t, int32_t, int32_t) { return 0; }
int32_t default_resolution() { return 300; }

const ImageHost kDefaults = {heap_alloc, heap_free, no_report, default_resolution};
ImageHost g_host = kDefaults;

}  // namespace

void img_set_host(const ImageHost* host) {
  // Starting from the defaults keeps members of a previous host from surviving a partial table.
  g_host = kDefaults;
  if (!host) return;
  if (host->alloc) g_host.alloc = host->alloc;
  if (host->free) g_host.free = host->free;
  if (host->report_error) g_host.report_error = host->report_error;
  if (host->page_resolution) g_host.page_resolution = host->page_resolution;
}

const ImageHost& img_host() { return g_host; }

void* img_alloc(uint32_t size) { return g_host.alloc(size); }

void img_free(void* block) {
  if (block) g_host.free(block);
}

int32_t img_report(int32_t group, int32_t code) {
  g_host.report_error(group, kImgSevError, code);
  return 0;
}
