#include "title/gfx/picture_refill.h"

#include <algorithm>

#include "runtime/core/mlog.h"
#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/core/guest_locals.h"
#include "title/core/lz.h"
#include "title/core/records.h"
#include "title/game/entries/screens.h"
#include "title/gfx/tex_register.h"
#include "title/gfx/tim2_pictures.h"

MLOG_MODULE("[GFX] ");

// Texture editing and palette access of the texture area: called by name.
TITLE_CALLEE(tex_upload_unswizzle);
TITLE_CALLEE(tex_upload_swizzle);
TITLE_CALLEE(tex_palette_lock);
TITLE_CALLEE(tex_palette_fix_entries);

namespace {

enum : uint32_t {
    BITS_TABLE_ENTRIES = 5, // bytes per pixel 0-4
    PLATE_COLUMN = 64,
    PLATE_STRIP = 32,
    PLATE_ROWS = 256,
    PLATE_STRIP_MEMBER_BASE = 15,
    SIDE_BLOCK_PICTURES = 3,
    SIDE_BLOCK_SOURCE_CODE = 57,
    SIDE_BLOCKS_PER_PICTURE = 4,
};

uint32_t call(TitleCallee& c, std::initializer_list<uint32_t> args)
{
    return title_callee_call(c, GUEST_CONV_CDECL, args);
}

uint32_t layout_bytes(guest_addr layout, guest_addr bits_table)
{
    const uint32_t bpp = guest_ld32(layout + LAYOUT_BYTES_PER_PIXEL);
    const uint64_t bits = bpp < BITS_TABLE_ENTRIES ? guest_ld32(bits_table + 4 * bpp) : 0;
    const int64_t pixels =
        (int64_t)(int32_t)guest_ld32(layout + LAYOUT_WIDTH) * (int32_t)guest_ld32(layout + LAYOUT_HEIGHT);
    return pixels <= 0 ? 0 : (uint32_t)std::min<uint64_t>((uint64_t)pixels * bits / 8, UINT32_MAX);
}

void copy_bytes(guest_addr dst, guest_addr src, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        guest_st8(dst + i, guest_ld8(src + i));
}

// The character's picture number: characters from 27 on have none of their
// own at 24-26, so their pictures sit three lower.
int32_t picture_number(int32_t character)
{
    return character >= (int32_t)REFILL_CHARACTER_SHIFT_FROM ? character - (int32_t)REFILL_CHARACTER_SHIFT : character;
}

int32_t fighter_character(uint32_t k) { return (int8_t)guest_ld8(fighter_record_at(k) + FIGHTER_CHARACTER); }

// Copies the TIM2 picture's pixels and CLUT into the texture and palette
// registered at state index n. The copy lengths come from the texture's and
// palette's layouts, kept within the picture's own image and CLUT sizes.
uint32_t refill_from_tim2(uint32_t n, guest_addr file, guest_addr bits_table)
{
    const uint32_t word = tex_state_word(n);
    if (word == TEX_WORD_FREE) {
        LOG_WARN("picture refill of state index %u, which is not registered: skipped", n);
        return 0;
    }
    GuestLocals locals(2 * LAYOUT_SIZE + TIM2D_SIZE);
    const guest_addr t = locals.at(0), p = locals.at(LAYOUT_SIZE), d = locals.at(2 * LAYOUT_SIZE);
    for (uint32_t i = 0; i < 2 * LAYOUT_SIZE; i += 4)
        guest_st32(t + i, 0);
    if (guest_call_cdecl(gfn::tex_tim2_header_parse, {d, file}) == 0)
        return 0;
    const guest_addr pic = guest_ld32(d + TIM2D_PICTURE);
    const uint32_t texture = word & 0xFFFF, palette = word >> 16;

    if (call(callee_tex_upload_unswizzle, {0, texture, t, REFILL_EDIT_LINEAR}) != 0) {
        const uint32_t n_pixels = std::min(layout_bytes(t, bits_table), guest_ld32(pic + TIM2_PIC_IMAGE_SIZE));
        copy_bytes(guest_ld32(t + LAYOUT_DATA), guest_ld32(d + TIM2D_PIXELS), n_pixels);
        call(callee_tex_upload_swizzle, {texture});
    }
    call(callee_tex_palette_lock, {0, palette, p});
    const uint32_t n_clut = std::min(layout_bytes(p, bits_table), guest_ld32(pic + TIM2_PIC_CLUT_SIZE));
    copy_bytes(guest_ld32(p + LAYOUT_DATA), guest_ld32(d + TIM2D_CLUT), n_clut);
    call(callee_tex_palette_fix_entries, {palette});
    return 1;
}

// Parse, CSM1 reorder and CLUT mode: the preparation of a freshly unpacked picture.
bool prepare_picture(guest_addr d, guest_addr file)
{
    if (guest_call_cdecl(gfn::tex_tim2_header_parse, {d, file}) == 0)
        return false;
    guest_call_cdecl(gfn::tex_tim2_palette_reorder, {d});
    guest_call_cdecl(tex_tim2_clut_mode_set, {d});
    return true;
}

void fighter_refill(guest_addr character, uint32_t member_index, uint32_t state)
{
    const guest_addr member = guest_call_cdecl(pack_entry_find, {guest_ld32(character + CHARACTER_PACK), member_index});
    if (member == 0)
        return; // no such member: nothing to unpack
    const guest_addr buffer = guest_ld32(FIGHTER_UNPACK_BUFFER);
    guest_call_cdecl(gfn::lz16_decompress, {member, buffer});
    GuestLocals locals(TIM2D_SIZE);
    if (guest_call_cdecl(gfn::tex_tim2_header_parse, {locals.at(0), buffer}) == 0)
        return;
    guest_call_cdecl(gfn::tex_tim2_palette_reorder, {locals.at(0)});
    guest_call_cdecl(tex_image_from_tim2, {state, buffer});
}

} // namespace

