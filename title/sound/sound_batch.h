// The request batch: the start of a sound of a bank, preceded by the bank's
// voice rule (stop commands) — for fighter banks a per-character rule of
// which sounds interrupt the fighter's other voice sounds, and two banks that
// restart some sounds instead of layering them.
#pragma once

#include "title/sound/sound_common.h"

#define TITLE_SOUND_BATCH_FUNCTIONS(FN) FN(sound_request_batch, CDECL, 4)
TITLE_SOUND_BATCH_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_batch_functions;

enum : guest_addr {
    SOUND_BATCH_BANK_BODIES = 0x1F610C, // 8 code addresses, by bank 0-7
    SOUND_BATCH_RULE_BODIES = 0x1F612C, // code addresses, by rule number
    SOUND_BATCH_RULE_BYTES = 0x1F6164,  // 57 rule numbers, by character
};

enum : uint32_t {
    SOUND_BATCH_CHARACTERS = 57,
};
