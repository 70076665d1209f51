// What every fighter effect object shares, written once: the effect view of
// the object record, the spawner, the update-dispatch forms, the look copy
// from the owner or parent, step-and-end, groups under the free count, the
// freeze and suppression rules, blinking, and for the attacking family the
// arming, hit registration and the results hit detection leaves behind.
//
// The title repeats these in every type; the observable result on guest
// memory is the same, so each type's unit calls these helpers from its own
// guest functions. Helpers are host functions: they run inside a guest
// function's body, with its stack, and reach other routines by dispatch.
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/effects/entries/projectiles_31_44.h"
#include "title/core/entries/platform.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/entries/stages.h"

// ---- The effect view of an ObjectRecord (a FighterRecord shares the header) ----

enum : guest_addr {
    FX_FLAG = 0x00,       // u8 per-type flag
    FX_CHARACTER = 0x01,  // u8 character id
    FX_SIDE = 0x02,       // u8 0 or 1
    FX_LIST = 0x03,       // u8 list number (object_alloc)
    FX_STATE = 0x04,      // u8 state: index into the type's table
    FX_SUBSTATE = 0x05,   // u8 sub-state, phase or latch
    FX_PHASE = 0x06,      // u8
    FX_STEP = 0x07,       // u8
    FX_PREV = 0x08,       // u32 list link
    FX_NEXT = 0x0C,       // u32 list link
    FX_ROUTINE = 0x10,    // u32 update routine
    FX_PARENT = 0x14,     // u32 parent effect or bound object
    FX_OWNER = 0x18,      // u32 owner (as a rule the fighter)
    FX_TIMER = 0x1C,      // u16
    FX_TIMER2 = 0x1E,     // u16; group size on every member of a group
    FX_VARIANT = 0x20,    // u8
    FX_SELECT = 0x21,     // u8
    FX_SELECT2 = 0x22,    // u8
    FX_GROUP_INDEX = 0x23,// u8 index within the group (0 = leader)
    FX_LAYER = 0x24,      // u8 draw layer
    FX_COLOUR = 0x25,     // u8 colour variant of a fighter
    FX_ID = 0x26,         // u16 ((fighter - 1) << 8) + type
    FX_PALETTE = 0x30,    // u8
    FX_PRIORITY = 0x31,   // s8
    FX_X = 0x34,
    FX_Y = 0x38,
    FX_Z = 0x3C,
    FX_SCALE_X = 0x50,
    FX_SCALE_Y = 0x54,
    FX_SCALE_Z = 0x58,
    FX_VEL_X = 0x5C,
    FX_VEL_Y = 0x60,
    FX_ACC_X = 0x68,
    FX_ACC_Y = 0x6C,
    FX_SAVED_WORD = 0xD0, // u32 per type (a saved owner animation word)
    FX_DISPLAY = 0xEC,    // 49 dwords, the DisplayState
    FX_ACTIVE = 0x13C,    // u8 drawn while non-zero
    FX_FACING = 0x140,    // u16
    FX_EXTENT_V = 0x14C,  // u8 x 4: extent and margin bytes of the screen tests
    FX_EXTENT_H = 0x14D,
    FX_MARGIN_V = 0x14E,
    FX_MARGIN_H = 0x14F,
    FX_CUE0 = 0x150,      // frame record byte 0
    FX_CUE_TAG = 0x151,   // byte 1, the frame's event byte
    FX_CUE11 = 0x15B,
    FX_CUE17 = 0x161,     // s8 effect animation index
    FX_ANIM_WORD = 0x168, // u16 (animation << 8) | sub-animation
    FX_ANIM = 0x169,
    FX_ATTACKER_CLASS = 0x1B0,
    FX_DEFENDER_CLASS = 0x1B1,
    FX_HIT = 0x1B2,       // attack connected (bit 7)
    FX_STRUCK = 0x1B3,    // struck this frame
    FX_REARM = 0x1B4,     // re-arm countdown / hit pause
    FX_ATTACK = 0x1B5,    // attack index
    FX_STRENGTH = 0x1B7,
    FX_VOICE = 0x1B8,
    FX_MODIFIER = 0x1C0,  // u16
    FX_HIT_TARGET = 0x1C4,// u32 what the attack hit
    FX_STRUCK_BY = 0x1C8, // u32
    FX_HIT_BOOK = 0x1D8,  // u32
    FX_DISPLAY_DWORDS = 49,
};

