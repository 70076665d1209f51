// Resource bundles ("XPR0" files): a header part kept in ordinary memory and
// a data part placed in contiguous memory for the graphics processor; each
// resource header is registered with the address of its data.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"

enum : uint32_t {
    XPR_TAG = 0x30525058, // "XPR0"
    XPR_FILE_TAG = 0,
    XPR_FILE_TOTAL = 4,  // header part + data part
    XPR_FILE_HEADER = 8, // offset of the data part
    XPR_FILE_PREFIX = 12,
    XPR_USER_DATA = 0x80000000, // common word bit 31: a user-data block {common, length L, L bytes}
    XPR_USER_DATA_HEADER = 8,
    XPR_DATA_ALIGN = 0x80,
    // XprBundle (16 bytes).
    XPR_BUNDLE_HEADERS = 0x0,
    XPR_BUNDLE_DATA = 0x4,
    XPR_BUNDLE_COUNT = 0x8,
    XPR_BUNDLE_WORD = 0xC,
    XPR_BUNDLE_SIZE = 16,
    // Resource header sizes by type (common word bits 16-18).
    XPR_TYPE_SHIFT = 16,
    XPR_TYPE_MASK = 7,
    XPR_TYPE_PALETTE = 3,
    XPR_TYPE_TEXTURE = 4,
    XPR_TYPE_SURFACE = 5,
    XPR_PALETTE_HEADER = 12, // common, data, lock
    XPR_IMAGE_HEADER = 20,   // common, data, lock, format, size
    XPR_E_FAIL = 0x80004005,
    XPR_E_INVALIDARG = 0x80070057,
    XPR_E_OUTOFMEMORY = 0x8007000E,
};

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv).
#define TITLE_GFX_BUNDLE_PLANNED_FUNCTIONS(FN)                                                         \
    FN(xpr_bundle_load, THISCALL, 3)       /* HRESULT, bundle in ecx: (file name, count, kept word) */ \
    FN(xpr_resource_header_size, CDECL, 1) /* 20, 12 or 0: (resource header) */                        \
    FN(xpr_bundle_init, THISCALL, 0)       /* the bundle, cleared */                                   \
    FN(xpr_bundle_free, THISCALL, 0)       /* void: both blocks given back */
TITLE_GFX_BUNDLE_PLANNED_FUNCTIONS(GUEST_DECLARE)

uint32_t xpr_header_size(guest_addr header);
// The load on host values; *header_bytes receives the size of the header
// block (0 when nothing was loaded).
uint32_t xpr_load(guest_addr bundle, guest_addr name, uint32_t count, uint32_t word, uint32_t* header_bytes);
