#include "title/core/fighter_setup.h"

#include "runtime/core/mlog.h"
#include "title/core/callees.h"
#include "title/core/records.h"
#include "title/core/scenes.h"
#include "title/gfx/sprite_holders.h"

MLOG_MODULE("[TITLE] ");

TITLE_CALLEE(sprite_record_create);
TITLE_CALLEE(sprite_records_clear);

namespace {

// Character data block offsets and the record fields they become.
struct BoundField {
    uint32_t block;
    guest_addr field;
};
const BoundField BOUND_BEFORE_SPRITE[] = {{0x00, 0x16C}, {0x08, 0x174}, {0x0C, 0x188}, {0x10, 0x18C}};
const BoundField BOUND_AFTER_SPRITE[] = {{0x14, 0x178}, {0x18, 0x17C}, {0x1C, 0x180}, {0x20, 0x184}, {0x24, 0x198},
                                         {0x28, 0x19C}, {0x2C, 0x1A0}, {0x30, 0x1A4}, {0x34, 0x1A8}, {0x38, 0x1AC}};

void bind(guest_addr r, guest_addr b, const BoundField& f) { guest_st32(r + f.field, b + guest_ld32(b + f.block)); }

// The start-up's fixed tables: (address, base pointer or none, offset).
enum Base {
    NONE,
    DATA,
    POOL,
    LIST
};
const struct {
    guest_addr at;
    Base base;
    uint32_t offset;
} START_UP_WORDS[] = {
    {0x336A48, DATA, 0x67000}, {0x336A4C, NONE, 0},        {0x336A50, POOL, 0x3D0000}, {0x336A54, NONE, 0},
    {0x336A58, NONE, 0},       {0x336A5C, NONE, 0},        {0x336A60, NONE, 0},        {0x336A64, DATA, 0x67000},
    {0x336A68, NONE, 0},       {0x336A6C, POOL, 0x7C0000}, {0x336A70, NONE, 0},        {0x336A74, NONE, 0},
    {0x2EB73C, LIST, 0},       {0x2EB75C, DATA, 0x67000},  {0x2EB77C, DATA, 0xF7000},  {0x2EB79C, DATA, 0x80000},
};

} // namespace

GUEST_FUNCTION(fighter_bind_character_data)
{
    const guest_addr r = guest_arg32(0);
    const uint32_t n = guest_arg32(1);
    const guest_addr b = guest_ld32(r + FIGHTER_CHARACTER_DATA);
    for (const BoundField& f : BOUND_BEFORE_SPRITE)
        bind(r, b, f);
    const guest_addr sprite = SPRITE_RECORDS + SPRITE_RECORD_BYTES * n;
    guest_st32(sprite, guest_ld32(r + FIGHTER_DATA_POINTERS));
    gfx_sprite_release(sprite);
    title_callee_call(callee_sprite_record_create, GUEST_CONV_CDECL, {sprite, 1});
    for (const BoundField& f : BOUND_AFTER_SPRITE)
        bind(r, b, f);
    guest_st32(r + FIGHTER_DATA_INDEX, n);
}

GUEST_FUNCTION(match_fighter_setup)
{
    const guest_addr r = guest_arg32(0);
    const uint32_t n = guest_arg32(1);
    guest_st32(r + FIGHTER_CHARACTER_DATA, guest_ld32(SLOT_CHARACTER_DATA + 4 * n));
    guest_call_cdecl(gfn::request_flag_set, {3});
    guest_call_cdecl(gfn::fighter_bind_character_data, {r, n});
    guest_st32(r + FIGHTER_WORD_190, 0);
    guest_st8(r + DS_USE_SLOT, 1);
    const int32_t index = (int8_t)guest_ld8(r + FIGHTER_RECORD_INDEX);
    const int16_t first = (int8_t)guest_ld8(FIRST_SLOT_BY_RECORD + (uint32_t)index);
    guest_st16(r + DS_FIRST_SLOT, (uint16_t)first);
    const uint8_t character = guest_ld8(r + FIGHTER_CHARACTER);
    guest_st8(r + FIGHTER_PALETTE_BYTE, guest_ld8(PALETTE_BYTE_BY_CHARACTER + (uint32_t)(int32_t)(int8_t)character));
    guest_st16(r + DS_ANIM_TABLE, character == CHARACTER_BIG_TABLE ? 512 : 256);
    const int32_t group = (int8_t)guest_ld8(r + FIGHTER_PALETTE_GROUP);
    guest_call_cdecl(gfn::color_effect_slots_load, {guest_ld32(r + DS_PALETTE_BANK) + 256 * (uint32_t)group,
                                                    (uint32_t)(int32_t)(int16_t)guest_ld16(r + DS_FIRST_SLOT), 8});
    // Truncating toward zero, as the title divides.
    const int32_t slot = (int16_t)guest_ld16(r + DS_FIRST_SLOT);
    guest_call_cdecl(gfn::match_slot_set, {n, (uint32_t)((slot - 16) / 8)});
}

GUEST_FUNCTION(match_image_unpack)
{
    const guest_addr l = scene_list();
    guest_call_cdecl(gfn::lz16_decompress, {guest_ld32(MATCH_IMAGE_BUFFER) + MATCH_IMAGE_OFFSET, l});
    // This list ends at the first entry whose offset word is not positive.
    uint32_t k = 0;
    for (; k < RESOURCE_LIST_MAX; k++) {
        const guest_addr e = l + RESOURCE_ENTRY_BYTES * k + RESOURCE_ENTRY_DATA;
        const int32_t offset = (int32_t)guest_ld32(e);
        if (offset <= 0)
            break;
        guest_st32(e, (uint32_t)offset + l);
    }
    if (k == RESOURCE_LIST_MAX)
        LOG_WARN("match image list at 0x%08X has no end within %u entries", l, (unsigned)RESOURCE_LIST_MAX);
    guest_call_cdecl(gfn::tex_register, {MATCH_IMAGE_GROUP, l});
}

void scene_buffers_init()
{
    for (const auto& w : START_UP_WORDS) {
        guest_addr base = 0;
        switch (w.base) {
        case NONE:
            break;
        case DATA:
            base = scene_data();
            break;
        case POOL:
            base = scene_pool();
            break;
        case LIST:
            base = scene_list();
            break;
        }
        guest_st32(w.at, w.base == NONE ? 0 : base + w.offset);
    }
    title_callee_call(callee_sprite_records_clear, GUEST_CONV_CDECL, {});
}

GUEST_FUNCTION(gfx_sprite_palette_select)
{
    const guest_addr set = guest_arg32(0);
    const uint32_t part = guest_arg32(1);
    const uint32_t k = guest_arg32(2);
    const guest_addr node = guest_ld32(guest_ld32(set + 0x1C) + 4 * part);
    const uint32_t idx = guest_ld32(node + 0x180);
    const uint32_t t = guest_ld32(guest_ld32(set + 0x14) + 148 * idx + 0x10);
    const guest_addr slot = guest_ld32(set + 4) + TEXTURE_SLOT_BYTES * t;
    guest_st32(slot + TEXTURE_SLOT_WORD, guest_ld32(HUD_SAVED_TEXTURES + 16 * k));
    guest_call_cdecl(gfn::gfx_render_state_set, {57, slot});
}

GUEST_MODULE_LIST(title_core_fighter_setup_functions, "title/core/fighter_setup", TITLE_FIGHTER_SETUP_FUNCTIONS);