// Owner (FighterRecord) fields effects follow beyond the shared header.
enum : guest_addr {
    FXO_PROJECTILE_ACTIVE = 0x2BA, // u8, set while the fighter's projectile lives
    FXO_MODE_REQUEST = 0x2C4,      // u8, fighter 4's companion mode request
    FXO_FLOOR = 0x430,             // f32
};

// ---- Scene values ---------------------------------------------------------------

inline constexpr guest_addr FX_FREEZE_BYTE = 0x5F8EC6;   // u8: only lists 4 and 2 run while set
inline constexpr guest_addr FX_FRAME_PHASE = 0x5F8EFB;   // u8 0-15
inline constexpr guest_addr FX_SKIP_MASK = 0x5F8EFC;     // u16: bit (phase) set = frame skipped
inline constexpr guest_addr FX_FREE_COUNT = 0x5F9212;    // s16 ordinary free records
inline constexpr guest_addr FX_CAMERA_LEFT = 0x5C9EC8;   // f32
inline constexpr guest_addr FX_CAMERA_RIGHT = 0x5C9ECC;  // f32
inline constexpr guest_addr FX_CAMERA_BOTTOM = 0x5C9ED0; // f32
inline constexpr guest_addr FX_STEP_X = 0x2CDE90;        // f32 title data: integer x offsets to world units
inline constexpr guest_addr FX_STEP_Y = 0x2C7BDC;        // f32 title data: the same for y
inline constexpr guest_addr FX_GAME_STATE_PTR = 0x6555A0;
inline constexpr guest_addr FX_MATCH_RECORD_PTR = 0x5C9FB8;
enum : guest_addr {
    FX_GS_FRAME = 0x1C,      // u32 frame counter of the GameState block
    FX_MR_REGISTER_OFF = 0x06, // u8 of the MatchRecord
    FX_MR_SIDE_COUNTER = 0x7C, // u16 per side
};

enum : uint8_t {
    FX_LIST_STILL = 3,   // stands still during a freeze
    FX_LIST_RUNNING = 4, // keeps running during a freeze
    FX_LIST_ATTACK = 1,
    FX_LINK_HEAD = 0,
    FX_LINK_TAIL = 1,
    FX_LINK_BESIDE = 2,
    FX_ANIM_SIMPLE = 27,  // the usual animation of 8-byte frame types
    FX_ANIM_FIGHTER = 23, // the usual animation of 20-byte frame types
    FX_ANIM_ATTACK = 21,  // the group armed attacks start
    FX_STATE_ENDED = 2,
    FX_ATTACK_CLASS = 0x42,
};

// ---- Spawning -------------------------------------------------------------------

struct FxSpawn {
    guest_addr owner = 0;
    uint8_t list = FX_LIST_STILL;
    uint8_t link = FX_LINK_TAIL;
    guest_addr reference = 0;
    guest_addr routine = 0;
    uint16_t id = 0;
    bool write_id = true;
    uint8_t variant = 0;
    uint8_t select = 0;
    uint8_t select2 = 0;
    guest_addr parent = 0; // written only when non-zero
};

// object_alloc, then routine, owner, id, variant and selectors; nothing is
// written when the pool refuses. Returns the object or 0.
guest_addr fx_spawn(const FxSpawn& s);

// ---- Look copy -------------------------------------------------------------------

// The whole DisplayState from src, shown, then the owner bytes in the
// title's order (side, character, scale x/y, strength, voice, palette,
// scale x/y/z). The layer is the caller's business.
void fx_look_copy(guest_addr obj, guest_addr src);
// The look copy followed by src's draw layer.
void fx_look_copy_layer(guest_addr obj, guest_addr src);

// ---- Update dispatch -------------------------------------------------------------

// Target of table entry byte (title data); the byte is not bounded, as in
// the title: a stray entry is a guest address that the dispatch reports.
guest_addr fx_table_entry(guest_addr table, uint8_t index);
// Jump form: the handler gets the object as its only argument; its eax is
// the dispatcher's.
uint32_t fx_dispatch_jump(guest_addr obj, guest_addr table, guest_addr byte_field = FX_STATE);
// Call form: (object, second) with second the owner unless given.
uint32_t fx_dispatch_call(guest_addr obj, guest_addr table, guest_addr byte_field = FX_STATE);
uint32_t fx_dispatch_call_with(guest_addr obj, guest_addr table, guest_addr byte_field, guest_addr second);
// Three arguments: (object, object + 0xD0, owner).
uint32_t fx_dispatch_call3(guest_addr obj, guest_addr table, guest_addr byte_field = FX_STATE);
// Only a group's leader runs the table, with (leader, owner).
uint32_t fx_dispatch_group(guest_addr obj, guest_addr table);
// Ends the object (state 2, hidden) when the owner no longer qualifies,
// then dispatches in the call form.
uint32_t fx_dispatch_guarded(guest_addr obj, guest_addr table, bool owner_qualifies);

