#include "title/game/fade_screen.h"

#include "title/core/entries/unassigned.h"
#include "title/core/guest_locals.h"
#include "title/core/x87_math.h"
#include "title/game/entries/screens.h"
#include "title/game/mode_state.h"

namespace {

uint32_t fade_word(guest_addr field) { return guest_ld32(FADE_BLOCK_ADDR + field); }
void fade_word_set(guest_addr field, uint32_t v) { guest_st32(FADE_BLOCK_ADDR + field, v); }
uint32_t colour_state() { return guest_ld32(COLOUR_FADE_ADDR + COLOUR_FADE_STATE); }

// One channel of the tinted colour: the product in x87 precision, truncated,
// its low byte kept (no clamping; the factors lie in 0-1).
uint32_t tint_channel(uint8_t channel, guest_addr factor)
{
    const double product = (double)channel * (double)guest_ldf32(factor);
    return (uint32_t)title_x87_trunc32(product) & 0xFF;
}

} // namespace

uint32_t fade_alpha(uint32_t remaining, uint32_t total, bool rising)
{
    // A fade towards the colour over 0 frames has no divisor; it is fully
    // there at once, as any fade towards the colour is at its end.
    if (total == 0)
        return rising ? 255 : 0;
    const uint32_t part = rising ? total - remaining : remaining;
    return part * 255u / total;
}

GUEST_FUNCTION(fade_reset)
{
    for (uint32_t i = 0; i < FADE_WORDS; i++)
        fade_word_set(4 * i, 0);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(fade_start)
{
    const uint32_t colour = guest_arg32(0);
    const uint32_t frames = guest_arg32(1);
    const uint32_t direction = guest_arg32(2);
    fade_word_set(FADE_COLOUR, colour);
    fade_word_set(FADE_ACTIVE, 1);
    fade_word_set(FADE_REMAINING, frames);
    fade_word_set(FADE_TOTAL, frames);
    fade_word_set(FADE_DIRECTION, direction);
}

GUEST_FUNCTION(fade_update)
{
    if (guest_ld8(MODE_FREEZE_COUNT) != 0 || fade_word(FADE_ACTIVE) == 0)
        return;
    uint32_t remaining = fade_word(FADE_REMAINING);
    if (remaining != 0)
        fade_word_set(FADE_REMAINING, --remaining);
    const bool rising = fade_word(FADE_DIRECTION) != 0;
    if (remaining == 0 && !rising) {
        fade_word_set(FADE_ACTIVE, 0);
        return;
    }
    const uint32_t alpha = fade_alpha(remaining, fade_word(FADE_TOTAL), rising);
    fade_word_set(FADE_COLOUR, (fade_word(FADE_COLOUR) & 0x00FFFFFF) | alpha << 24);
}

GUEST_FUNCTION(fade_remaining) { guest_cpu()->eax = fade_word(FADE_REMAINING); }

GUEST_FUNCTION(fade_active) { guest_cpu()->eax = fade_word(FADE_ACTIVE); }

GUEST_FUNCTION(fade_color_stop)
{
    const uint32_t colour = guest_arg32(0);
    guest_st32(COLOUR_FADE_ADDR + COLOUR_FADE_STATE, 0);
    guest_st32(COLOUR_FADE_ADDR + COLOUR_FADE_COLOUR_A, colour);
}

GUEST_FUNCTION(fade_color_start)
{
    const uint32_t a = guest_arg32(0);
    const uint32_t b = guest_arg32(1);
    guest_st32(COLOUR_FADE_ADDR + COLOUR_FADE_STATE, COLOUR_FADE_SCENE_STATE);
    guest_st32(COLOUR_FADE_ADDR + COLOUR_FADE_COLOUR_A, a);
    guest_st32(COLOUR_FADE_ADDR + COLOUR_FADE_COLOUR_B, b);
}

GUEST_FUNCTION(fade_color_tint)
{
    const guest_addr out = guest_cpu()->esi;
    if (guest_call_cdecl(gfn::screen_flash_on_get) != 0) {
        guest_st32(COLOUR_FADE_ADDR + COLOUR_FADE_STATE, 0);
        guest_st32(out, guest_ld32(FADE_FLASH_COLOUR));
        return;
    }
    if (guest_ld8(MATCH_RECORD + MODE_MR_SWITCH_SHOWN) != 0 && guest_ld8(MATCH_RECORD + MODE_MR_FREEZE) != 0) {
        guest_st32(COLOUR_FADE_ADDR + COLOUR_FADE_STATE, 0);
        guest_st32(out, 0);
        return;
    }
    if (colour_state() > COLOUR_FADE_LAST_STATE)
        return;
    const guest_addr c = COLOUR_FADE_ADDR + COLOUR_FADE_COLOUR_A;
    const uint32_t red = tint_channel(guest_ld8(c + 2), FADE_TINT_RED);
    const uint32_t green = tint_channel(guest_ld8(c + 1), FADE_TINT_GREEN);
    const uint32_t blue = tint_channel(guest_ld8(c + 0), FADE_TINT_BLUE);
    guest_st32(out, red << 16 | green << 8 | blue);
}

GUEST_FUNCTION(fade_color_write)
{
    const guest_addr out = guest_arg32(0);
    if (colour_state() <= COLOUR_FADE_LAST_STATE)
        guest_st32(out, guest_ld32(COLOUR_FADE_ADDR + COLOUR_FADE_COLOUR_A) & 0x00FFFFFF);
}

GUEST_FUNCTION(fade_color_step)
{
    const GuestLocals locals(4);
    const guest_addr result = locals.at(0);
    guest_st32(result, 0);
    if (guest_call_cdecl(gfn::mode_fight_scene_check) != 0 || guest_call_cdecl(gfn::mode_tint_flag_get) != 0) {
        GuestCpuState* c = guest_cpu();
        const uint32_t esi = c->esi;
        c->esi = result;
        guest_call(gfn::fade_color_tint, GUEST_CONV_REGISTER, {});
        c->esi = esi;
    } else {
        guest_call_cdecl(gfn::fade_color_write, {result});
    }
    // The tint may have stopped the fade.
    if (colour_state() <= COLOUR_FADE_LAST_STATE)
        guest_call_cdecl(gfn::gfx_render_state_set, {FADE_COLOUR_RENDER_STATE, guest_ld32(result)});
}

GUEST_MODULE_LIST(title_game_fade_functions, "title/game/fade_screen", TITLE_FADE_FUNCTIONS);
