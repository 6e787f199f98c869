// Stand-in of an engine library of another version: a "zelcore.dll" with the entries the
// main program imports (the five by ordinal and the rest by name) whose get_zel_version answers
// 2048 and whose other entries do nothing and answer 0, for tests of the program's version check.
#include <cstdint>

extern "C" {
__declspec(dllexport) int32_t __cdecl get_zel_version() { return 2048; }
__declspec(dllexport) void* __cdecl zel6_init() { return nullptr; }
#define ZEL_STUB(name) \
  __declspec(dllexport) int32_t __cdecl name() { return 0; }
ZEL_STUB(set_param)
ZEL_STUB(zel6_upset)
ZEL_STUB(set_external_func)
ZEL_STUB(set_zel_language)
ZEL_STUB(do_ocr_separ)
ZEL_STUB(do_zones)
ZEL_STUB(zel_new_shapes)
ZEL_STUB(zel_load_shapes)
ZEL_STUB(zel_save_shapes)
ZEL_STUB(zel_rotate_zones)
ZEL_STUB(zel6_prep_coords)
ZEL_STUB(zel6_free_coords)
ZEL_STUB(zel6_read_one)
ZEL_STUB(zel6_read_coordinates)
ZEL_STUB(zel7_free_coords)
ZEL_STUB(zel7_read_one)
ZEL_STUB(zel7_read_coordinates)
ZEL_STUB(zel7_read_nbr_alternatives)
ZEL_STUB(zel7_read_alternative)
#undef ZEL_STUB
}
