/* The exported API of zelcore.dll. Every export and every host callback is cdecl; the
   ordinals are fixed by zelcore.def (1 to 38 and 63). One engine instance per process:
   zel7_init makes it (or returns the one that exists), zel7_upset ends it. */
#pragma once
#include <stdint.h>

#include "engine/base/engine_types.h"

/* Exports are named by zelcore.def; callers link its import library. */
#define ZEL_API

#if defined(_WIN32)
#define ZEL_DLGCALL __stdcall
#else
#define ZEL_DLGCALL
#endif

struct EngineInstance;
struct ClassifierData;
struct DecisionContext;
struct BankCell;

constexpr int32_t kZelVersion = 2049;

/* The ids of set_param. The arguments after the instance are ids, each followed by its
   values; a 0 id ends the list. */
enum ZelParamId : int32_t {
  kZelParamEnd = 0,
  kZelParamBitmap = 2,            /* 1-bit page: bits, columns, rows, bytes per row */
  kZelParamGreyRows = 3,          /* grey page by rows: reader, object, columns, rows */
  kZelParamColourRows = 4,        /* colour page by rows: reader, object, columns, rows */
  kZelParamHostBuffer = 5,        /* kind (1 grey, 2 BGR, 3 RGB), buffer, columns, rows, stride */
  kZelParamLearnCallback = 10,    /* the learn callback */
  kZelParamScoreLimits = 16,      /* score limit, score margin (0-255) */
  kZelParamResultLocation = 33,   /* where a run leaves its result stream */
  kZelParamCharFilter = 35,       /* the allowed characters: a 0-terminated UCOD list */
  kZelParamDefaultFilter = 36,    /* the default allowed characters */
  kZelParamBinarisation = 37,     /* mode 0 adaptive, 1 fixed (then the level) */
  kZelParamResolution = 38,       /* dpi */
  kZelParamSmoothing = 39,        /* 0 or 1 */
  kZelParamSpacing = 40,          /* 0 fixed (then characters per inch), 1 proportional, 2 automatic */
  kZelParamIgnored = 41,          /* one value, accepted and ignored */
  kZelParamDecision = 42,         /* learning switch (0, 1), decision value (0-32767) */
  kZelParamEnlarge = 43,          /* 0 or 1: binarise the page enlarged */
  kZelParamDocumentKind = 48,     /* recognition mode 0-255 */
  kZelParamAutoOrientation = 49,  /* 0 or 1: do_zones tests the page's orientation */
  kZelParamOrientationFound = 50, /* out: the orientation do_zones found */
  kZelParamLayoutOption = 51,     /* 0-2 */
  kZelParamClassifierData = 53,   /* the classifier data of the run */
  kZelParamDecisionData = 54,     /* the decision context of the run */
  kZelParamRunMode = 56,          /* 0 alphabetic, 1 Asian recognizer, 2 no split pass */
  kZelParamProgress = 65,         /* the progress callback */
  kZelParamFieldMode = 81,        /* field mode */
  kZelParamOption82 = 82,         /* 0 or 1 */
  kZelParamZoneCount = 96,        /* out: the zones in the zone list */
  kZelParamReadZone = 97,         /* zone, six outs of its box and order, out type */
  kZelParamFirstEdge = 98,        /* zone, outs y, x0, x1 of its first edge */
  kZelParamNextEdge = 99,         /* zone, outs y, x0, x1 of its next edge */
  kZelParamAddZone = 100,         /* type, order, out: the new zone */
  kZelParamZoneOrder = 101,       /* zone, order */
  kZelParamAddEdge = 102,         /* zone, y, x0, x1 */
  kZelParamDeleteZone = 103,      /* zone */
  kZelParamDeleteAllZones = 104,
};

