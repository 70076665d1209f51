#include "title/game/shop_screen.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/game/screen_extras.h"
#include "title/game/screen_flow.h"
#include "title/game/shop_stock.h"

TITLE_CALLEE(screen_unlock_object_spawn);
TITLE_CALLEE(screen_unlock_object_idle);
TITLE_CALLEE(sound_play_system_b);

namespace {

// The shop record (the carousel step takes it in ebx).
guest_addr R = SHOP_RECORD;

int32_t cursor() { return (int16_t)guest_ld16(R + SHOP_CURSOR); }
int32_t item(uint32_t s) { return (int16_t)guest_ld16(R + SHOP_ITEMS + 2 * s); }
// The slot a visible position shows.
uint32_t slot_of(int32_t position, int32_t rotation) { return (uint32_t)(((position + 4 + rotation) % 4 + 4) % 4); }
int32_t rotation() { return (int16_t)guest_ld16(R + SHOP_ROTATION); }
guest_addr cursor_object() { return guest_ld32(R + SHOP_CURSOR_OBJECT); }
void caption_set(uint8_t mode) { guest_st8(guest_ld32(R + SHOP_CAPTION_OBJECT) + CAPTION_MODE, mode); }

void pulse_restart()
{
    const guest_addr o = cursor_object();
    guest_stf32(o + OBJ_ALPHA, 0.99f);
    guest_st16(o + CURSOR_PULSE_TIME, (uint16_t)-9);
}

void caption_update(guest_addr r)
{
    const int32_t c = (int16_t)guest_ld16(r + SHOP_CURSOR);
    const guest_addr caption = guest_ld32(r + SHOP_CAPTION_OBJECT) + CAPTION_MODE;
    const uint32_t s = c >= 0 && c <= 2 ? slot_of(c, (int16_t)guest_ld16(r + SHOP_ROTATION)) : 4;
    const bool full = s < SHOP_SLOTS && (int16_t)guest_ld16(r + SHOP_ITEMS + 2 * s) != -1;
    if (s == 0 && full)
        guest_st8(caption, guest_ld16(r + SHOP_KIND) == 1 ? CAPTION_SET_B : CAPTION_LEVEL);
    else if ((s == 1 || s == 2) && full)
        guest_st8(caption, CAPTION_FIGHTER);
    else if (s == 3 && full)
        guest_st8(caption, CAPTION_FLAGGED);
    else if (s == 4)
        guest_st8(caption,
                  (int16_t)guest_ld16(r + SHOP_EMPTY) == (int16_t)SHOP_SLOTS ? CAPTION_EXIT_EMPTY : CAPTION_EXIT);
    GuestCpuState* cpu = guest_cpu();
    const uint32_t eax = cpu->eax;
    cpu->eax = r;
    guest_call(gfn::mode_shop_slot_layout, GUEST_CONV_REGISTER, {});
    cpu->eax = eax;
}

void caption_refresh() { caption_update(R); }

void exit_early()
{
    guest_st16(R + SHOP_CURSOR, SHOP_EXIT);
    caption_refresh();
}

int32_t carousel_step(uint32_t mode, uint32_t sound)
{
    int32_t c = SHOP_EXIT;
    int32_t result = 0;
    if (mode == CAROUSEL_TO_EXIT) {
        c = SHOP_EXIT;
    } else if (mode == CAROUSEL_FROM_EXIT) {
        static const int32_t ORDER[] = {1, 0, 2, 3};
        int32_t found = -1;
        for (int32_t q : ORDER) {
            if (item(slot_of(q, rotation())) != -1) {
                found = q;
                break;
            }
        }
        if (found < 0) {
            exit_early();
            return 0;
        }
        c = found == 3 ? 2 : found;
        result = found == 3 ? 1 : 0;
    } else {
        if ((int16_t)guest_ld16(R + SHOP_EMPTY) == (int16_t)SHOP_SLOTS || cursor() == (int32_t)SHOP_EXIT) {
            exit_early();
            return 0;
        }
        c = cursor();
        int32_t rot = rotation();
        int32_t turn = 0;
        bool found = false;
        for (int step = 0; step < 4 && !found; step++) {
            c += mode == CAROUSEL_FORWARD ? 1 : -1;
            if (c > 2) {
                c = 2;
                rot = (rot + 1) & 3;
                turn = -1;
            } else if (c < 0) {
                c = 0;
                rot = (rot + 3) & 3;
                turn = 1;
            }
            found = item(slot_of(c, rot)) != -1;
        }
        if (!found) {
            exit_early();
            return 0;
        }
        if (turn != 0)
            guest_st16(R + SHOP_ROTATION, (uint16_t)((rotation() + (turn < 0 ? 1 : 3)) & 3));
        result = turn;
    }
    pulse_restart();
    if (sound != 0)
        screen_flow_sound(SOUND_CURSOR);
    guest_st16(R + SHOP_CURSOR, (uint16_t)c);
    caption_refresh();
    return result;
}

int32_t carousel(uint32_t mode, uint32_t sound)
{
    GuestCpuState* cpu = guest_cpu();
    const uint32_t ebx = cpu->ebx;
    cpu->ebx = R;
    const int32_t r = (int32_t)guest_call_cdecl(gfn::mode_shop_carousel_step, {mode, sound});
    cpu->ebx = ebx;
    return r;
}

void slots_animate(uint32_t animation)
{
    for (uint32_t k = 0; k < SHOP_SLOTS; k++)
        title_callee_call(callee_screen_unlock_object_spawn, GUEST_CONV_CDECL, {k, 0, animation});
}

void slot_set(GuestEntry routine) { guest_st32(SHOP_SLOT, routine.addr); }

// After a turn of the carousel: the slot objects turn and the screen settles.
bool turn_started(int32_t r)
{
    if (r == -1) {
        screen_gs_st8(GS_SHOP_STATE, SHOP_TURN_FORWARD);
        slots_animate(1);
    } else if (r == 1) {
        screen_gs_st8(GS_SHOP_STATE, SHOP_TURN_BACKWARD);
        slots_animate(2);
    } else {
        return false;
    }
    slot_set(gfn::mode_shop_settle);
    return true;
}

void set_bit(guest_addr set, uint32_t n) { guest_lock_or32(set + (n > 31 ? 4 : 0), 1u << (n & 31)); }

void grant(uint32_t s, int32_t it)
{
    const guest_addr gs = game_state();
    if (s == 0 && guest_ld16(R + SHOP_KIND) == 1) {
        set_bit(gs + GS_SET_B, (uint32_t)it);
    } else if (s == 0) {
        if (guest_ld8(SHOP_LEVEL) < SHOP_LEVEL_MAX)
            guest_st8(SHOP_LEVEL, (uint8_t)(guest_ld8(SHOP_LEVEL) + 1));
    } else if (s == 1 || s == 2) {
        set_bit(gs + GS_SET_A, (uint32_t)it);
    } else if (s == 3) {
        guest_call_cdecl(gfn::system_flag_set, {(uint32_t)it});
    }
}

} // namespace

