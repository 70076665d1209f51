#include "title/core/scenes.h"

#include "runtime/core/mlog.h"
#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/core/records.h"
#include "title/core/scene_sets.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"

MLOG_MODULE("[TITLE] ");

TITLE_CALLEE(tex_upload_list_flush);
TITLE_CALLEE(tex_upload_list_clear);
TITLE_CALLEE(tex_file_load);

namespace {

enum : uint32_t {
    SCENE_WITH_EXTRA_A = 3, // stage scenes with a third file
    SCENE_WITH_EXTRA_B = 12,
    STAGE_EXTRA_FILE = 972,
    STAGE_EXTRA_OFFSET = 0x41000,
};

void flags4()
{
    guest_st32(TEXTURE_SETUP_FLAGS, 4);
    guest_st32(TEXTURE_SETUP_SWITCH, 1);
}

// register (list, block, set word, group): the descriptor held at the word.
void reg(guest_addr list, guest_addr block, guest_addr set_word, uint32_t group)
{
    scene_graphics_register(list, block, guest_ld32(set_word), group, 6, 0);
}

// The commands that wait for a pair of files and register one set.
void wait_pair_register(uint32_t first, uint32_t second, bool into_list, guest_addr set_word, uint32_t group)
{
    const guest_addr list = into_list ? scene_list() : scene_data();
    scene_wait(first, scene_work());
    scene_wait(second, list);
    reg(list, scene_work(), set_word, group);
}

void stage_extra(int32_t scene)
{
    if (scene == SCENE_WITH_EXTRA_A || scene == SCENE_WITH_EXTRA_B)
        scene_wait(STAGE_EXTRA_FILE, scene_work() + STAGE_EXTRA_OFFSET);
}

void cmd_stage(int32_t scene)
{
    flags4();
    scene_wait(guest_ld32(STAGE_FIRST_FILES + 4 * (uint32_t)scene), scene_work());
    scene_wait(guest_ld32(STAGE_LIST_FILES + 4 * (uint32_t)scene), scene_data());
    scene_stage_register(scene_data(), scene_work());
    stage_extra(scene);
}

void cmd_stage_prefetched(int32_t scene)
{
    flags4();
    scene_wait(guest_ld32(STAGE_FIRST_FILES + 4 * guest_ld8(SCENE_BYTE)), scene_work());
    scene_stage_register(scene_data(), scene_work());
    stage_extra(scene);
}

void cmd_4a120(int32_t)
{
    flags4();
    scene_wait(799, scene_work() + 0x61000);
    scene_wait(800, scene_data());
    guest_call_cdecl(gfn::lz16_decompress, {scene_data(), scene_list()});
    reg(scene_list(), scene_work() + 0x61000, 0x6555D4, 0xC50);
}

void cmd_hud(int32_t)
{
    scene_copy_words(scene_work(), scene_data() + 0x170000, 0x3A000);
    scene_wait(836, scene_data());
    scene_hud_set_register();
    const guest_addr slots = guest_ld32(guest_ld32(HUD_SET_WORD) + 4);
    for (uint32_t i = 0; i < 4; i++)
        guest_st32(HUD_SAVED_TEXTURES + 16 * i, guest_ld32(slots + TEXTURE_SLOT_BYTES * i + TEXTURE_SLOT_WORD));
}

void cmd_4a208(int32_t)
{
    flags4();
    scene_pool_unpack();
    scene_picture_set_register();
}

void cmd_4a226(int32_t)
{
    scene_copy_words(scene_work(), scene_data() + 0x49000, 0x1E000);
    flags4();
    scene_second_files_copy();
    scene_face_pictures_register();
}

void cmd_4a25d(int32_t)
{
    const guest_addr image = guest_ld32(0x6009E0);
    guest_call_cdecl(gfn::tex_register, {0xD10, image});
    scene_set_register_loaded(guest_ld32(0x602224), image + 0x4500, 0xD10);
}

void cmd_4a297(int32_t)
{
    flags4();
    scene_side_unpack();
    scene_split_set_register();
}

void cmd_4a2b5(int32_t)
{
    flags4();
    scene_team_files_load();
    scene_team_pictures_register();
}

void cmd_4a2d3(int32_t)
{
    flags4();
    wait_pair_register(847, 848, false, 0x6009A0, 0x810);
    wait_pair_register(979, 980, false, 0x6537D0, 0x950);
}

void cmd_4a374(int32_t)
{
    guest_st32(TEXTURE_SETUP_FLAGS, 5);
    guest_st32(TEXTURE_SETUP_SWITCH, 1);
    scene_copy_words(scene_work(), scene_data() + 0x110000, 0x60000);
    reg(scene_data(), scene_work(), 0x5F9214, 0x810);
    // The title then parses a picture header into its own stack frame,
    // which leaves nothing behind.
}

void cmd_4a3c8(int32_t)
{
    scene_copy_words(scene_work(), scene_data() + 0x51000, 0x29000);
    guest_call_cdecl(gfn::gfx_render_state_set, {1, 1});
    reg(scene_data(), scene_work(), 0x6555B0, 0x810);
}

void cmd_4a40f(int32_t)
{
    scene_list_load_unpack();
    scene_set_register_d10();
}

void cmd_4a41d(int32_t)
{
    guest_call_cdecl(gfn::gfx_render_state_set, {1, 1});
    flags4();
    scene_wait(855, scene_work() + 0x61000);
    scene_wait(856, scene_data());
    reg(scene_data(), scene_work() + 0x61000, 0x5FC910, 0x850);
}

void cmd_4a48d(int32_t)
{
    if (guest_ld8(game_state() + GS_MUSIC_CHECK) != 0)
        guest_call_cdecl(gfn::menu_music_stream_status, {0});
    guest_call_cdecl(gfn::guest_ret_stub);
    wait_pair_register(862, 863, false, 0x656880, 0x850);
    guest_call_cdecl(gfn::request_handles_release);
    guest_call_cdecl(gfn::request_step, {8});
}

void cmd_4a64b(int32_t)
{
    flags4();
    guest_call_cdecl(gfn::lz16_decompress, {scene_data() + 0x18A000, scene_list()});
    reg(scene_list(), scene_work() + 0x61000, 0x6555D4, 0xC50);
}

void cmd_4a6a0(int32_t)
{
    flags4();
    scene_copy_words(scene_work(), scene_data() + 0x100000, 0x61000);
    reg(scene_data(), scene_work(), 0x6009A0, 0x810);
    wait_pair_register(979, 980, false, 0x6537D0, 0x950);
}

void cmd_nothing(int32_t) {}

// The pair commands: (code, first file, list file into L?, set word, group).
struct PairCommand {
    guest_addr code;
    uint16_t first;
    bool into_list;
    guest_addr set_word;
    uint16_t group;
};
const PairCommand PAIR_COMMANDS[] = {
    {0x4A4FE, 866, false, 0x5FA2B0, 0x850},    {0x4A534, 868, false, 0x5FC918, 0x850},
    {0x4A56A, 870, false, 0x5CACE8, 0x850},    {0x4A5A1, 872, false, 0x5F8EA4, 0x850},
    {0x4A735, 893, false, 0x5E96F4, 0x910},    {0x4A76C, 895, false, 0x60092C, 0x910},
    {0x4A7A2, 897, false, 0x5CACE0, 0x910},    {0x4A7D8, 899, true, HUD_SET_WORD, 0xC90},
    {0x4A7FB, 901, true, HUD_SET_WORD, 0xC90}, {0x4A81D, 903, true, HUD_SET_WORD, 0xC90},
    {0x4A83F, 905, true, HUD_SET_WORD, 0xC90}, {0x4A87C, 909, true, 0x6009A4, 0x910},
    {0x4A89E, 911, true, 0x6009A4, 0x910},     {0x4A8D7, 973, false, 0x6537C0, 0x950},
};

const struct {
    guest_addr code;
    void (*run)(int32_t scene);
} COMMANDS[] = {
    {0x4A09E, cmd_stage}, {0x4A120, cmd_4a120}, {0x4A19B, cmd_hud},
    {0x4A208, cmd_4a208}, {0x4A226, cmd_4a226}, {0x4A25D, cmd_4a25d},
    {0x4A297, cmd_4a297}, {0x4A2B5, cmd_4a2b5}, {0x4A2D3, cmd_4a2d3},
    {0x4A374, cmd_4a374}, {0x4A3C8, cmd_4a3c8}, {0x4A40F, cmd_4a40f},
    {0x4A41D, cmd_4a41d}, {0x4A48D, cmd_4a48d}, {0x4A5D7, cmd_stage_prefetched},
    {0x4A64B, cmd_4a64b}, {0x4A6A0, cmd_4a6a0}, {0x4A91F, cmd_nothing},
};

void list_relocate(guest_addr list)
{
    for (uint32_t k = 0; k < RESOURCE_LIST_MAX; k++) {
        const guest_addr e = list + RESOURCE_ENTRY_BYTES * k;
        if ((int16_t)guest_ld16(e) <= 0)
            return;
        guest_st32(e + RESOURCE_ENTRY_DATA, guest_ld32(e + RESOURCE_ENTRY_DATA) + list);
    }
    LOG_WARN("resource list at 0x%08X has no end within %u entries", list, (unsigned)RESOURCE_LIST_MAX);
}

} // namespace