GUEST_FUNCTION(tex_image_from_tim2)
{
    const uint32_t n = guest_arg32(0);
    const guest_addr file = guest_arg32(1);
    guest_cpu()->eax = refill_from_tim2(n, file, REFILL_BITS_TABLE);
}

GUEST_FUNCTION(tex_side_portrait_refill)
{
    const uint32_t k = guest_arg32(0);
    if (k >= REFILL_FIGHTERS)
        return;
    const int32_t c = picture_number(fighter_character(k));
    const guest_addr file = guest_call_cdecl(gfn::menu_picture_loaded, {(uint32_t)c});
    // A picture that is not loaded (0) or not TIM2 leaves the texture alone.
    if (file != 0)
        refill_from_tim2(REFILL_STATE_PORTRAIT + (k & 1), file, REFILL_BITS_TABLE_PORTRAIT);
}

GUEST_FUNCTION(tex_side_plate_refill)
{
    const uint32_t k = guest_arg32(0);
    if (k >= REFILL_FIGHTERS)
        return;
    const uint32_t word = tex_state_word(REFILL_STATE_PLATE + (k & 1));
    if (word == TEX_WORD_FREE)
        return;
    const int32_t c = fighter_character(k);
    const int32_t p = (int8_t)guest_ld8(PLATE_COLUMN_TABLE + k);
    const int32_t q = (int8_t)guest_ld8(PLATE_MENU_PICTURE_TABLE + (uint32_t)c);
    // The plate texture has no palette: the word is its texture index.
    GuestLocals locals(PICTURE_LAYOUT_SIZE * 3 + TIM2D_SIZE);
    const guest_addr t = locals.at(0), m = locals.at(PICTURE_LAYOUT_SIZE), s = locals.at(2 * PICTURE_LAYOUT_SIZE),
                     d = locals.at(3 * PICTURE_LAYOUT_SIZE);
    for (uint32_t i = 0; i < PICTURE_LAYOUT_SIZE; i += 4)
        guest_st32(t + i, 0);
    if (call(callee_tex_upload_unswizzle, {0, word, t, REFILL_EDIT_LINEAR}) == 0)
        return;
    guest_call_cdecl(gfn::menu_picture_descriptor_get, {m, (uint32_t)(q >> 2)});
    guest_call_cdecl(tex_picture_blit, {t, (uint32_t)(p & 3) * PLATE_COLUMN, 0, m, (uint32_t)(q & 3) * PLATE_COLUMN, 0,
                                        PLATE_COLUMN, PLATE_ROWS});
    const guest_addr gs = game_state();
    const guest_addr strips = guest_ld8(gs + GAME_STATE_STRIP_SET) == 0 ? PLATE_STRIP_TABLE_A : PLATE_STRIP_TABLE_B;
    const int32_t strip = (int8_t)guest_ld8(strips + (uint32_t)c);
    const guest_addr file = guest_call_cdecl(pack16_entry_find, {guest_ld32(gs + GAME_STATE_SCREEN_PACK),
                                                                 (uint32_t)((strip >> 3) + PLATE_STRIP_MEMBER_BASE)});
    if (file != 0 && prepare_picture(d, file)) {
        tim2_picture_layout(s, d, 1);
        guest_call_cdecl(tex_picture_blit,
                         {t, 0, 0, s, (uint32_t)(strip & 7) * PLATE_STRIP, 0, PLATE_STRIP, PLATE_ROWS});
    }
    call(callee_tex_upload_swizzle, {word});
}

