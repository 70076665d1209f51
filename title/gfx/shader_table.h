// The vertex-shader table and resource paths. At start-up the title loads its
// compiled vertex-shader programs from game files and creates one shader from
// each, with one of three vertex declarations; model drawing selects from the
// table. The path routine, shared with the bundle loader, puts the title's
// path prefix in front of names without a drive.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"

// Title data and guest globals.
enum : guest_addr {
    SHADER_NAME_TABLE = 0x32B8F0, // 65 x u32: address of shader k's file name
    SHADER_DECL_A = 0x32B9FC,     // vertex declarations (token arrays)
    SHADER_DECL_B = 0x32BA14,
    SHADER_DECL_C = 0x32BA30,
    RESOURCE_PATH_PREFIX = 0x32BCA8, // string put in front of names without a drive
    RESOURCE_PATH_FORMAT = 0x2D6F60, // format string joining prefix and name
    MODEL_SHADER_TABLE = 0x591120,   // 65 x u32 vertex-shader handles
};

enum : uint32_t {
    SHADER_COUNT = 65,
    SHADER_UNUSED_FIRST = 60, // entries 60 and 61 are neither loaded nor written
    SHADER_UNUSED_LAST = 61,
    RESOURCE_PATH_SIZE = 516, // the loaders' path buffers
    RESOURCE_OK = 0,
    RESOURCE_E_FAIL = 0x80004005,
    RESOURCE_E_INVALIDARG = 0x80070057,
    RESOURCE_E_NOT_FOUND = 0x82000004,
};

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv). All cdecl.
#define TITLE_GFX_SHADER_TABLE_PLANNED_FUNCTIONS(FN)                                                        \
    FN(resource_table_load, CDECL, 0)   /* void: fills the model shader table */                            \
    FN(shader_file_load, CDECL, 3)      /* HRESULT: (file name, declaration, address of the handle word) */ \
    FN(resource_path_resolve, CDECL, 2) /* HRESULT: (516-byte path buffer, file name) */
TITLE_GFX_SHADER_TABLE_PLANNED_FUNCTIONS(GUEST_DECLARE)

// The declaration shader k is created with.
guest_addr shader_declaration(uint32_t k);