// ---- Lifecycle -----------------------------------------------------------------------

// State 0's advance: +1 on the state byte (locked where the type's code
// locks it; the result is the same on one thread).
void fx_next_state(guest_addr obj);

enum class FxEnd { Free, Hide };
// The final state number, hidden, and freed when asked.
void fx_end(guest_addr obj, uint8_t final_state, FxEnd how);
// Steps the animation (fighter-style 20-byte frames or 8-byte frames); at
// the animation's end ends the object as fx_end. True when it ended.
bool fx_step_and_end(guest_addr obj, bool fighter_frames, uint8_t final_state, FxEnd how);
// The step alone: true at the animation's end (negative al).
bool fx_anim_step(guest_addr obj, bool fighter_frames);
void fx_anim_start(guest_addr obj, bool fighter_frames, uint8_t anim, uint8_t sub);

// The motion step: x += vx, vx += ax, y += vy, vy += ay, each in double
// precision and stored as a float.
void fx_motion_step(guest_addr obj);

// ---- Groups ------------------------------------------------------------------------

// count objects at the tail of list, each with the spawn's fields, its
// index in +0x23 and count in +0x1E; refuses (0, none made) unless the free
// count is above count. Returns the leader.
guest_addr fx_group_spawn(FxSpawn s, uint32_t count);
// The leader's followers first (hidden, freed in list order), the leader
// last, so that a list walk standing on the leader goes on behind the group.
void fx_group_free(guest_addr leader);

// ---- Frame rules ----------------------------------------------------------------------

bool fx_frozen();
// The frame whose bit the suppression mask sets: state routines that honour
// it do nothing.
bool fx_frame_suppressed();
uint32_t fx_frame_counter();
// Blink: active := bit 0 of the frame counter.
void fx_blink(guest_addr obj);
// Camera bounds; a value exactly on a bound is inside.
bool fx_inside_camera_x(float x);

// ---- The attacking family ------------------------------------------------------------------

// Classes 0x42/0x42 unless given, bookkeeping cleared, attack index, and
// one count on the side's special-move counter.
void fx_arm_attack(guest_addr obj, uint8_t attack, uint8_t attacker_class = FX_ATTACK_CLASS,
                   uint8_t defender_class = FX_ATTACK_CLASS);
void fx_count_side_attack(guest_addr obj);
// One registration for hit detection this frame.
void fx_register_hit(guest_addr obj);

// What hit detection left for this update.
struct FxHitResult {
    bool hit;      // the attack connected
    bool struck;   // this object was struck
    bool hit_effect; // what it hit is not a fighter (list byte non-zero)
};
FxHitResult fx_hit_result(guest_addr obj);
// A multi-hit type's countdown: decrements +0x1B4; at 0 clears +0x1B2 so the
// attack is armed again. True when it re-armed.
bool fx_rearm_tick(guest_addr obj);

// Parent tests.
bool fx_owner_word_changed(guest_addr obj, guest_addr saved_field);
void fx_release_projectile(guest_addr obj);

// ---- Shared routines at their own guest entries -------------------------------------------

#define TITLE_EFFECT_FRAME_FUNCTIONS(FN)                                                          \
    FN(effect_copy_parent_display, REGISTER, 0) /* object in eax; keeps eax, ebx, esi, edi, ebp */ \
    FN(effect_attack_setup, REGISTER, 0)        /* eax object, edx parent, ecx entry */
TITLE_EFFECT_FRAME_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_effects_frame_functions;

// EffectAttackEntry, 10 bytes of title data.
enum : guest_addr {
    FXA_VEL_X = 0,
    FXA_VEL_Y = 2,
    FXA_OFF_X = 4,
    FXA_OFF_Y = 6,
    FXA_SUB = 8,
    FXA_ATTACK = 9,
};
