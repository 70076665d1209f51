// The reaction routines of the reaction table (by ground state and
// reaction kind): reaction kind and bytes, knock-back and launch, the shared
// hit effect and the hit animation; and the two entries into the airborne
// hit reaction.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    HF_RECOVER_582 = 582,   // u8 (the entry's +6)
    HF_REACT_TIMER = 28,    // u16
    HF_ANIM_HIDE = 345,     // u8
    HF_FALL_880 = 880,      // u32
    HF_FALL_884 = 884,      // u32
    HF_INPUT_AREA = 852,    // 50 words cleared by kind 20
    HF_CRUMPLE = 691,       // u8 (HF_HIT_691)
};

enum : uint32_t {
    INPUT_AREA_WORDS = 50,
    FALL_RECOVERY_FRAMES = 120,
    ANIM_TRIP = 26,
};

// Table routines take (defender, hitting object) on the stack; the register
// forms take the defender in eax and the hitting object in edi or edx.
#define HIT_REACT_FUNCTIONS(FN)                                                  \
    FN(hit_react_stand, CDECL, 2)                                                \
    FN(hit_react_stagger, REGISTER, 0) /* eax defender, edx hitting object */   \
    FN(hit_react_trip, CDECL, 2)                                                 \
    FN(fighter_enter_reaction, CDECL, 1)                                         \
    FN(fighter_enter_reaction_set, CDECL, 3)                                     \
    FN(hit_react_fall_common, REGISTER, 0) /* eax defender, edi hitting object */ \
    FN(hit_react_air_check, CDECL, 2)                                            \
    FN(hit_react_launch_small, CDECL, 2)                                         \
    FN(hit_react_launch_b, CDECL, 2)                                             \
    FN(hit_react_launch_c, CDECL, 2)                                             \
    FN(hit_react_knockdown, REGISTER, 0) /* eax defender, edi hitting object */ \
    FN(hit_react_kind5, CDECL, 2)                                                \
    FN(hit_react_kind7, REGISTER, 0) /* eax defender, edi hitting object */     \
    FN(hit_react_kind23, CDECL, 2)                                               \
    FN(hit_react_kind10, CDECL, 2)                                               \
    FN(hit_react_kind11, CDECL, 2)                                               \
    FN(hit_react_kind19, CDECL, 2)                                               \
    FN(hit_react_kind20, CDECL, 2)                                               \
    FN(hit_react_knockdown_a, CDECL, 2)                                          \
    FN(hit_react_knockdown_b, CDECL, 2)                                          \
    FN(hit_react_kind7_a, CDECL, 2)                                              \
    FN(hit_react_kind7_b, CDECL, 2)
HIT_REACT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_hit_react_functions;
