// Fighter 2: the throw check of the normal throws, the first frame of each
// throw (camera, spark, meter, animation, and for two of them a turn of both
// fighters), and the two switches every throw of the module runs through.
#include "title/fighters/fighter02/fighter02.h"

#include <bit>

#include "runtime/core/insn_helpers.h"
#include "title/fighters/fighter02/fighter02_throw_parts.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"

static const uint8_t HOLD_CALLS = 10; // +436: keeps the held state calling back

// ---- Throw check ---------------------------------------------------------------------------

static guest_addr try_throw(guest_addr f) { return guest_call_cdecl(gfn::hit_throw_check, {f}); }

// The throw of the latched attack: airborne only id 8; crouching the second
// throw (id 2) and, when it finds nothing, the ground throw; else the
// ground throw (id 0 or 1 by the second button byte).
static guest_addr throw_check(guest_addr f)
{
    const uint8_t g = guest_ld8(f + FM_GROUND);
    const uint8_t d = guest_ld8(f + FM_DIRS_HIGH);
    const uint8_t b1 = guest_ld8(f + FM_CMD_STRENGTH);
    const uint8_t b2 = guest_ld8(f + FM_KIND);
    guest_addr target = 0;
    uint8_t id = 0;
    if (g == FIGHTER_AIRBORNE) {
        if ((d & 0x1C) == 0 || b2 != 0 || b1 == 0)
            return 0;
        target = try_throw(f);
        if (target == 0)
            return 0;
        id = 8;
    } else {
        if (g == 1) {
            if ((d & 0x08) == 0 || b2 == 0 || b1 == 0)
                return 0;
            target = try_throw(f);
            id = 2;
        }
        if (target == 0) {
            if ((d & 0x0C) == 0 || b1 == 0)
                return 0;
            target = try_throw(f);
            if (target == 0)
                return 0;
            id = b2 != 0 ? 1 : 0;
        }
    }
    guest_st8(f + FM_THROW_ID, id);
    guest_st16(f + FM_WORK, guest_ld16(f + FM_DIRS));
    return target;
}

GUEST_FUNCTION(fighter02_throw_check_120)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr r = throw_check(f);
    guest_cpu()->eax = r;
}

// ---- Throw starts ---------------------------------------------------------------------------

static void turn(guest_addr r)
{
    guest_lock_xor16(r + FM_DISPLAY_FACING, 1);
    guest_st8(r + FM_FACING, guest_ld8(r + FM_DISPLAY_FACING));
}

// Both fighters turn round when the attack's direction had the bit.
static void turn_both_on(guest_addr f, uint8_t bit)
{
    if ((guest_ld8(f + FM_WORK + 1) & bit) == 0)
        return;
    turn(f);
    const guest_addr t = guest_ld32(f + FM_LINK);
    if (t != 0) // a start without a grab partner has no second record to turn
        turn(t);
}

static void start_phase(guest_addr f, bool hold_calls)
{
    if (hold_calls)
        guest_st8(f + FM_HOLD, HOLD_CALLS);
    guest_st8(f + FM_SUB2, 0);
    guest_st8(f + FM_SUB, 0);
}

// Camera, spark at the offsets the caller placed, meter, animation.
static void start_tail(guest_addr f, guest_addr offsets, uint8_t anim)
{
    guest_call_cdecl(gfn::camera_fighter_request, {f, 5, 5});
    guest_call_cdecl(gfn::effect_spawn_near_fighter, {f, offsets});
    guest_call_cdecl(gfn::fighter_meter_gain_8, {f});
    fighter_anim_set(f, F02_GRAB_GROUP, anim);
}

static void start_with(guest_addr f, uint32_t dx, uint32_t dy, uint8_t anim)
{
    FighterStackFloats offsets({std::bit_cast<float>(dx), std::bit_cast<float>(dy)});
    start_tail(f, offsets.addr(), anim);
}

GUEST_FUNCTION(fighter02_throw_start_121)
{
    const guest_addr f = guest_arg32(0);
    turn_both_on(f, 0x04);
    start_phase(f, true);
    start_with(f, 0xC312AAAB, 0x432B6DB7, 0);
}

GUEST_FUNCTION(fighter02_throw_start_122)
{
    const guest_addr f = guest_arg32(0);
    start_phase(f, true);
    start_with(f, 0xC3200000, 0x432B6DB7, 1);
}

GUEST_FUNCTION(fighter02_throw_start_123)
{
    const guest_addr f = guest_arg32(0);
    start_phase(f, true);
    start_with(f, 0xC32D5555, 0x43092492, 2);
}

// Also opens the follow-up choice's window.
GUEST_FUNCTION(fighter02_throw_start_124)
{
    const guest_addr f = guest_arg32(0);
    start_phase(f, false);
    guest_st16(f + FM_TIMER, 60);
    guest_st16(f + FM_WORD30, 0);
    start_with(f, 0xC3200000, 0x432B6DB7, 6);
}

enum : uint32_t {
    START_125_X = 0xC3055555, // -133.33333
    START_125_Y = 0x435EDB6E, // 222.85715
};

static void start_125_writes(guest_addr f)
{
    fighter_stop_motion(f);
    start_phase(f, true);
}

GUEST_FUNCTION(fighter02_throw_start_125)
{
    const guest_addr f = guest_arg32(0);
    turn_both_on(f, 0x08);
    start_125_writes(f);
    start_with(f, START_125_X, START_125_Y, 3);
}

// Entered at the copy of a record's facing byte (eax the record, esi the
// fighter), with the routine's frame built: the saved esi on top, then three
// locals whose first two take the spark offsets.
GUEST_FUNCTION(fighter02_throw_start_126)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi;
    const guest_addr r = c->eax;
    guest_st8(r + FM_FACING, guest_ld8(r + FM_DISPLAY_FACING));
    start_125_writes(f);
    const guest_addr locals = guest_cpu()->esp + 4;
    guest_st32(locals, START_125_X);
    guest_st32(locals + 4, START_125_Y);
    start_tail(f, locals, 3);
    c = guest_cpu();
    c->esi = guest_ld32(c->esp);
    c->esp += 16;
}

// The quiet start: no camera, no phase reset, a floor effect.
GUEST_FUNCTION(fighter02_throw_start_127)
{
    const guest_addr f = guest_arg32(0);
    {
        FighterStackFloats offsets({std::bit_cast<float>(0xC2F00000u), std::bit_cast<float>(0x42CDB6DBu)});
        guest_call_cdecl(gfn::effect_spawn_near_fighter, {f, offsets.addr()});
    }
    guest_call_cdecl(gfn::fighter_meter_gain, {f, 5});
    fighter_anim_set(f, F02_GRAB_GROUP, 4);
    guest_call_cdecl(gfn::fighter_spawn_floor_effect, {f});
}

// ---- Throw switches --------------------------------------------------------------------------

GUEST_FUNCTION(fighter02_throw_start_switch_128) { fighter_switch_jump(F02_TABLE_THROW_START, FM_THROW_ID, 0x3F); }

GUEST_FUNCTION(fighter02_throw_switch_144)
{
    guest_st8(guest_arg32(0) + FM_THROW_MARK, 1);
    fighter_switch_jump(F02_TABLE_THROW, FM_THROW_ID, 0x3F);
}

GUEST_MODULE_LIST(title_fighters_fighter02_throw_start_functions, "title/fighters/fighter02/throw_starts",
                  FIGHTER02_THROW_START_FUNCTIONS);
