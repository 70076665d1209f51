// Model buffers: a converted mesh (MeshDescriptor) becomes a drawable model,
// a texture-table block holding the ModelRecord header, its strip records
// (one per batch of strips that share a material and bone set) and,
// on request, a snapshot of the material slots, plus a Direct3D vertex
// buffer in the hardware layout and a 16-bit index buffer in which each
// batch is one joined triangle strip. Models are numbered 1-1023 in the
// model handle table; this module also releases them and keeps the small
// diagnostic log the builder writes to when the table is full.
#pragma once

#include <vector>

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/gfx/model_records.h"

enum : guest_addr {
    RASTER_STATE_WORD = 0x37DD14,  // the desired raster word of the render-state cache
    MODEL_WEIGHT_SCALE = 0x2CF820, // f32, byte weight -> blend weight
    MODEL_FULL_MESSAGE = 0x2D5D7C, // the title's message text
    GFX_LOG_FIRST = 0x32BA54,      // u32: non-zero until the log was started this run
    GFX_LOG_NAME = 0x2D6E20,
    GFX_LOG_MODE_APPEND = 0x2D6E1C,
    GFX_LOG_MODE_CREATE = 0x2D6E2C,
};

enum : uint32_t {
    GFX_LOG_LINE_BYTES = 2048,
    MODEL_BUILD_FAILED = 0x80004005u,
    PRIM_POINT_LIST = 1,
    PRIM_TRIANGLE_LIST = 5,
    PRIM_TRIANGLE_STRIP = 6,
    PRIM_TRIANGLE_FAN = 7,
};

// The title's data gives no entry for these: their guest addresses come from
// the graphics address plan (gfx_plan.tsv).
#define TITLE_GFX_MODEL_BUFFER_FUNCTIONS(FN)                                                      \
    FN(gfx_model_build, CDECL, 2)   /* (descriptor, model flags) -> number or 0 */                \
    FN(gfx_model_release, CDECL, 1) /* (number) -> 1 or 0 */                                      \
    FN(gfx_model_table_clear, CDECL, 0)                                                           \
    FN(gfx_model_strip_records_size, CDECL, 1)  /* (descriptor) -> R */                           \
    FN(gfx_model_strip_records_build, CDECL, 2) /* (area, descriptor) */                          \
    FN(gfx_model_materials_snapshot, CDECL, 2)  /* (block, descriptor) */                         \
    FN(gfx_model_buffers_create, CDECL, 2)      /* (block, descriptor) -> 0 or 0x80004005 */      \
    FN(gfx_model_vertices_convert, CDECL, 3)    /* (dst, &block[0x1C], &descriptor[0x0C]) -> 1 */ \
    FN(gfx_model_index_bytes, CDECL, 1)         /* (descriptor) */                                \
    FN(gfx_model_indices_build, CDECL, 2)       /* (dst, descriptor) -> batches */                \
    FN(gfx_model_buffers_release, CDECL, 1)     /* (block) */                                     \
    FN(gfx_model_format_fvf, CDECL, 1)          /* (vertex format word) -> FVF code */            \
    FN(gfx_tex_compact, CDECL, 0)               /* -> 1 */                                        \
    FN(gfx_debug_log, CDECL, 1)                 /* (format, ...) */                               \
    FN(gfx_model_startup_noop, CDECL, 0)
TITLE_GFX_MODEL_BUFFER_FUNCTIONS(GUEST_DECLARE)

// One batch of joined strips.
struct ModelBatch {
    uint32_t count = 0;   // indices
    uint16_t key[3] = {}; // material word, two bone words (as present)
    std::vector<uint16_t> indices;
};

// The batches of a descriptor's strip words (none without strips).
std::vector<ModelBatch> model_batches(guest_addr descriptor);
