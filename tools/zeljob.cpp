// The main job natively: zeljob [-l LANGUAGE] [-r DPI] [-q] PAGE [OUTPUT], the road of
// tools/zeljob_core.h with the engine's libraries linked in instead of zelcore.dll under
// Wine, for speed and for machines without Wine. The engine's data folder is the program's
// own folder, where the build puts the lexicons, the classifier data (latin.ocr), the
// decision data (decision.ctl) and the code tables (*.cvt); the data a Windows build carries
// as resources of the library are read from those files by a resource finder.
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/frame/drivers.h"
#include "engine/frame/result_stream.h"
#include "engine/base/large_pages.h"
#include "engine/base/shim.h"
#include "engine/zelcore.h"
#include "tools/zeljob_core.h"

namespace {

std::string g_folder;  // the data folder, ending in '/'

// A resource NAME of type TYPE is the file <folder><name>.<type>, both lower case, mapped
// read-only as a Windows module's resources are: a page run opens its resources about a
// hundred times, and reading each into a growing buffer copied them several times over.
struct MappedFile {
  void* at;
  size_t size;
};
bool find_file_resource(const char* name, const char* type, ShimResource* out) {
  std::string file = g_folder;
  for (const char* p = name; *p; ++p) file.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  file.push_back('.');
  for (const char* p = type; *p; ++p) file.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  const int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  void* at = MAP_FAILED;
  // An empty file is no resource (nothing to map); nor is one of 4 GB or more.
  if (fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<uint64_t>(st.st_size) < 0xFFFFFFFFu)
    at = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (at == MAP_FAILED) return false;
  out->data = static_cast<const uint8_t*>(at);
  out->size = static_cast<uint32_t>(st.st_size);
  out->handle = new MappedFile{at, static_cast<size_t>(st.st_size)};
  return true;
}
void release_file_resource(ShimResource* res) {
  auto* m = static_cast<MappedFile*>(res->handle);
  if (m) munmap(m->at, m->size);
  delete m;
  res->handle = nullptr;
}
const ShimResourceFinder kFileResources = {find_file_resource, release_file_resource};

int32_t run_ocr(EngineInstance* ins, std::vector<uint16_t>* words) {
  HeapBlock block{nullptr, 0, 0, false};
  const int32_t r = eng_do_ocr(ins, &kHeapBlockOps, &block, false);
  if (r == 0 && block.data) {
    words->resize(block.size / 2);
    std::memcpy(words->data(), block.data, words->size() * 2);
  }
  heap_block_free(&block);
  return r;
}

bool replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

std::string program_folder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  std::string p(path, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/') + 1);
}

}  // namespace

// The program's page-sized buffers (the page read, its grey, the enlarged page and its bits)
// are vectors: their blocks get large pages (large_pages.h) before they are first touched.
// Every plain form is replaced, so that each block is freed by the allocator that made it.
void* operator new(size_t bytes) {
  void* p = lp_malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t bytes) { return operator new(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return lp_malloc(bytes ? bytes : 1); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return lp_malloc(bytes ? bytes : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // A fixed threshold keeps page-sized buffers (4 MB and more) in their own mappings, so a freed
  // one goes back to the system: glibc otherwise raises the threshold past the first freed page
  // buffer and later ones stay in the heap (a decoded PNG page cost 8 MB of peak memory more).
  // Smaller blocks stay in the heap: mapping every block over 128 KB cost 17 % more CPU.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  // Setting the threshold also fixes the heap's trim threshold at its default of 128 KB: the
  // classifier's work block of a glyph (a few hundred KB) then gave its pages back to the system
  // at every glyph and took them again at the next (a fifth of a page's CPU in brk and page
  // faults). Twice the mapping threshold, as glibc's own adjustment would set it.
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
  zeljob::Options o;
  zeljob::PageImage page;
  if (const int rc = zeljob::prepare(argc, argv, &o, &page)) return rc;
  std::string message;
  if (!o.quiet) std::fprintf(stderr, "zeljob: engine linked in (native)\n");
  g_folder = program_folder();
  shim_set_resource_finder(&kFileResources);
  zeljob::Engine e;
  e.set_param = set_param;
  e.set_language = set_zel_language;
  e.do_zones = do_zones;
  e.prep_coords = zel6_prep_coords;
  e.read_one = zel6_read_one;
  e.free_coords = zel6_free_coords;
  e.ocr = run_ocr;
  e.ins = zel7_init(nullptr, g_folder.c_str(), nullptr, zeljob::engine_report, nullptr);
  if (!e.ins) {
    std::fprintf(stderr, "zeljob: the engine cannot be started\n");
    return zeljob::kExitFailed;
  }
  std::string text;
  int rc = zeljob::recognise(e, o, &page, &text, &message);
  if (rc == zeljob::kExitOk) {
    rc = zeljob::deliver(o, text, replace_file, &message);
  }
  zel7_upset(e.ins);
  shim_set_resource_finder(nullptr);
  if (rc != zeljob::kExitOk) std::fprintf(stderr, "zeljob: %s; nothing was written\n", message.c_str());
  return rc;
}
