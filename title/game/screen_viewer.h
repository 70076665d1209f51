// The model viewer screen (a list of 36 entries, an orbiting view of the
// chosen entry's model with its frames; the title's routines that would
// draw the model and the grid are empty) and two small services of the same
// block: the pair block and the first valid node of a tree.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

inline constexpr guest_addr VIEWER_TARGET = 0x336A80;         // f32 x 3
inline constexpr guest_addr VIEWER_MODEL = 0x336A8C;          // u32: +0 frame table, +4 frame count, +8 parameter
inline constexpr guest_addr VIEWER_ANGLE = 0x336A90;          // f32, 0 .. 359
inline constexpr guest_addr VIEWER_DISPLAY_MODE = 0x336A94;   // u8 0-7
inline constexpr guest_addr VIEWER_SUB_STATE = 0x336A95;      // u8
inline constexpr guest_addr VIEWER_BYTE_A4 = 0x336AA4;        // u8
inline constexpr guest_addr VIEWER_STATE = 0x336AA5;          // s8, index of VIEWER_STATE_TABLE
inline constexpr guest_addr VIEWER_SELECTION = 0x336AA8;      // u32 0-35
inline constexpr guest_addr VIEWER_DISTANCE = 0x336AAC;       // f32 2 .. 10000
inline constexpr guest_addr VIEWER_OVERLAY = 0x336AB0;        // u8 0-2
inline constexpr guest_addr VIEWER_FRAME = 0x336AB4;          // u32
inline constexpr guest_addr VIEWER_ELEVATION = 0x336AB8;      // f32 -89 .. 89
inline constexpr guest_addr VIEWER_DEFAULT_TARGET = 0x336ABC; // f32 x 3
inline constexpr guest_addr PAIR_BLOCK = 0x336AC8;            // 9 dwords
inline constexpr guest_addr VIEWER_NAMES = 0x2EB7E8;          // 36 text addresses
inline constexpr guest_addr VIEWER_KINDS = 0x2EB878;          // 36 dwords, 1-21
inline constexpr guest_addr VIEWER_MODELS = 0x2EB908;         // 36 addresses of a model record address
inline constexpr guest_addr VIEWER_STATE_TABLE = 0x2EBA70;    // u32 routines by state
inline constexpr guest_addr VIEWER_LOAD_SWITCH = 0x4B0E4;     // 21 case addresses by kind - 1
inline constexpr guest_addr VIEWER_COLOUR = 0x2EB7D8;         // 3 x f32
inline constexpr guest_addr SCREEN_COLOUR_LEVEL = 0x5F8E9C;   // f32
inline constexpr guest_addr VIEWER_BUFFER_A = 0x5F921C;       // u32 load address
inline constexpr guest_addr VIEWER_BUFFER_B = 0x5C9FB4;       // u32 load address
inline constexpr guest_addr VIEWER_LIST_FORMAT = 0x2C8194;
inline constexpr guest_addr VIEWER_CURSOR_TEXT = 0x2CF9FC;
inline constexpr guest_addr VIEWER_HEAD_TEXTS[3] = {0x2CFA24, 0x2CFA10, 0x2CFA00};
inline constexpr guest_addr VIEWER_SCENE_DRAW = 0x4B4E0;

enum : guest_addr {
    GS_TEAM_VARIANT_B5 = 0xB5,
    NODE_SECOND_LINK = 0x0C,
    NODE_FIRST_LINK = 0x10,
    NODE_VALUE = 0x180,
};

enum : uint32_t {
    VIEWER_ENTRIES = 36,
    VIEWER_ROWS = 18,
    VIEWER_KIND_MAX = 21,
    TREE_WALK_LIMIT = 1u << 20,
};

#define TITLE_SCREEN_VIEWER_FUNCTIONS(FN)                                        \
    FN(viewer_state_dispatch, CDECL, 0)                                          \
    FN(viewer_screen_setup, CDECL, 0)                                            \
    FN(viewer_list_step, CDECL, 0)                                               \
    FN(viewer_entry_load, CDECL, 0)                                              \
    FN(viewer_resources_load, REGISTER, 0) /* eax kind */                        \
    FN(viewer_files_load, REGISTER, 0)     /* ecx file */                        \
    FN(viewer_model_register, REGISTER, 0) /* ebx model record, edi slot */      \
    FN(viewer_view_reset, CDECL, 0)                                              \
    FN(viewer_frame_step, CDECL, 0)                                              \
    FN(mode_set_pair_block, CDECL, 4)          /* (set a, n, set b, m): eax 0 */ \
    FN(mode_tree_first_valid, CDECL, 1)        /* (node): eax node */            \
    FN(mode_tree_first_valid_reg, REGISTER, 0) /* eax node: eax node */
TITLE_SCREEN_VIEWER_FUNCTIONS(GUEST_DECLARE)

// The routine-table entry that passes on to scene_draw_passes_start.
#define TITLE_SCREEN_VIEWER_AT_FUNCTIONS(FN) FN(viewer_draw_passes_entry, 0x4C258, CDECL, 0)
TITLE_SCREEN_VIEWER_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_game_screen_viewer_functions;
extern const GuestFunctionList title_game_screen_viewer_at_functions;
