#include "title/core/scene_sets.h"

#include "runtime/core/mlog.h"
#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/main_loop.h"
#include "title/core/guest_locals.h"
#include "title/core/loads.h"
#include "title/core/records.h"
#include "title/core/scenes.h"
#include "title/game/entries/screens.h"
#include "title/gfx/gfx_setup.h"
#include "title/gfx/tim2_pictures.h"

MLOG_MODULE("[TITLE] ");

TITLE_CALLEE(tex_register_all);
TITLE_CALLEE(tex_picture_compose);
TITLE_CALLEE(tex_picture_compose_b);

namespace {

enum : uint32_t {
    TIM2_DESCRIPTOR_BYTES = 28,
    TIM2_TOTAL_SIZE = 24,   // picture total size + 16
    TIM2_PICTURE_SIZE = 16, // first word of the picture header, after the 16-byte file header
    IMAGE_RECORD_TYPE = 4,
    IMAGE_RECORD_ADDRESS = 8,
    PICTURE_COPY_MAX = 0x400000,
};

guest_addr gs() { return game_state(); }
void lz16(guest_addr from, guest_addr to) { guest_call_cdecl(gfn::lz16_decompress, {from, to}); }
guest_addr tim2_entry(guest_addr container, uint32_t index)
{
    return guest_call_cdecl(pack_entry_find, {container, index});
}
void copy_entry(guest_addr list, uint32_t to, uint32_t from)
{
    scene_copy_words(list + RESOURCE_ENTRY_BYTES * to, list + RESOURCE_ENTRY_BYTES * from, RESOURCE_ENTRY_BYTES);
}
void copy_bytes(guest_addr to, guest_addr from, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        guest_st8(to + i, guest_ld8(from + i));
}
// A picture as long as its header says; a size beyond any picture the
// title has (damaged data) would walk all of guest memory.
void picture_copy(guest_addr to, guest_addr picture)
{
    const uint32_t n = guest_ld32(picture + TIM2_PICTURE_SIZE);
    if (n > PICTURE_COPY_MAX) {
        LOG_WARN("picture at 0x%08X claims %u bytes: not copied", picture, n);
        return;
    }
    copy_bytes(to, picture, n);
}
void set_pool_half(bool first) { guest_st32(gs() + GS_POOL_HALF, scene_pool() + (first ? 0 : POOL_HALF)); }

} // namespace

void scene_pool_unpack()
{
    const uint8_t marker = guest_ld8(gs() + GS_SIDE_MARKER);
    set_pool_half(!(marker == 1 || (marker == 0 && guest_ld8(gs() + GS_REQUEST_8A) != 1)));
    lz16(scene_data(), guest_ld32(gs() + GS_POOL_HALF));
    scene_copy_words(scene_work(), scene_data() + 0x185000, 0x4A000);
    scene_wait(838, scene_data());
    scene_wait(guest_ld8(gs() + GS_BYTE_29) == 0 ? 151 : 152, scene_list());
}

void scene_picture_set_register()
{
    if (guest_call_cdecl(gfn::menu_picture_pool_create, {PICTURE_BUFFER_BYTES}) == 0) {
        // The title waits here for ever.
        title_stop("the picture buffer of the picture screen could not be allocated");
        return;
    }
    guest_call_cdecl(gfn::menu_pictures_load_file, {PICTURE_FILE_NAME});
    const guest_addr p = guest_call_cdecl(gfn::menu_picture_loaded, {0});
    const guest_addr s = scene_data(), f = scene_work();
    const guest_addr e12 = s + RESOURCE_ENTRY_BYTES * 12;
    guest_st16(e12, 0x100);
    guest_st16(e12 + 2, 0x100);
    guest_st32(e12 + 4, 0x10020);
    guest_st32(e12 + 8, p - s);
    copy_entry(s, 13, 12);
    scene_resource_relocate(f, s);
    scene_set_register(s, f, guest_ld32(0x655870), 0x810);
    guest_call_cdecl(gfn::menu_pictures_load_bundle, {guest_ld32(gs() + GS_POOL_HALF)});
    if (guest_ld8(gs() + GS_MODE_KIND) != 1)
        return;
    scene_wait(150, s + 0xFF000);
    lz16(s + 0xFF000, s + 0x67000);
    guest_st32(IMAGE_RECORD_B + IMAGE_RECORD_TYPE, 0x10000);
    guest_st32(IMAGE_RECORD_B + IMAGE_RECORD_ADDRESS, tim2_entry(s + 0x67000, 18));
    title_callee_call(callee_tex_register_all, GUEST_CONV_CDECL, {11, IMAGE_RECORD_B});
    guest_st32(IMAGE_RECORD_A + IMAGE_RECORD_TYPE, 0x10000);
    guest_st32(IMAGE_RECORD_A + IMAGE_RECORD_ADDRESS, tim2_entry(s + 0x67000, 0));
    title_callee_call(callee_tex_register_all, GUEST_CONV_CDECL, {0x914, IMAGE_RECORD_A});
}

