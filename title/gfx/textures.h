// Texture records and palette slots: every texture and palette the title
// creates at run time, in two fixed guest tables named by small indices
// (textures 1-767, palettes 1-511; 0 is never handed out). Creation picks
// the console format from the image's layout, converts the pixels into
// scratch space and swizzles them into the new texture.
//
// Typed host functions; their guest entries (arguments on the stack, cdecl)
// take addresses from the graphics address plan (gfx_plan.tsv); the console's
// graphics library is called through the dispatch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/gfx/pixels.h"

inline constexpr guest_addr TEX_RECORDS = 0x34BD18;  // 768 TextureRecord
inline constexpr guest_addr TEX_PALETTES = 0x373918; // 512 PaletteSlot, directly behind
inline constexpr guest_addr TEX_LIVE_COUNT = 0x38ED54;

inline constexpr uint32_t TEX_RECORD_COUNT = 768;
inline constexpr uint32_t TEX_PALETTE_COUNT = 512;
inline constexpr uint32_t TEX_PALETTE_ENTRIES = 256; // every palette the title creates
inline constexpr uint32_t TEX_MODE_DEPTH = 6;
inline constexpr uint32_t TEX_MODE_LINEAR = 7;
inline constexpr uint32_t TEX_RESOURCE_TEXTURE = 3;
inline constexpr uint32_t TEX_PALETTE_SIZE_256 = 0;

// Debug message texts in the title's read-only data.
inline constexpr uint32_t TEX_MSG_TABLE_FULL = 0x2D5DA8;
inline constexpr uint32_t TEX_MSG_CREATE_FAILED = 0x2D661C;
inline constexpr uint32_t TEX_MSG_NO_SCRATCH = 0x2D6608;
inline constexpr uint32_t TEX_MSG_CONVERT_FAILED = 0x2D65F4;

struct TextureRecord {
    PixelLayout layout;    // level 0 in the texture's format; data 0 outside editing
    PixelLayout source;    // the image it was made from
    guest_addr texture;    // console texture object; 0 = free
    uint32_t desc[7];      // level 0 surface description
    uint32_t locked_pitch; // written by the lock of texture editing
    guest_addr locked_bits;
    guest_addr edit_rect_ptr; // address of edit_rect, or 0
    int32_t edit_rect[4];     // left, top, right, bottom
    uint32_t reserved;
    uint32_t edit_mode;
};
static_assert(sizeof(TextureRecord) == 212, "TextureRecord is 212 bytes");
static_assert(offsetof(TextureRecord, texture) == 0x90, "texture at +0x90");
static_assert(offsetof(TextureRecord, desc) == 0x94, "description at +0x94");
static_assert(offsetof(TextureRecord, locked_pitch) == 0xB0, "locked pitch at +0xB0");
static_assert(offsetof(TextureRecord, edit_rect_ptr) == 0xB8, "edit rectangle pointer at +0xB8");
static_assert(offsetof(TextureRecord, edit_mode) == 0xD0, "edit mode at +0xD0");

inline constexpr uint32_t TEX_RECORD_BYTES = sizeof(TextureRecord);
inline constexpr uint32_t TEX_REC_LAYOUT = 0x00;
inline constexpr uint32_t TEX_REC_SOURCE = 0x48;
inline constexpr uint32_t TEX_REC_TEXTURE = 0x90;
inline constexpr uint32_t TEX_REC_DESC = 0x94;
inline constexpr uint32_t TEX_REC_LOCKED_PITCH = 0xB0;
inline constexpr uint32_t TEX_REC_LOCKED_BITS = 0xB4;
inline constexpr uint32_t TEX_REC_EDIT_RECT_PTR = 0xB8;
inline constexpr uint32_t TEX_REC_EDIT_RECT = 0xBC;
inline constexpr uint32_t TEX_REC_EDIT_MODE = 0xD0;

inline constexpr uint32_t TEX_PALETTE_BYTES = 76;
inline constexpr uint32_t TEX_PAL_LAYOUT = 0x00;
inline constexpr uint32_t TEX_PAL_OBJECT = 0x48;

inline guest_addr tex_record(uint32_t index) { return TEX_RECORDS + TEX_RECORD_BYTES * index; }
inline guest_addr tex_palette_slot(uint32_t slot) { return TEX_PALETTES + TEX_PALETTE_BYTES * slot; }

// Texture index 1-767, or 0. Mode 6 a depth texture, 7 linear, else swizzled.
uint32_t tex_create_from_image(guest_addr source_layout, uint32_t mode);
// Palette slot 1-511, or 0.
uint32_t tex_palette_create(guest_addr source_layout, uint32_t unused);
// 1; 0 for an index of 768 or more.
uint32_t tex_release(uint32_t index);
// 1; 0 for a slot outside the table.
uint32_t tex_palette_release(uint32_t slot);
// Locks the slot's palette and copies its layout (fresh data address) to out; 1.
uint32_t tex_palette_lock(uint32_t unused, uint32_t slot, guest_addr out);
// Red-green-blue with half-range alpha into the console's blue-green-red with
// full-range alpha, in place.
void tex_palette_fix_entries(uint32_t slot);
int32_t tex_width(uint32_t index);
int32_t tex_height(uint32_t index);
// The linear twin of a swizzled format, or the code itself.
uint32_t tex_format_linear(uint32_t format);
// The console format for a source layout and creation mode.
uint32_t tex_format_for(const PixelLayout& source, uint32_t mode);
// Converts source into scratch space in the texture's format and moves it
// into level `level` of the record's texture; 1, or 0.
uint32_t tex_upload_image(guest_addr source_layout, guest_addr texture_layout, guest_addr record, uint32_t level);

// The guest entries of the routines above: each reads its stack arguments
// and calls the host function.
#define TITLE_GFX_TEXTURE_PLANNED_FUNCTIONS(FN)                                              \
    FN(tex_create_from_image, CDECL, 2)   /* texture index or 0: (source layout, mode) */    \
    FN(tex_palette_create, CDECL, 2)      /* palette slot or 0: (source layout, not read) */ \
    FN(tex_release, CDECL, 1)             /* 1, or 0: (texture index) */                     \
    FN(tex_palette_release, CDECL, 1)     /* 1: (palette slot) */                            \
    FN(tex_palette_lock, CDECL, 3)        /* 1: (not read, palette slot, layout out) */      \
    FN(tex_palette_fix_entries, CDECL, 1) /* void (palette slot) */                          \
    FN(tex_width, CDECL, 1)               /* width: (texture index) */                       \
    FN(tex_height, CDECL, 1)              /* height: (texture index) */
TITLE_GFX_TEXTURE_PLANNED_FUNCTIONS(GUEST_DECLARE)