guest_addr scene_work() { return guest_ld32(SCENE_WORK_PTR); }
guest_addr scene_data() { return guest_ld32(SCENE_DATA_PTR); }
guest_addr scene_list() { return guest_ld32(SCENE_LIST_PTR); }
guest_addr scene_pool() { return guest_ld32(SCENE_POOL_PTR); }

void scene_wait(uint32_t file, guest_addr destination)
{
    guest_call_cdecl(gfn::request_load_wait, {file, destination, FILE_TABLE_SCENES});
}

void scene_copy_words(guest_addr to, guest_addr from, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; i += 4)
        guest_st32(to + i, guest_ld32(from + i));
}

guest_addr scene_entry_data(guest_addr list, uint32_t k)
{
    return guest_ld32(list + RESOURCE_ENTRY_BYTES * k + RESOURCE_ENTRY_DATA);
}

void scene_resource_relocate(guest_addr block, guest_addr list)
{
    for (uint32_t i = 0; i < 3; i++)
        guest_st32(block + 4 * i, guest_ld32(block + 4 * i) + block);
    list_relocate(list);
}

void scene_set_register(guest_addr list, guest_addr block, guest_addr descriptor, uint32_t group, uint32_t a,
                        uint32_t b)
{
    guest_call_cdecl(gfn::tex_register, {group, list});
    scene_set_register_loaded(descriptor, block, group, a, b);
}