void scene_second_files_copy()
{
    const bool second_half = guest_ld32(gs() + GS_POOL_HALF) == scene_pool() + POOL_HALF;
    for (uint32_t r = 0; r < FIGHTER_RECORD_COUNT; r++) {
        const guest_addr rec = fighter_record_at(r);
        const guest_addr b = guest_ld32(SLOT_SECOND_FILES + 4 * guest_ld8(rec + FIGHTER_BUFFER_SLOT));
        guest_st32(rec + FIGHTER_SECOND_FILE, b);
        const guest_addr src = guest_ld32(SECOND_FILE_SOURCES + 4 * r + (second_half ? 24 : 0));
        if (src != 0)
            scene_copy_words(b, src, SECOND_FILE_BYTES);
    }
}

void scene_face_pictures_register()
{
    const guest_addr s = scene_data(), f = scene_work();
    scene_resource_relocate(f, s);
    for (uint32_t r = 0; r < FIGHTER_RECORD_COUNT; r++) {
        const guest_addr second = guest_ld32(fighter_record_at(r) + FIGHTER_SECOND_FILE);
        lz16(tim2_entry(second, 1), scene_entry_data(s, 2 + guest_ld8(RECORD_LIST_INDEX + r)));
    }
    scene_set_register(s, f, guest_ld32(0x6009A4), 0x810);
}

void scene_side_unpack()
{
    set_pool_half(guest_ld8(gs() + GS_SIDE_MARKER) == 1);
    scene_wait(62, scene_data());
    lz16(scene_data(), guest_ld32(gs() + GS_POOL_HALF));
    scene_wait(843, scene_work());
    scene_wait(844, scene_data());
}

void scene_split_set_register()
{
    const guest_addr s = scene_data(), f = scene_work();
    scene_resource_relocate(f, s);
    uint32_t kept[4];
    for (uint32_t i = 0; i < 4; i++)
        kept[i] = guest_ld32(s + RESOURCE_ENTRY_BYTES * 4 + 4 * i);
    scene_copy_words(s + RESOURCE_ENTRY_BYTES * 4, LIST_TERMINATOR, RESOURCE_ENTRY_BYTES);
    scene_set_register(s, f, guest_ld32(0x6009A0), 0x810);
    for (uint32_t i = 0; i < 4; i++)
        guest_st32(s + 4 * i, kept[i]);
    for (uint32_t k = 1; k <= 5; k++)
        copy_entry(s, k, k + 4);
    scene_copy_words(s + RESOURCE_ENTRY_BYTES * 6, LIST_TERMINATOR, RESOURCE_ENTRY_BYTES);
    scene_set_register(s, f, guest_ld32(0x5C9E20), 0x910);
}

void scene_team_files_load()
{
    static const uint16_t FILES[3][2] = {{845, 846}, {874, 875}, {876, 877}};
    const uint8_t variant = guest_ld8(gs() + GS_TEAM_VARIANT);
    // Above 2 the title took both file numbers from whatever its caller left
    // in a register: nothing is loaded.
    if (variant > 2) {
        LOG_WARN("team screen variant %u is not one of 0-2: its files are not loaded", variant);
        return;
    }
    scene_wait(FILES[variant][0], scene_work());
    scene_wait(FILES[variant][1], scene_data());
    int32_t side = (int8_t)guest_ld8(gs() + GS_SIDE_A3);
    if (guest_ld8(gs() + GS_MODE_KIND) == 5 && guest_ld8(TEAM_SIDE_GATE) != 0xFF)
        side = (int8_t)guest_ld8(TEAM_SIDE_OVERRIDE);
    set_pool_half(side == 1);
    const guest_addr team = MATCH_RECORD + MR_TEAM + 12 * (uint32_t)side;
    guest_st8(gs() + GS_FIRST_MEMBER, guest_ld8(guest_ld32(team) + FIGHTER_CHARACTER));
    for (uint32_t j = 0; j < 3; j++) {
        const uint8_t character = guest_ld8(guest_ld32(team + 4 * j) + FIGHTER_CHARACTER);
        request_load_wait_table2(guest_ld16(CHARACTER_PICTURE_FILES + 2 * character),
                                 scene_data() + TEAM_PICTURES + 0x10000 * j);
    }
}

