// The set-up routines of the six bigger scene commands: the HUD with each
// side's fighter pictures, the picture screens unpacked per fighter or per
// team member, and a list split into two graphics sets. Each runs for one
// command, mostly in pairs: load and unpack, then fill the list and register.
#pragma once

#include "runtime/core/dispatch.h"

// Title data and start-up tables.
inline constexpr guest_addr SIDE_PICTURE_INDEX = 0x2EB7B4;      // u8 by side
inline constexpr guest_addr RECORD_PICTURE_INDEX = 0x2EB7BC;    // u8 by the record's picture index
inline constexpr guest_addr LIST_TERMINATOR = 0x2EB7C0;         // a 16-byte list entry
inline constexpr guest_addr RECORD_LIST_INDEX = 0x2EB7D0;       // u8 by record
inline constexpr guest_addr CHARACTER_PICTURE_FILES = 0x2C7C58; // u16 by character
inline constexpr guest_addr SECOND_FILE_SOURCES = 0x336A48;     // 12 x u32
inline constexpr guest_addr SLOT_SECOND_FILES = 0x6766C0;       // 6 x u32 by slot
inline constexpr guest_addr IMAGE_RECORD_A = 0x2EB754;          // 32-byte image records
inline constexpr guest_addr IMAGE_RECORD_B = 0x2EB774;
inline constexpr guest_addr PICTURE_FILE_NAME = 0x2CF8BC;
inline constexpr guest_addr TEAM_PICTURE_NAME = 0x2CF8BB;
inline constexpr guest_addr TEAM_SIDE_OVERRIDE = 0x5E96C0; // s8
inline constexpr guest_addr TEAM_SIDE_GATE = 0x5F8EFE;     // u8, 0xFF: no override

enum : uint32_t {
    POOL_HALF = 0x3F0000,
    PICTURE_BUFFER_BYTES = 0x580000,
    SECOND_FILE_BYTES = 0xF000,
    TEAM_PICTURES = 0x1D0000, // S + this + 0x10000 per member
    FIGHTER_PICTURE_SIDE_TWO_CHOICE = 4,
};

// Fighter-record fields of the scene set-up (beyond records.h).
enum : guest_addr {
    FIGHTER_COMPOSE_B = 0x543, // s8
    FIGHTER_COMPOSE_A = 0x550, // u32, and +0x554
};

void scene_pool_unpack();
void scene_picture_set_register();
void scene_second_files_copy();
void scene_face_pictures_register();
void scene_side_unpack();
void scene_split_set_register();
void scene_team_files_load();
void scene_team_pictures_register();
void scene_hud_set_register();
void scene_list_load_unpack();
void scene_set_register_d10();
