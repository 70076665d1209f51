#include "title/fighters/lib/fighter_command_match.h"

#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_record.h"

namespace {

inline constexpr guest_addr SIDE_WINDOW = 0x6538A8;    // s8 + side
inline constexpr guest_addr RANDOM_WINDOWS = 0x2EE7C0; // u8 x 32

struct MatcherTable {
    guest_addr table;
    uint32_t words;
};

const MatcherTable MATCH_1 = {0x2EE728, 5};
const MatcherTable MATCH_2 = {0x2EE73C, 5};
const MatcherTable MATCH_3 = {0x2EE750, 3};
const MatcherTable MATCH_4 = {0x2EE75C, 6};
const MatcherTable MATCH_5 = {0x2EE778, 5};
const MatcherTable MATCH_W = {0x2EE78C, 4};

enum : uint16_t {
    FLAG_REFUSE_IN_CLASS = 0x0020,
    FLAG_CAN_ACT_CANCEL = 0x0100,
    FLAG_CAN_ACT_BASIC = 0x0800,
    FLAG_GROUND_ONLY = 0x1000,
    FLAG_AIR_ONLY = 0x2000,
    FLAG_NO_CAN_ACT = 0x4000,
    BUTTONS_EARLY = 0x0120,
    BUTTONS_OTHER = 0x02D0,
    KEEP_LATE_PRESSES = 0x86, // of record byte +3
};

enum : guest_addr {
    FR_AI_REQUEST_PENDING = 1137, // u8
    FR_AI_COMMAND = 1116,         // s8
    FR_AI_BUTTON_PAIR = 1214,     // u8
    FR_AI_BUTTON_ROW = 1215,      // u8
    FR_AI_DIRECTIONS = 1216,      // u16
    FR_AI_WORD = 1218,            // u16
    FR_BUTTON_PAIR = 439,         // u8
};

int32_t side_window(guest_addr f) { return (int8_t)guest_ld8(SIDE_WINDOW + guest_ld8(f + FR_SIDE)); }

bool computer_requests(guest_addr f, guest_addr record)
{
    return guest_ld8(f + FR_AI_REQUEST_PENDING) != 0 &&
           (int32_t)(int8_t)guest_ld8(f + FR_AI_COMMAND) == (int32_t)guest_ld8(record + CMD_ID);
}

// The routine of the slot's step. A step past the table names no routine
// of the matcher: the slot starts over and nothing completes.
uint32_t run_step(const MatcherTable& m, guest_addr slot, std::initializer_list<uint32_t> args)
{
    const uint8_t step = guest_ld8(slot + SLOT_STEP);
    if (step >= m.words) {
        guest_st8(slot + SLOT_STEP, 0);
        return 0;
    }
    return guest_call_indirect(guest_ld32(m.table + 4 * step), GUEST_CONV_CDECL, args) & 0xFF;
}

void match(const MatcherTable& m)
{
    const guest_addr f = guest_arg32(0), record = guest_arg32(1), slot = guest_arg32(2);
    uint32_t result;
    if (guest_ld8(f + FR_COMPUTER) != 0)
        result = computer_requests(f, record) ? fighter_command_accept(f, record, slot, 0) : 0;
    else
        result = run_step(m, slot, {f, record, slot});
    guest_cpu()->eax = result;
}

uint32_t can_act(guest_addr f, uint16_t flags)
{
    GuestEntry test = gfn::fighter_can_act;
    if ((flags & FLAG_CAN_ACT_BASIC) != 0)
        test = gfn::fighter_can_act_basic;
    else if ((flags & FLAG_CAN_ACT_CANCEL) != 0)
        test = gfn::fighter_can_act_cancel;
    return guest_call_cdecl(test, {f}) & 0xFF;
}

} // namespace

uint32_t fighter_command_accept(guest_addr f, guest_addr record, guest_addr slot, uint16_t buttons)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t esi = c->esi, edi = c->edi;
    c->eax = record;
    c->esi = f;
    c->edi = slot;
    const uint32_t r = guest_call(gfn::input_command_accept, GUEST_CONV_REGISTER, {buttons}) & 0xFF;
    c->esi = esi;
    c->edi = edi;
    return r;
}

uint32_t fighter_command_accept_timed(guest_addr f, guest_addr record, guest_addr slot, uint16_t buttons)
{
    GuestCpuState* c = guest_cpu();
    c->eax = record;
    c->ecx = buttons;
    c->edx = slot;
    return guest_call(gfn::input_command_accept_timed, GUEST_CONV_REGISTER, {f}) & 0xFF;
}

uint8_t fighter_command_final_window(guest_addr f, uint32_t add)
{
    return (uint8_t)(10 * side_window(f) + (int32_t)add);
}