GUEST_FUNCTION(tex_side_blocks_copy)
{
    const uint32_t k = guest_arg32(0);
    if (k >= REFILL_FIGHTERS)
        return;
    const guest_addr from = guest_ld32(game_state() + GAME_STATE_SCREEN_PACK);
    const guest_addr to = guest_ld32(SIDE_WORK_AREA) + SIDE_WORK_BLOCKS;
    for (uint32_t i = 0; i < SIDE_BLOCK_PICTURES; i++) {
        const uint32_t dc = guest_ld8(SIDE_BLOCK_CODES + 3 * k + i), sc = SIDE_BLOCK_SOURCE_CODE + i;
        for (uint32_t j = 0; j < SIDE_BLOCKS_PER_PICTURE; j++) {
            const uint32_t sb = guest_ld8(SIDE_BLOCK_NUMBERS + (sc & 3) + 4 * j);
            const uint32_t db = guest_ld8(SIDE_BLOCK_NUMBERS + (dc & 3) + 4 * j);
            copy_bytes(to + (dc & 0xFC) * SIDE_PAGE + db * SIDE_BLOCK, from + (sc & 0xFC) * SIDE_PAGE + sb * SIDE_BLOCK,
                       SIDE_BLOCK);
        }
    }
}

GUEST_FUNCTION(tex_pack_member_unpack)
{
    const int32_t slot = (int32_t)guest_arg32(0);
    const int32_t number = (int32_t)guest_arg32(1);
    const guest_addr area = guest_ld32(PORTRAIT_AREA);
    const guest_addr member =
        guest_call_cdecl(pack_entry_find, {area + PORTRAIT_PACK, (uint32_t)picture_number(number)});
    // A member that would unpack past its 128 KB slot is cut there.
    if (member != 0)
        lz16_unpack(member, area + (uint32_t)(slot + (int32_t)PORTRAIT_SLOT_FIRST) * PORTRAIT_SLOT_SIZE,
                    PORTRAIT_SLOT_SIZE / 2);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(tex_fighter_image_refill_a)
{
    const guest_addr character = guest_arg32(0);
    fighter_refill(character, 0, REFILL_STATE_FIGHTER_A);
}

GUEST_FUNCTION(tex_fighter_image_refill_b)
{
    const guest_addr character = guest_arg32(0);
    fighter_refill(character, 1, REFILL_STATE_FIGHTER_B + (guest_ld8(character + CHARACTER_VARIANT) >> 1));
}

// ---- Picture requests -------------------------------------------------------------

// Request codes by caller: the story pictures request b + 13 for member b of
// the screen pack, the stage select 29 after setting the stage number, the
// picture viewer 30 after loading into the side work area. The title's own
// table gives codes 1-13 (among them the side pictures 1-3 and the match
// set-up's 11) the deferral, portrait, slot and ranking actions; which code
// takes which is not known here, so those codes run nothing yet.
namespace {

// REQUEST_NONE outside 1-30 and for the codes whose action is not known.
PictureRequestAction picture_request_action(int32_t code)
{
    if (code >= (int32_t)REQUEST_CODE_STORY_FIRST && code <= (int32_t)REQUEST_CODE_STORY_LAST)
        return REQUEST_STORY;
    if (code == (int32_t)REQUEST_CODE_STAGE)
        return REQUEST_STAGE;
    if (code == (int32_t)REQUEST_CODE_WORK)
        return REQUEST_WORK;
    return REQUEST_NONE;
}

void refill_prepared(uint32_t state, guest_addr file)
{
    if (file == 0)
        return; // no such member
    GuestLocals locals(TIM2D_SIZE);
    prepare_picture(locals.at(0), file);
    guest_call_cdecl(gfn::tex_image_from_tim2, {state, file});
}

} // namespace

GUEST_FUNCTION(tex_image_request_run)
{
    if (guest_ld8(PICTURE_REQUEST_FLAG) == 0)
        return;
    const int32_t code = (int8_t)guest_ld8(PICTURE_REQUEST_CODE);
    const guest_addr portraits = guest_ld32(PORTRAIT_AREA);
    const guest_addr work = guest_ld32(SIDE_WORK_AREA);
    const guest_addr gs = game_state();
    const guest_addr pack = guest_ld32(gs + GAME_STATE_SCREEN_PACK);
    switch (picture_request_action(code)) {
    case REQUEST_DEFER:
        guest_st8(PICTURE_REQUEST_FLAG, 1);
        guest_st8(PICTURE_REQUEST_CODE, 2);
        return;
    case REQUEST_PORTRAIT:
        guest_call_cdecl(gfn::tex_image_from_tim2,
                         {REFILL_STATE_PORTRAIT,
                          guest_call_cdecl(gfn::pack_entry_find,
                                           {portraits, (uint32_t)(code - (int32_t)REQUEST_PORTRAIT_MEMBER_BASE)})});
        break;
    case REQUEST_SLOT:
        guest_call_cdecl(gfn::tex_image_from_tim2,
                         {(uint32_t)(code + (int32_t)REQUEST_STATE_SLOT),
                          portraits + (uint32_t)(code + (int32_t)REQUEST_SLOT_BASE) * PORTRAIT_SLOT_SIZE});
        break;
    case REQUEST_RANKING:
        switch ((int8_t)guest_ld8(gs + GAME_STATE_RANKING_MODE)) {
        case 0:
        case 2:
            guest_call_cdecl(gfn::tex_image_from_tim2, {REQUEST_STATE_RANKING_A, pack + REQUEST_RANKING_NAMES});
            guest_call_cdecl(gfn::tex_image_from_tim2, {REQUEST_STATE_RANKING_A + 1, pack + REQUEST_RANKING_SCORES});
            break;
        case 1:
            guest_call_cdecl(gfn::tex_image_from_tim2, {REQUEST_STATE_RANKING_B, pack + REQUEST_RANKING_NAMES});
            break;
        default:
            break;
        }
        break;
    case REQUEST_STORY:
        refill_prepared(
            REQUEST_STATE_STORY + ((uint32_t)(code - 1) & 1),
            guest_call_cdecl(gfn::pack_entry_find, {pack, (uint32_t)(code - (int32_t)REQUEST_STORY_MEMBER_BASE)}));
        break;
    case REQUEST_STAGE:
        refill_prepared(REQUEST_STATE_STAGE, guest_call_cdecl(gfn::pack_entry_find, {work + REQUEST_STAGE_PACK,
                                                                                     guest_ld8(STAGE_PICTURE_NUMBER)}));
        break;
    case REQUEST_WORK:
        refill_prepared(REQUEST_STATE_WORK, work);
        break;
    case REQUEST_NONE:
        break;
    }
    guest_st8(PICTURE_REQUEST_FLAG, 0);
    guest_st8(PICTURE_REQUEST_CODE, 0);
}

GUEST_MODULE_LIST(title_gfx_picture_refill_functions, "title/gfx/picture_refill", TITLE_GFX_PICTURE_REFILL_FUNCTIONS);
GUEST_MODULE_LIST(title_gfx_picture_refill_planned_functions, "title/gfx/picture_refill",
                  TITLE_GFX_PICTURE_REFILL_PLANNED_FUNCTIONS);