void scene_set_register_loaded(guest_addr descriptor, guest_addr block, uint32_t group, uint32_t a, uint32_t b)
{
    title_callee_call(callee_tex_upload_list_flush, GUEST_CONV_CDECL, {descriptor, block, group});
    title_callee_call(callee_tex_file_load, GUEST_CONV_CDECL, {descriptor, block, a, b});
}

void scene_graphics_register(guest_addr list, guest_addr block, guest_addr descriptor, uint32_t group, uint32_t a,
                             uint32_t b)
{
    scene_resource_relocate(block, list);
    scene_set_register(list, block, descriptor, group, a, b);
}

void scene_stage_register(guest_addr packed_list, guest_addr block)
{
    const guest_addr l = scene_list();
    guest_call_cdecl(gfn::lz16_decompress, {packed_list, l});
    scene_resource_relocate(block, l);
    guest_call_cdecl(gfn::tex_register, {SCENE_GROUP_STAGE, l});
    title_callee_call(callee_tex_upload_list_clear, GUEST_CONV_CDECL, {});
    scene_set_register_loaded(STAGE_SET_DESCRIPTOR, block, SCENE_GROUP_STAGE);
}

void scene_command_dispatch(int32_t n, int32_t scene)
{
    guest_st32(TEXTURE_SETUP_FLAGS, 0);
    guest_st32(TEXTURE_SETUP_SWITCH, 0);
    guest_call_cdecl(gfn::gfx_render_state_set, {1, 0});
    guest_call_cdecl(gfn::gfx_render_state_set, {2, 0});
    if ((uint32_t)(n - 1) >= SCENE_COMMANDS)
        return;
    const guest_addr code = guest_ld32(SCENE_COMMAND_TABLE + 4 * (uint32_t)(n - 1));
    for (const auto& c : COMMANDS)
        if (c.code == code) {
            c.run(scene);
            return;
        }
    for (const PairCommand& c : PAIR_COMMANDS)
        if (c.code == code) {
            wait_pair_register(c.first, c.first + 1u, c.into_list, c.set_word, c.group);
            return;
        }
    LOG_WARN("scene command %d leads to 0x%08X, which is none of the commands", n, code);
}

GUEST_FUNCTION(scene_command)
{
    const int32_t n = (int32_t)guest_arg32(0);
    scene_command_dispatch(n, guest_ld8(SCENE_BYTE) & 0x1F);
}

GUEST_MODULE_LIST(title_core_scene_functions, "title/core/scenes", TITLE_SCENE_FUNCTIONS);