GUEST_FUNCTION(mode_shop_begin)
{
    const uint32_t p = guest_arg32(0);
    screen_flow_list_free(13);
    guest_call_cdecl(GuestEntry{SHOP_SPAWN_BACKGROUND});
    screen_flow_panel_pair(6);
    screen_flow_layout_c(12, 12);
    for (uint32_t i = 0; i < SHOP_RECORD_DWORDS; i++)
        guest_st32(R + 4 * i, 0);
    guest_call_cdecl(gfn::mode_shop_stock_fill, {R});
    guest_st32(R + SHOP_SCALED_OBJECT, guest_call_cdecl(GuestEntry{SHOP_SPAWN_SCALED}));
    guest_call_cdecl(GuestEntry{SHOP_SPAWN_SLOT0},
                     {(uint32_t)(int32_t)(int16_t)guest_ld16(R + SHOP_KIND), (uint32_t)item(0),
                      (uint32_t)(int32_t)(int16_t)guest_ld16(R + SHOP_PRICES)});
    for (uint32_t q = 0; q < 3; q++)
        guest_call_cdecl(GuestEntry{SHOP_SPAWN_POSITION}, {q, (uint32_t)item(q + 1), R + SHOP_PRICES + 6 * (q + 1)});
    guest_st32(R + SHOP_CAPTION_OBJECT, guest_call_cdecl(GuestEntry{SHOP_SPAWN_CAPTION}));
    guest_st32(R + SHOP_DIALOG_OBJECT, guest_call_cdecl(GuestEntry{SHOP_SPAWN_DIALOG}));
    guest_st32(R + SHOP_CURSOR_OBJECT, guest_call_cdecl(GuestEntry{SHOP_SPAWN_CURSOR}));
    guest_st16(R + SHOP_CURSOR, 1);
    guest_st16(R + SHOP_ROTATION, 0);
    const int32_t r = carousel(CAROUSEL_BACKWARD, 0);
    guest_st32(SHOP_VISITS, guest_ld32(SHOP_VISITS) + 1);
    screen_flow_fade(FADE_IN);
    if (r == -1) {
        screen_gs_st8(GS_SHOP_STATE, SHOP_TURN_FORWARD);
        slots_animate(1);
    } else if (r == 1) {
        screen_gs_st8(GS_SHOP_STATE, SHOP_TURN_BACKWARD);
        slots_animate(2);
    } else {
        screen_gs_st8(GS_SHOP_STATE, 0);
    }
    slot_set(gfn::mode_shop_fade_wait);
    guest_call_cdecl(gfn::mode_shop_fade_wait, {p, 0});
}

