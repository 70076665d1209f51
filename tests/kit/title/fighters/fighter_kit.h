// The fighter-module test kit, over the title kit: two fighter records
// cross-linked with their handler buffers, power byte, floor and facing;
// recording fakes of every service the move modules call; a command matcher
// scripted by command record address; an animation script for the fighter
// frame bytes; call helpers for the modules' entry forms (esi, eax, a second
// entry inside a built frame); and field helpers for the frame runner and
// the write-set check of the title kit.
#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/fighters/frame/frame.h"

// ---- Fixture ---------------------------------------------------------------------------

enum : uint32_t {
    FIGHTER_KIT_RECORDS = 0x5FA2C0,  // the title's six records, 1472 bytes each
    FIGHTER_KIT_HANDLERS = 0x5E93A0, // their 128-byte handler buffers
    FIGHTER_KIT_RECORD_SIZE = 1472,
};

// Records 0 (a, side 0) and 1 (b, side 1), zeroed, each other's opponent,
// handler buffers set, a power byte each, floor 0.0, facing 1, the match
// record's counters at 0.
struct FighterFixture {
    explicit FighterFixture(TitleGuest& g, uint8_t character = 1);
    TitleGuest& g;
    guest_addr a, b;
    guest_addr power_a, power_b;
    guest_addr match;

    void set_power(guest_addr f, int8_t level);
    void set_floor(guest_addr f, float y);
    void set_facing(guest_addr f, uint8_t facing);
    // +476 and +480 of each name the other, as a grab connects them.
    void link_grab(guest_addr thrower, guest_addr held);
    // The side's move counter.
    uint16_t moves(guest_addr f) const;
    float f32(guest_addr f, uint32_t offset) const { return guest_ldf32(f + offset); }
    uint8_t u8(guest_addr f, uint32_t offset) const { return guest_ld8(f + offset); }
};

// The whole record, for WriteSet.
inline GuestRange fighter_range(guest_addr f) { return GuestRange{f, FIGHTER_KIT_RECORD_SIZE}; }
inline WatchField fighter_field(const char* name, guest_addr f, uint32_t offset, int width)
{
    return WatchField{name, f + offset, width};
}
uint32_t f32_bits(float v);

// ---- Service fakes ---------------------------------------------------------------------

// Recording fakes of the fighter library, animation is separate
// (FighterAnimScript), sound, camera, effects and other modules' routines
// that the move modules call. Each returns 0 until a test scripts it.
void fighter_service_fakes(ServiceFakes& fakes);

// fighter_match_command, fighter_match_shared_command and fighter_cmd_shared,
// answering by command record address (and computer id): complete() makes
// that record match on every later call.
class CommandMatcher {
public:
    explicit CommandMatcher(ServiceFakes& fakes);
    void complete(guest_addr record) { records_.insert(record); }
    void complete_shared() { shared_ = true; }
    void complete_shared_cmd(uint32_t id) { shared_ids_.insert(id); }
    // Records asked, in order (the shared ones as 0 and as "id | 0x80000000").
    std::vector<guest_addr> asked;
    // The slot each record was matched on.
    std::map<guest_addr, guest_addr> slots;

private:
    std::set<guest_addr> records_;
    std::set<uint32_t> shared_ids_;
    bool shared_ = false;
};

// ---- Animation script ------------------------------------------------------------------

// One frame of a fighter animation as the frame bytes show it.
struct FighterAnimFrame {
    uint8_t b0;  // +336
    uint8_t tag; // +337
    uint8_t b11; // +347
    uint8_t b17; // +353
    bool end;    // the step that reaches this frame reports the end (al 0x80)
};

// Stands in for anim_fighter_set and anim_fighter_step, for each record on
// its own: a set stores +361/+360, starts the script of (group, index) (or
// the default one) and shows its first frame; a step moves on (the last
// frame holds) and shows it, returning 0x80 when that frame is marked end.
class FighterAnimScript {
public:
    FighterAnimScript(TestGuest& g, std::vector<FighterAnimFrame> script);
    void script(uint8_t group, uint8_t index, std::vector<FighterAnimFrame> frames);
    std::vector<std::pair<uint8_t, uint8_t>> sets; // (group, index) of every set
    std::vector<guest_addr> set_records;           // the record of every set
    int steps = 0;

private:
    struct Playing {
        const std::vector<FighterAnimFrame>* frames;
        size_t pos;
    };
    Playing& playing(guest_addr f);
    void show(guest_addr f);
    std::vector<FighterAnimFrame> default_;
    std::map<std::pair<uint8_t, uint8_t>, std::vector<FighterAnimFrame>> scripts_;
    std::map<guest_addr, Playing> playing_;
};

// ---- Phased moves ---------------------------------------------------------------------

// One frame of a phased move as the module's sub-state switch runs it: the
// routine phases[+6] with (fighter), or (fighter, fighter + 696) when the
// switch is of the call form. A +6 outside the list fails the test.
uint32_t run_phase(TestGuest& g, const std::vector<GuestEntry>& phases, guest_addr fighter, bool with_work = false);

// ---- Calls ---------------------------------------------------------------------------

// A routine that takes the fighter in esi (checks, normal-attack starts):
// esi must come back as it went in, the other kept registers too.
uint32_t call_with_esi(GuestEntry e, guest_addr fighter);
// A short routine reached by a tail jump, fighter in eax.
uint32_t call_with_eax(GuestEntry e, guest_addr fighter);
// A second entry inside a routine: the guest stack holds `locals` bytes,
// the saved esi and the return address above the fighter argument, esi is
// the fighter. Checks the unwind: esp back at the argument, esi restored.
void call_second_entry(GuestEntry e, guest_addr fighter, uint32_t locals);