void scene_team_pictures_register()
{
    const bool variant1 = guest_ld8(gs() + GS_TEAM_VARIANT) == 1;
    const uint32_t k = variant1 ? 13 : 9, m = variant1 ? 15 : 11;
    const guest_addr s = scene_data(), f = scene_work();
    scene_resource_relocate(f, s);
    for (uint32_t j = 0; j < 3; j++)
        lz16(s + TEAM_PICTURES + 0x10000 * j, scene_entry_data(s, k + j));
    {
        GuestLocals d(TIM2_DESCRIPTOR_BYTES);
        const guest_addr file = scene_entry_data(s, m + 1);
        // Without the picture magic the descriptor stays unwritten: nothing to copy.
        if (guest_call_cdecl(gfn::tex_tim2_header_parse, {d.at(0), file}) != 0)
            guest_call_cdecl(gfx_byte_copy,
                             {guest_ld32(gs() + GS_POOL_HALF), file, guest_ld32(d.at(0) + TIM2_TOTAL_SIZE)});
    }
    const guest_addr rec = fighter_record_at((uint32_t)(int32_t)(int8_t)guest_ld8(gs() + GS_SIDE_A3));
    if (variant1)
        title_callee_call(callee_tex_picture_compose_b, GUEST_CONV_CDECL,
                          {(uint32_t)(int32_t)(int8_t)guest_ld8(rec + FIGHTER_COMPOSE_B), s});
    else
        title_callee_call(callee_tex_picture_compose, GUEST_CONV_CDECL,
                          {guest_ld32(rec + FIGHTER_COMPOSE_A), guest_ld32(rec + FIGHTER_COMPOSE_A + 4),
                           scene_entry_data(s, 8), 4, TEAM_PICTURE_NAME});
    scene_set_register(s, f, guest_ld32(0x602220), 0x810);
}

void scene_hud_set_register()
{
    static const uint8_t SECOND_CHOICE[] = {16, 28, 30, 31, 33, 38, 58};
    const guest_addr s = scene_data(), f = scene_work(), l = scene_list();
    scene_resource_relocate(f, s);
    for (uint32_t b = 0; b < 2; b++) {
        const guest_addr rec = fighter_record_at(b);
        const uint8_t character = guest_ld8(rec + FIGHTER_CHARACTER);
        uint32_t n = 2;
        if (guest_ld8(gs() + GS_BYTE_29) != 0)
            for (uint8_t c : SECOND_CHOICE)
                if (c == character)
                    n = FIGHTER_PICTURE_SIDE_TWO_CHOICE;
        lz16(tim2_entry(guest_ld32(rec + FIGHTER_SECOND_FILE), 2), l);
        const uint8_t slot = guest_ld8(SIDE_PICTURE_INDEX + b);
        const uint32_t picture =
            guest_ld8(RECORD_PICTURE_INDEX + (uint32_t)(int32_t)(int8_t)guest_ld8(rec + FIGHTER_PICTURE_INDEX));
        picture_copy(scene_entry_data(s, 10 + slot), tim2_entry(l, picture));
        picture_copy(scene_entry_data(s, 16 + slot), tim2_entry(l, n));
    }
    GuestLocals args(16);
    guest_st32(args.at(0), 4);
    guest_st32(args.at(0) + 4, 0x2F);
    guest_st32(args.at(0) + 8, 0);
    guest_st32(args.at(0) + 12, 0xFFFFFFFF);
    scene_set_register(s, f, guest_ld32(HUD_SET_WORD), 0xC90, 6, args.at(0));
}

void scene_list_load_unpack()
{
    scene_wait(853, scene_work());
    scene_wait(854, scene_data() + 0x100000);
    lz16(scene_data() + 0x100000, scene_data());
}

void scene_set_register_d10()
{
    scene_resource_relocate(scene_work(), scene_data());
    scene_set_register(scene_data(), scene_work(), guest_ld32(0x6554F8), 0xD10);
}
