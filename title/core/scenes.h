// Scene commands: every screen, mode and match set-up prepares its graphics
// with scene_command(n), one of 37 numbered commands that load a scene's
// graphics sets (a layout block and a resource list), unpack them and hand
// them to the graphics layer. The command table and the routines all
// commands share are here; the routines of the six bigger commands are in
// scene_sets.h.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/unassigned.h"
#include "title/core/game_state.h"

// Buffers (u32 pointers set by the start-up).
inline constexpr guest_addr SCENE_WORK_PTR = 0x5F921C;       // F: the layout block being registered
inline constexpr guest_addr SCENE_DATA_PTR = 0x5C9FB4;       // S: resource lists and prefetched files
inline constexpr guest_addr SCENE_LIST_PTR = 0x5FC900;       // L: unpacked resource lists
inline constexpr guest_addr SCENE_POOL_PTR = 0x5FC908;       // P: the fighter pool
inline constexpr guest_addr TEXTURE_SETUP_FLAGS = 0x347D98;  // u32, read by the graphics layer
inline constexpr guest_addr TEXTURE_SETUP_SWITCH = 0x347D94; // u32
inline constexpr guest_addr SCENE_COMMAND_TABLE = 0x4A924;   // 37 x u32 command code addresses
inline constexpr guest_addr STAGE_SET_DESCRIPTOR = 0x5FC540; // the stage set's descriptor itself
inline constexpr guest_addr STAGE_FIRST_FILES = 0x2EB6F0;    // u32 file by scene
inline constexpr guest_addr STAGE_LIST_FILES = 0x2EB6A8;     // u32 file by scene
inline constexpr guest_addr HUD_SET_WORD = 0x5C9FBC;         // holds the HUD set's descriptor
inline constexpr guest_addr HUD_SAVED_TEXTURES = 0x6753C0;   // 4 x u32, 16 bytes apart

enum : uint32_t {
    SCENE_COMMANDS = 37,
    RESOURCE_ENTRY_BYTES = 16,
    RESOURCE_ENTRY_DATA = 8,     // u32 data offset, an address once relocated
    RESOURCE_LIST_MAX = 0x10000, // entries a relocation walks before it gives up
    FILE_TABLE_SCENES = 2,
    SCENE_GROUP_STAGE = 0xC10,
    TEXTURE_SLOT_BYTES = 76,
    TEXTURE_SLOT_WORD = 0x44,
};

#define TITLE_SCENE_FUNCTIONS(FN) FN(scene_command, CDECL, 1) /* void (n) */
TITLE_SCENE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_scene_functions;

// Routines without a guest entry of their own.
void scene_command_dispatch(int32_t n, int32_t scene);
void scene_graphics_register(guest_addr list, guest_addr block, guest_addr descriptor, uint32_t group, uint32_t a,
                             uint32_t b);
void scene_resource_relocate(guest_addr block, guest_addr list);
void scene_stage_register(guest_addr packed_list, guest_addr block);
// The three calls that register a relocated set with the graphics layer.
void scene_set_register(guest_addr list, guest_addr block, guest_addr descriptor, uint32_t group, uint32_t a = 6,
                        uint32_t b = 0);
// The last two of those: upload the group's textures and create the set's
// surfaces.
void scene_set_register_loaded(guest_addr descriptor, guest_addr block, uint32_t group, uint32_t a = 6, uint32_t b = 0);
// request_load_wait(file, destination, table 2).
void scene_wait(uint32_t file, guest_addr destination);
// Word copy between guest buffers.
void scene_copy_words(guest_addr to, guest_addr from, uint32_t bytes);
// The data address of entry k of a relocated resource list.
guest_addr scene_entry_data(guest_addr list, uint32_t k);
guest_addr scene_work();
guest_addr scene_data();
guest_addr scene_list();
guest_addr scene_pool();
