// The hit lists and the frame's hit detection: every attack and hurt object
// registers in its side's list; once a frame each registered attacker of a
// side meets each defender of the other side through the class matrix and
// the box tests, contacts are recorded and linked to the attack entry, the
// fighters that were hit resolve their reactions, and armed fighters catch
// opposing attack boxes.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    HIT_LIST = 0x6539E0,       // u32 slots: 94 a side, 376 bytes apart
    HIT_COUNT = 0x5F9178,      // u8 + side: this frame's registrations
    HIT_PREVIOUS = 0x5F8E80,   // u8 + side: the previous frame's final count
    HIT_CLASS_MATRIX = 0x2D2000, // 4 x 4 bytes, row by attacker, column by defender; 0 = test
    HIT_DEPTH_SLOTS = 0x338BC8, // 4 f32, by hurt-box word +6, +4, +8, +10
    // Hit fields of every listed object.
    HO_ACTIVE = 0,
    HO_ATTACK_CLASS = 432,
    HO_DEFEND_CLASS = 433,
    HO_RESULT_BITS = 434,
    HO_CONTACT = 435,
    HO_HITSTOP = 436,
    HO_OWN_ATTACK = 437,
    HO_ATTACK_BOX = 444,
    HO_HURT_BOX = 446,
    HO_CATCH = 450,
    HO_HIT_TARGET = 452,
    HF_CATCH_RECOVERY = 513,
    // BoxSetEntry words.
    BOXSET_ATTACK = 0,
    BOXSET_ATTACK_2 = 2, // bit 15: the grab / catch box
    BOXSET_HURT = 4,     // four words
    BOXSET_THROWABLE = 12,
    BOXSET_THROWABLE_2 = 14,
};

enum : uint32_t {
    HIT_LIST_SIDE_BYTES = 376,
    HIT_LIST_SLOTS = 94,
    HIT_SIDES = 2,
    BOX_CODE_MASK = 0x1FFF,
    CATCH_HITSTOP = 10,
    CAUGHT_HITSTOP = 11,
    SOUND_CATCH = 63,
};

// Register arguments as listed; stack arguments stay for the caller. The
// catch test's second entry takes the catcher's box-set word +2 in bx with
// the caller's ebx saved on the stack above the return address (and put
// back from there on return).
#define HIT_LIST_FUNCTIONS(FN)                                                         \
    FN(hit_link_attack_entries, REGISTER, 0) /* eax attacker, ecx defender */          \
    FN(hit_list_reset, CDECL, 0)                                                       \
    FN(hit_list_register, CDECL, 1)                                                    \
    FN(hit_after_pass, CDECL, 0)                                                       \
    FN(hit_catch_test, REGISTER, 0)       /* esi catcher, edi other fighter */         \
    FN(hit_catch_test_entry2, STDCALL, 1) /* esi, edi, bx; the saved ebx */            \
    FN(hit_attack_box_test, REGISTER, 0)  /* ebx attacker, edi box, edx defender */    \
    FN(hit_record_contact, REGISTER, 0)   /* esi attacker, ecx defender, ax box */     \
    FN(hit_fighter_pass, CDECL, 0)                                                     \
    FN(hit_test_pair, REGISTER, 0)        /* eax attacker, edx defender */             \
    FN(hit_side_pass, CDECL, 1)                                                        \
    FN(hit_run_frame, CDECL, 0)                                                        \
    FN(fighter_catch_effect, CDECL, 2)
HIT_LIST_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_hit_lists_functions;
