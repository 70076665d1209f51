// The unlock shop's record and its stock: four slots drawn at the start of
// every visit from the fighter sets (set A and set B of the game state, the
// system flags), the tier lists of the title data and random picks, with
// their prices; and the placement of the cursor object for the carousel.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

inline constexpr guest_addr SHOP_RECORD = 0x335494;      // 15 dwords
inline constexpr guest_addr SHOP_TIER_TABLE = 0x2E0AA4;  // 32 fighter indices, 4 per tier
inline constexpr guest_addr SHOP_TIERS_4_7 = 0x2E0AB4;   // 16 of them
inline constexpr guest_addr SHOP_TIER_5 = 0x2E0AB8;      // 4
inline constexpr guest_addr SHOP_TIERS_6_7 = 0x2E0ABC;   // 8
inline constexpr guest_addr SHOP_DIGIT_TABLE = 0x2E0A7C; // 10 dwords, 0-2
inline constexpr guest_addr SHOP_ALLOW_LISTS[4] = {0x2C80B0, 0x2C80E0, 0x2C8110, 0x2C8140}; // 12 dwords each
inline constexpr guest_addr SHOP_ALLOW_SELECTORS = 0x174F8;                                 // bytes by index - 32
inline constexpr guest_addr SHOP_ALLOW_SWITCH = 0x174E4;                                    // 5 case addresses
inline constexpr guest_addr SHOP_PRICE_SWITCH = 0x171FC;                                    // 8 case addresses
inline constexpr guest_addr SHOP_CURSOR_X = 0x2E0A70;       // f32 by cursor position 0-2
inline constexpr guest_addr SHOP_LEVEL = 0x5F91AA;          // u8 0-7
inline constexpr guest_addr SHOP_HUNDREDS = 0x676420;       // u8 0-99
inline constexpr guest_addr SCREEN_GRAPHICS_SET = 0x5FA2B0; // u32

enum : guest_addr {
    // ShopRecord.
    SHOP_CURSOR_OBJECT = 0x00,
    SHOP_CAPTION_OBJECT = 0x04,
    SHOP_DIALOG_OBJECT = 0x08,
    SHOP_SCALED_OBJECT = 0x0C,
    SHOP_KIND = 0x10,   // s16: 1 = fighter for set B, 0 = level item
    SHOP_CURSOR = 0x12, // s16: 0-2 carousel, 3 exit
    SHOP_ITEMS = 0x14,  // 4 x s16, -1 empty
    SHOP_PRICES = 0x1C, // s16 at + 6k, two zero words after each
    SHOP_EMPTY = 0x36,  // s16 0-4
    SHOP_ROTATION = 0x38,
    // Game-state fighter sets.
    GS_SET_A = 0x30,
    GS_SET_B = 0x38,
    // Display objects.
    SHOP_OBJ_LINKED = 0xD8,
};

enum : uint32_t {
    SHOP_SLOTS = 4,
    SHOP_EXIT = 3,
    SHOP_RECORD_DWORDS = 15,
    SHOP_FIGHTERS = 59,
    SHOP_OWNED_FOR_LEVEL = 28,
    SHOP_LEVEL_MAX = 7,
    SHOP_LIST_ENTRIES = 12,
    SHOP_PRICE_TIERS = 8,
    SHOP_ALLOW_CASES = 5,
};

#define TITLE_SHOP_STOCK_FUNCTIONS(FN)                                                \
    FN(mode_shop_stock_fill, CDECL, 1)       /* void (ShopRecord*) */                 \
    FN(mode_shop_pick_extra, CDECL, 2)       /* void (ShopRecord*, slot) */           \
    FN(mode_shop_pick_level, REGISTER, 0)    /* ecx record, eax slot */               \
    FN(mode_shop_pick_flagged, CDECL, 1)     /* void (ShopRecord*), slot in ebx */    \
    FN(mode_shop_index_allowed, REGISTER, 0) /* eax index; eax 1 or 0 */              \
    FN(mode_shop_price_roll, REGISTER, 0)    /* eax tier, esi slot, edi record */     \
    FN(mode_shop_count_owned, CDECL, 0)      /* eax = fighters of set A, 24-26 not */ \
    FN(mode_shop_slot_layout, REGISTER, 0)   /* eax record */
TITLE_SHOP_STOCK_FUNCTIONS(GUEST_DECLARE)

extern const GuestFunctionList title_game_shop_stock_functions;

// Bit n of the 64-bit set at a (first dword for n < 32).
bool shop_set_has(guest_addr a, uint32_t n);