extern "C" {

/* 1, 17 */
ZEL_API EngineInstance* ZEL_CALL zel6_init(ProgressCallback progress, const char* data_folder,
                                           StringCallback strings, ErrorCallback errors, void* owner_window);
ZEL_API EngineInstance* ZEL_CALL zel7_init(ProgressCallback progress, const char* data_folder,
                                           StringCallback strings, ErrorCallback errors, void* owner_window);
/* 2: the instance, then (id, values...) pairs ending with id 0 */
ZEL_API int32_t ZEL_CALL set_param(EngineInstance* ins, ...);
/* 3: the Learn dialog's procedure (a dialog procedure, so stdcall) */
ZEL_API intptr_t ZEL_DLGCALL LearnDlgProc(void* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
/* 4, 23 */
ZEL_API int32_t ZEL_CALL zel6_upset(EngineInstance* ins);
ZEL_API int32_t ZEL_CALL zel7_upset(EngineInstance* ins);
/* 5, 6: lock and release bank i of a glyph bank set (banks: the set's first bank cell) */
ZEL_API int32_t ZEL_CALL allblock(BankCell* banks, int32_t i);
ZEL_API int32_t ZEL_CALL allbunlo(BankCell* banks, int32_t i);
/* 7, 8 (36, 37 are the same entries): the page, result stream into a movable global block */
ZEL_API int32_t ZEL_CALL do_ocr(EngineInstance* ins, void* global_block);
ZEL_API int32_t ZEL_CALL do_ocr_separ(EngineInstance* ins, void* global_block);
/* 9: automatic zoning */
ZEL_API int32_t ZEL_CALL do_zones(EngineInstance* ins);
/* 10-12, 15, 16, 18-22: result readers */
ZEL_API int32_t ZEL_CALL zel6_free_coords(void);
ZEL_API int32_t ZEL_CALL zel6_prep_coords(void);
ZEL_API int32_t ZEL_CALL zel6_read_coordinates(int32_t item, int16_t* box);
ZEL_API int32_t ZEL_CALL zel6_read_one(int32_t item, UCOD* text);
ZEL_API int32_t ZEL_CALL zel7_free_coords(void);
ZEL_API int32_t ZEL_CALL zel7_prep_coords(void);
ZEL_API int32_t ZEL_CALL zel7_read_alternative(int32_t item, int32_t k, UCOD* text, uint8_t* score);
ZEL_API int32_t ZEL_CALL zel7_read_coordinates(int32_t item, int16_t* box);
ZEL_API int32_t ZEL_CALL zel7_read_nbr_alternatives(int32_t item);
ZEL_API int32_t ZEL_CALL zel7_read_one(int32_t item, UCOD* text);
/* 13: does nothing */
ZEL_API int32_t ZEL_CALL ZelaEditDico(void);
/* 14 */
ZEL_API int32_t ZEL_CALL set_external_func(EngineInstance* ins, int32_t code, int32_t value);
/* 24 */
ZEL_API int32_t ZEL_CALL zel_get_image(EngineInstance* ins, uint8_t** image, int32_t* width, int32_t* height,
                                       int32_t* bytes_per_row);
/* 25 */
ZEL_API int32_t ZEL_CALL zel_load_asianocr(const char* path1, const char* path2, const char* path3,
                                           const char* text);
/* 26-35 */
ZEL_API DecisionContext* ZEL_CALL zel_load_decision(EngineInstance* ins, int32_t language);
ZEL_API DecisionContext* ZEL_CALL zel_load_decision_s(EngineInstance* ins, const char* lexicon_file);
ZEL_API ClassifierData* ZEL_CALL zel_load_ocr(EngineInstance* ins, const char* script);
ZEL_API int32_t ZEL_CALL zel_load_shapes(EngineInstance* ins, const char* file);
ZEL_API int32_t ZEL_CALL zel_new_shapes(EngineInstance* ins);
ZEL_API int32_t ZEL_CALL zel_reset_language(void);
ZEL_API int32_t ZEL_CALL zel_rotate_zones(EngineInstance* ins, int32_t turn);
ZEL_API int32_t ZEL_CALL zel_save_shapes(EngineInstance* ins, const char* file);
ZEL_API int32_t ZEL_CALL zel_unload_decision(EngineInstance* ins, DecisionContext* context);
ZEL_API int32_t ZEL_CALL zel_unload_ocr(EngineInstance* ins, ClassifierData* data);
/* 38 */
ZEL_API int32_t ZEL_CALL set_zel_language(EngineInstance* ins, int32_t language);
/* 63: always 2049 */
ZEL_API int32_t ZEL_CALL get_zel_version(void);

}  // extern "C"