GUEST_FUNCTION(mode_shop_fade_wait)
{
    if (screen_flow_fading())
        return;
    screen_gs_st8(GS_SHOP_STATE, SHOP_BROWSING);
    slot_set(gfn::mode_shop_browse);
}

GUEST_FUNCTION(mode_shop_browse)
{
    const uint32_t p = guest_arg32(0);
    int32_t r = 0;
    if (p & (PAD_DOWN | PAD_UP)) {
        if ((p & PAD_DOWN) && cursor() != (int32_t)SHOP_EXIT) {
            pulse_restart();
            screen_flow_sound(SOUND_CURSOR);
            guest_st16(R + SHOP_CURSOR, SHOP_EXIT);
            caption_refresh();
        }
        if ((p & PAD_UP) && cursor() == (int32_t)SHOP_EXIT)
            r = carousel(CAROUSEL_FROM_EXIT, 1);
    } else {
        if ((p & PAD_RIGHT) && cursor() != (int32_t)SHOP_EXIT)
            r = carousel(CAROUSEL_FORWARD, 1);
        if ((p & PAD_LEFT) && cursor() != (int32_t)SHOP_EXIT)
            r = carousel(CAROUSEL_BACKWARD, 1);
    }
    if (turn_started(r))
        return;
    const bool c = screen_flow_confirm(true);
    const bool k = screen_flow_cancel();
    if (!c && !k)
        return;
    screen_gs_st8(GS_SHOP_STATE, 0);
    if (c && !k && cursor() != (int32_t)SHOP_EXIT) {
        screen_flow_sound(SOUND_CONFIRM);
        guest_st8(guest_ld32(R + SHOP_DIALOG_OBJECT) + DIALOG_OPEN, 1);
        caption_set(CAPTION_ASK);
        slot_set(gfn::mode_shop_purchase);
        return;
    }
    screen_flow_sound(c ? SOUND_CONFIRM : SOUND_BACK);
    screen_flow_fade(FADE_OUT);
    slot_set(gfn::mode_shop_leave);
}