GUEST_FUNCTION(fighter_match_command) { match(MATCH_1); }
GUEST_FUNCTION(fighter_match_command_2) { match(MATCH_2); }
GUEST_FUNCTION(fighter_match_command_3) { match(MATCH_3); }
GUEST_FUNCTION(fighter_match_command_4) { match(MATCH_4); }
GUEST_FUNCTION(fighter_match_command_5) { match(MATCH_5); }

GUEST_FUNCTION(fighter_match_command_w)
{
    const guest_addr f = guest_arg32(0), record = guest_arg32(1), slot = guest_arg32(2);
    uint32_t word = guest_ld16(f + FR_INPUT_REL);
    if (guest_ld8(f + FR_COMPUTER) != 0) {
        if (computer_requests(f, record))
            guest_st16(f + FR_AI_WORD, (uint16_t)~guest_ld16(record + CMD_ENTRIES));
        word = guest_ld16(f + FR_AI_WORD);
    }
    guest_cpu()->eax = run_step(MATCH_W, slot, {f, record, slot, word});
}

GUEST_FUNCTION(input_command_accept)
{
    const GuestCpuState* c = guest_cpu();
    const guest_addr record = c->eax, f = c->esi, slot = c->edi;
    const uint16_t buttons = (uint16_t)guest_arg32(0);
    const uint16_t flags = guest_ld16(record + CMD_FLAGS);
    uint32_t result = 0;
    bool ok = true;
    if ((flags & FLAG_NO_CAN_ACT) == 0) {
        if ((flags & FLAG_REFUSE_IN_CLASS) != 0 && (guest_ld8(f + FR_FRAME_CLASS) & 0xE0) != 0)
            ok = false;
        else if (can_act(f, flags) == 0)
            ok = false;
    }
    const bool airborne = guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE;
    if (ok && (((flags & FLAG_AIR_ONLY) != 0 && !airborne) || ((flags & FLAG_GROUND_ONLY) != 0 && airborne)))
        ok = false;
    if (ok) {
        guest_st8(slot + SLOT_STEP, 0);
        guest_st16(slot + SLOT_BUTTONS, buttons);
        result = 1;
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(input_command_accept_timed)
{
    const GuestCpuState* c = guest_cpu();
    const guest_addr record = c->eax, slot = c->edx;
    uint16_t b = (uint16_t)c->ecx;
    const guest_addr f = guest_arg32(0);
    const int32_t w = (int8_t)guest_ld8(slot + SLOT_WINDOW);
    const int32_t base = 10 * side_window(f);
    uint32_t result = 0;
    bool accepted = false;
    if ((b & BUTTONS_EARLY) != 0) {
        if (w - base - 4 >= 0) {
            result = fighter_command_accept(f, record, slot, b);
            accepted = true;
        } else if ((guest_ld8(record + CMD_FLAGS_HI) & KEEP_LATE_PRESSES) == 0) {
            b &= (uint16_t)~BUTTONS_EARLY;
        }
    }
    if (!accepted && (b & BUTTONS_OTHER) != 0 && w - base - 2 >= 0) {
        result = fighter_command_accept(f, record, slot, b);
        accepted = true;
    }
    if (!accepted)
        guest_st8(slot + SLOT_STEP, 0);
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(input_slot_random_window)
{
    const guest_addr f = guest_arg32(0), slot = guest_arg32(1);
    const uint32_t r = guest_call_cdecl(gfn::rng_next, {}) & 31;
    guest_st8(slot + SLOT_WINDOW, (uint8_t)(guest_ld8(RANDOM_WINDOWS + r) + 10 * side_window(f)));
}

GUEST_FUNCTION(fighter_latch_command_buttons)
{
    const guest_addr f = guest_arg32(0), slot = guest_arg32(1);
    if (guest_ld8(f + FR_COMPUTER) != 0) {
        guest_st8(f + FR_BUTTON_PAIR, guest_ld8(f + FR_AI_BUTTON_PAIR));
        guest_st8(f + FR_BUTTON_ROW, guest_ld8(f + FR_AI_BUTTON_ROW));
        guest_st16(f + FR_ATTACK_DIRS, guest_ld16(f + FR_AI_DIRECTIONS));
        return;
    }
    const uint16_t w = guest_ld16(slot + SLOT_BUTTONS);
    if ((w & 0x0240) != 0)
        guest_st8(f + FR_BUTTON_PAIR, 0);
    if ((w & 0x0120) != 0)
        guest_st8(f + FR_BUTTON_PAIR, 1);
    if ((w & 0x0300) != 0)
        guest_st8(f + FR_BUTTON_ROW, 0);
    if ((w & 0x0060) != 0)
        guest_st8(f + FR_BUTTON_ROW, 1);
}

GUEST_MODULE_LIST(title_fighters_command_match_functions, "title/fighters/lib/fighter_command_match",
                  TITLE_FIGHTER_COMMAND_MATCH_FUNCTIONS);
