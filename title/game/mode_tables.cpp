#include "title/game/mode_tables.h"

#include "title/core/entries/unassigned.h"
#include "title/core/x87_math.h"
#include "title/game/entries/stages.h"
#include "title/game/mode_frames.h"
#include "title/game/mode_state.h"

GUEST_FUNCTION(mode_set_substate_routine)
{
    const uint32_t index = guest_arg32(0);
    const guest_addr routine = guest_arg32(1);
    guest_st32(TABLES_OPTION_SUB_SCREENS + 4 * index, routine);
    guest_cpu()->eax = routine;
}

GUEST_FUNCTION(mode_run_substate_d)
{
    const uint32_t index = guest_arg32(0);
    const uint32_t argument = guest_arg32(1);
    const uint32_t r =
        guest_call_indirect(guest_ld32(TABLES_OPTION_SUB_SCREENS + 4 * index), GUEST_CONV_CDECL, {argument});
    GuestCpuState* c = guest_cpu();
    c->ecx = argument; // popped into ecx after the call
    c->eax = r;
}

GUEST_FUNCTION(mode_set_screen_callback)
{
    const guest_addr routine = guest_arg32(0);
    guest_st32(SCREEN_CALLBACK, routine);
    guest_cpu()->eax = routine;
}

// A tail call: the callback returns straight to our caller with our stack
// arguments in place, so there is no return pop of our own on that path.
void mode_run_screen_callback(void)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr callback = guest_ld32(SCREEN_CALLBACK);
    c->eax = callback;
    if (callback != 0) {
        dispatch_resolve(callback);
        return;
    }
    c->esp += guest_return_bytes(GUEST_CONV_CDECL, 0);
}

GUEST_FUNCTION(mode_pulse_value)
{
    const guest_addr o = guest_arg32(0);
    int16_t deg = (int16_t)(guest_ld16(o + TABLES_OBJ_PULSE_DEGREES) + TABLES_PULSE_STEP);
    if (deg >= (int16_t)TABLES_PULSE_TURN)
        deg = 0;
    guest_st16(o + TABLES_OBJ_PULSE_DEGREES, (uint16_t)deg);
    const double t =
        title_x87_round(title_x87_round(title_x87_round((double)deg * guest_ldf64(PULSE_D1)) * guest_ldf64(PULSE_D2)) +
                        guest_ldf64(PULSE_D3));
    const uint32_t angle = (uint32_t)title_x87_trunc32(t) & 0xFFFF;
    guest_call_cdecl(gfn::gfx_angle_cos, {angle});
    const double c = guest_fpop();
    const double k2 = guest_ldf32(PULSE_K2);
    const double v = title_x87_round(title_x87_round(c + k2) * (double)guest_ldf32(PULSE_K1));
    float out = title_x87_to_f32(v);
    if (v < (double)guest_ldf32(PULSE_K0))
        out = 0.0f;
    if (v > k2)
        out = 1.0f;
    guest_stf32(o + TABLES_OBJ_PULSE_BRIGHTNESS, out);
}

GUEST_FUNCTION(mode_run_substate_c)
{
    guest_st32(MODE_FRAME_SKIP, 0);
    guest_st16(PAD_PRESSED_COPY, (uint16_t)guest_ld32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED));
    guest_st16(PAD_HELD_COPY, (uint16_t)guest_ld32(FRAMES_PAD_SLOTS + FRAMES_SLOT_HELD));
    const int32_t sub_mode = (int8_t)guest_ld8(mode_gs(MODE_GS_SUB_MODE));
    guest_call_indirect(guest_ld32(TABLES_SUB_MODES + 4 * (uint32_t)sub_mode), GUEST_CONV_CDECL);
    if (guest_ld32(MODE_FRAME_SKIP) == 0) {
        guest_call_cdecl(gfn::object_list_run, {13});
        guest_call_cdecl(gfn::object_list_run, {15});
    }
    if (guest_ld32(MODE_FRAME_SKIP) == 0)
        guest_call_cdecl(gfn::frame_callback_add, {SCREEN_OBJECT_PASS});
}

GUEST_MODULE_LIST(title_game_mode_tables_functions, "title/game/mode_tables", TITLE_MODE_TABLES_FUNCTIONS);