GUEST_FUNCTION(mode_shop_settle)
{
    for (uint32_t k = 0; k < SHOP_SLOTS; k++)
        if (title_callee_call(callee_screen_unlock_object_idle, GUEST_CONV_CDECL, {k, 0}) != 1)
            return;
    const int32_t c = cursor();
    // On the exit the title looks at slot 3.
    const uint32_t s = c >= 0 && c <= 2 ? slot_of(c, rotation()) : (uint32_t)c & 3;
    if (item(s) != -1) {
        screen_gs_st8(GS_SHOP_STATE, SHOP_BROWSING);
        slot_set(gfn::mode_shop_browse);
        return;
    }
    if (screen_gs_ld8(GS_SHOP_STATE) == SHOP_TURN_FORWARD) {
        carousel(CAROUSEL_FORWARD, 1);
        slots_animate(1);
    } else {
        carousel(CAROUSEL_BACKWARD, 1);
        slots_animate(2);
    }
}

GUEST_FUNCTION(mode_shop_purchase)
{
    const guest_addr dialog = guest_ld32(R + SHOP_DIALOG_OBJECT);
    if (guest_ld8(dialog + DIALOG_OPEN) != 0)
        return;
    if (guest_ld8(dialog + DIALOG_ANSWER) != 0) {
        caption_refresh();
        screen_flow_sound(guest_ld32(dialog + DIALOG_SOUND) != 0 ? SOUND_CONFIRM : SOUND_BACK);
        screen_gs_st8(GS_SHOP_STATE, SHOP_BROWSING);
        slot_set(gfn::mode_shop_browse);
        return;
    }
    const int32_t c = cursor();
    if (c < 0 || c > 2)
        return; // the dialog opens only on the carousel
    const uint32_t s = slot_of(c, rotation());
    const int32_t price = (int16_t)guest_ld16(R + SHOP_PRICES + 6 * s);
    if (price > (int32_t)guest_ld16(POINTS_TOTAL)) {
        caption_set(CAPTION_TOO_DEAR);
        screen_flow_sound(SOUND_REFUSED);
        screen_gs_st8(GS_SHOP_STATE, SHOP_BROWSING);
        slot_set(gfn::mode_shop_browse);
        return;
    }
    title_callee_call(callee_sound_play_system_b, GUEST_CONV_CDECL, {SOUND_PAID});
    guest_lock_add16(POINTS_TOTAL, (uint16_t)-price);
    guest_call_cdecl(GuestEntry{SHOP_SPAWN_PAID});
    grant(s, item(s));
    guest_st16(R + SHOP_ITEMS + 2 * s, 0xFFFF);
    guest_st16(R + SHOP_EMPTY, (uint16_t)(guest_ld16(R + SHOP_EMPTY) + 1));
    guest_call_cdecl(GuestEntry{SHOP_SPAWN_SOLD}, {s});
    caption_set(CAPTION_BOUGHT);
    const int32_t r = carousel(CAROUSEL_FORWARD, 1);
    if (!turn_started(r)) {
        screen_gs_st8(GS_SHOP_STATE, SHOP_BROWSING);
        slot_set(gfn::mode_shop_browse);
    }
}

GUEST_FUNCTION(mode_shop_leave)
{
    if (screen_flow_fading())
        return;
    slot_set(gfn::mode_shop_begin);
    screen_gs_st8(0x03, 1);
    screen_gs_st8(GS_SHOP_STATE, 0);
}

GUEST_FUNCTION(mode_shop_carousel_step)
{
    const uint32_t mode = guest_arg32(0);
    const uint32_t sound = guest_arg32(1);
    const guest_addr shop = R;
    R = guest_cpu()->ebx;
    const int32_t r = carousel_step(mode, sound);
    R = shop;
    guest_cpu()->eax = (uint32_t)r;
}

GUEST_FUNCTION(mode_shop_caption_update) { caption_update(guest_cpu()->eax); }

GUEST_MODULE_LIST(title_game_shop_screen_functions, "title/game/shop_screen", TITLE_SHOP_SCREEN_FUNCTIONS);
