#include "tests/kit/title/fighters/fighter_kit.h"

#include <cstring>

#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/effects/entries/visual_01_12.h"
#include "title/fighters/entries/fighters_30_32.h"
#include "title/fighters/entries/fighters_39_43.h"
#include "title/fighters/entries/fighters_49_53.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/entries/stages.h"
#include "title/sound/entries/sound.h"

// ---- Fixture ---------------------------------------------------------------------------

FighterFixture::FighterFixture(TitleGuest& guest, uint8_t character) : g(guest)
{
    match = g.match_record();
    a = FIGHTER_KIT_RECORDS;
    b = FIGHTER_KIT_RECORDS + FIGHTER_KIT_RECORD_SIZE;
    power_a = g.alloc(4);
    power_b = g.alloc(4);
    const guest_addr rec[2] = {a, b};
    const guest_addr power[2] = {power_a, power_b};
    for (uint32_t i = 0; i < 2; i++) {
        const guest_addr f = rec[i];
        guest_fill(f, 0, FIGHTER_KIT_RECORD_SIZE);
        guest_fill(FIGHTER_KIT_HANDLERS + 128 * i, 0, 128);
        g.write8(f + FM_CHARACTER, character);
        g.write8(f + FM_SIDE, (uint8_t)i);
        g.write8(f + 440, (uint8_t)i);
        g.write32(f + FM_OPPONENT, rec[i ^ 1]);
        g.write32(f + FM_POWER, power[i]);
        g.write32(f + FM_HANDLERS, FIGHTER_KIT_HANDLERS + 128 * i);
        g.write8(f + FM_FACING, 1);
        g.write16(f + FM_DISPLAY_FACING, 1);
    }
}

void FighterFixture::set_power(guest_addr f, int8_t level) { g.write8(guest_ld32(f + FM_POWER), (uint8_t)level); }
void FighterFixture::set_floor(guest_addr f, float y) { g.writef32(f + FM_FLOOR, y); }

void FighterFixture::set_facing(guest_addr f, uint8_t facing)
{
    g.write8(f + FM_FACING, facing);
    g.write16(f + FM_DISPLAY_FACING, facing);
}

void FighterFixture::link_grab(guest_addr thrower, guest_addr held)
{
    g.write32(thrower + FM_LINK, held);
    g.write32(thrower + FM_LINK2, held);
    g.write32(held + FM_LINK, thrower);
    g.write32(held + FM_LINK2, thrower);
}

uint16_t FighterFixture::moves(guest_addr f) const
{
    return guest_ld16(match + MATCH_MOVE_COUNTERS + 2 * guest_ld8(f + FM_SIDE));
}

uint32_t f32_bits(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// ---- Service fakes ---------------------------------------------------------------------

void fighter_service_fakes(ServiceFakes& fakes)
{
    fakes.add({
        // The command chain's shared checks.
        TITLE_SERVICE(fighter_chain_team_combo, CDECL, 1),
        TITLE_SERVICE(fighter_chain_check_2, CDECL, 1),
        TITLE_SERVICE(fighter_chain_check_3, CDECL, 1),
        TITLE_SERVICE(fighter_chain_check_4, CDECL, 1),
        TITLE_SERVICE(fighter_chain_post_1, CDECL, 1),
        TITLE_SERVICE(fighter_chain_post_2, CDECL, 1),
        TITLE_SERVICE(fighter_latch_command_buttons, CDECL, 2),
        TITLE_SERVICE(fighter_input_all_held, CDECL, 4),
        TITLE_SERVICE(fighter_can_act, CDECL, 1),
        // States and endings.
        TITLE_SERVICE(fighter_set_state, CDECL, 2),
        TITLE_SERVICE(fighter_set_state_enter, CDECL, 2),
        TITLE_SERVICE(fighter_end_action, CDECL, 1),
        TITLE_SERVICE(fighter_face_and_neutral, CDECL, 1),
        TITLE_SERVICE(fighter_face_opponent, CDECL, 1),
        TITLE_SERVICE(fighter_land, CDECL, 1),
        TITLE_SERVICE(fighter_frame_common, CDECL, 1),
        // Motion, jumps and landings.
        TITLE_SERVICE(fighter_reached_floor, CDECL, 1),
        TITLE_SERVICE(fighter_reached_floor_2, CDECL, 2),
        TITLE_SERVICE(fighter_set_airborne, CDECL, 1),
        TITLE_SERVICE(fighter_air_motion, CDECL, 1),
        TITLE_SERVICE(fighter_air_steer, CDECL, 1),
        TITLE_SERVICE(fighter_jump_apex, CDECL, 1),
        TITLE_SERVICE(fighter_air_brake, CDECL, 1),
        TITLE_SERVICE(fighter_x_motion, CDECL, 1),
        TITLE_SERVICE(fighter_x_brake_stop, CDECL, 1),
        // Effects, meter, supers.
        TITLE_SERVICE(fighter_spawn_floor_effect, CDECL, 1),
        TITLE_SERVICE(fighter_spawn_floor_impact, CDECL, 1),
        TITLE_SERVICE(fighter_spawn_ground_trail, CDECL, 1),
        TITLE_SERVICE(fighter_attach_effect, CDECL, 2),
        TITLE_SERVICE(fighter_meter_gain, CDECL, 2),
        TITLE_SERVICE(fighter_meter_gain_8, CDECL, 1),
        TITLE_SERVICE(fighter_super_start, CDECL, 3),
        TITLE_SERVICE(fighter_super_start_b, CDECL, 2),
        TITLE_SERVICE(fighter_any_button_held, CDECL, 1),
        TITLE_SERVICE(fighter_input_countdown, CDECL, 1),
        TITLE_SERVICE(fighter_input_countdown_repeat, CDECL, 1),
        TITLE_SERVICE(fighter_set_input_countdown, CDECL, 2),
        TITLE_SERVICE(fighter_set_input_countdown_2, CDECL, 2),
        // Grabs, throws, hits.
        TITLE_SERVICE(hit_throw_check, CDECL, 1),
        TITLE_SERVICE(hit_throw_check_any, CDECL, 1),
        TITLE_SERVICE(fighter_grab_connect, CDECL, 2),
        TITLE_SERVICE(fighter_grab_connect_2, CDECL, 2),
        TITLE_SERVICE(fighter_grab_connect_3, CDECL, 2),
        TITLE_SERVICE(hit_apply_attacker_entry, CDECL, 1),
        TITLE_SERVICE(fighter_hit_target_linked, CDECL, 1),
        // Platform, sound, camera, common effects.
        TITLE_SERVICE(rng_next, CDECL, 0),
        TITLE_SERVICE(rng_rand_int, CDECL, 0),
        TITLE_SERVICE(object_color_effect_update, CDECL, 2),
        TITLE_SERVICE(object_color_effect_set, CDECL, 4),
        TITLE_SERVICE(sound_play_at_object, CDECL, 2),
        TITLE_SERVICE(sound_character_play, CDECL, 2),
        TITLE_SERVICE(sound_play_hit48_on_target, CDECL, 1),
        TITLE_SERVICE(camera_fighter_request, CDECL, 3),
        TITLE_SERVICE(camera_update_mode, CDECL, 0),
        TITLE_SERVICE(effect_spawn_near_fighter, CDECL, 2),
        TITLE_SERVICE(effect_spawn_kind_at_fighter, CDECL, 3),
        TITLE_SERVICE(effect_spawn_at_fighter_limited, CDECL, 2),
        TITLE_SERVICE(effect_spawn_limited, CDECL, 4),
        TITLE_SERVICE(effect_spawn_limited_b, CDECL, 2),
        // The fighters' own effect objects and other modules' routines.
        TITLE_SERVICE(fighter01_fxa_spawn_2, CDECL, 2),
        TITLE_SERVICE(fighter01_fxa_spawn_3, CDECL, 1),
        TITLE_SERVICE(fighter01_fxb_spawn_1, CDECL, 2),
        TITLE_SERVICE(fighter01_fxb_spawn_2, CDECL, 4),
        TITLE_SERVICE(fighter02_fxb_spawn_1, CDECL, 1),
        TITLE_SERVICE(fighter02_fxb_spawn_2, CDECL, 1),
        TITLE_SERVICE(fighter03_fxb_spawn_1, CDECL, 1),
        TITLE_SERVICE(fighter03_fxb_spawn_2, CDECL, 2),
        TITLE_SERVICE(fighter03_fxb_spawn_4, CDECL, 1),
        TITLE_SERVICE(fighter03_fxb_spawn_5, CDECL, 1),
        TITLE_SERVICE(fighter03_fxb_spawn_6, CDECL, 2),
        TITLE_SERVICE(fighter31_attack_frame_update, REGISTER, 0),
        TITLE_SERVICE(fighter40_travel_state, CDECL, 1),
        TITLE_SERVICE(fighter49_try_move_6, REGISTER, 0),
    });
}

CommandMatcher::CommandMatcher(ServiceFakes& fakes)
{
    fakes.add(TITLE_SERVICE(fighter_match_command, CDECL, 3));
    fakes.add(TITLE_SERVICE(fighter_match_command_2, CDECL, 3));
    fakes.add(TITLE_SERVICE(fighter_match_command_4, CDECL, 3));
    fakes.add(TITLE_SERVICE(fighter_match_shared_command, CDECL, 1));
    fakes.add(TITLE_SERVICE(fighter_cmd_shared, CDECL, 2));
    auto by_record = [this](const FakeCall& c) {
        asked.push_back(c.args.at(1));
        slots[c.args.at(1)] = c.args.at(2);
        guest_cpu()->eax = records_.count(c.args.at(1)) ? 1 : 0;
    };
    fakes.on_call("fighter_match_command", by_record);
    fakes.on_call("fighter_match_command_2", by_record);
    fakes.on_call("fighter_match_command_4", by_record);
    fakes.on_call("fighter_match_shared_command", [this](const FakeCall&) {
        asked.push_back(0);
        guest_cpu()->eax = shared_ ? 1 : 0;
    });
    fakes.on_call("fighter_cmd_shared", [this](const FakeCall& c) {
        asked.push_back(c.args.at(1) | 0x80000000u);
        guest_cpu()->eax = shared_ids_.count(c.args.at(1)) ? 1 : 0;
    });
}

// ---- Animation script ------------------------------------------------------------------

FighterAnimScript::FighterAnimScript(TestGuest& g, std::vector<FighterAnimFrame> script) : default_(std::move(script))
{
    if (default_.empty())
        default_.push_back({0, 0, 0, 0, false});
    g.fake(gfn::anim_fighter_set, GUEST_CONV_CDECL, 3).body = [this] {
        const guest_addr f = guest_arg32(0);
        const uint8_t group = (uint8_t)guest_arg32(1);
        const uint8_t index = (uint8_t)guest_arg32(2);
        sets.push_back({group, index});
        set_records.push_back(f);
        guest_st8(f + FM_ANIM, group);
        guest_st8(f + FM_ANIM_SUB, index);
        auto it = scripts_.find({group, index});
        playing_[f] = Playing{it != scripts_.end() ? &it->second : &default_, 0};
        show(f);
        guest_cpu()->eax = 0;
    };
    g.fake(gfn::anim_fighter_step, GUEST_CONV_CDECL, 1).body = [this] {
        const guest_addr f = guest_arg32(0);
        steps++;
        Playing& p = playing(f);
        if (p.pos + 1 < p.frames->size())
            p.pos++;
        show(f);
        guest_cpu()->eax = (*p.frames)[p.pos].end ? 0x80 : 0;
    };
}

void FighterAnimScript::script(uint8_t group, uint8_t index, std::vector<FighterAnimFrame> frames)
{
    scripts_[{group, index}] = std::move(frames);
}

// A record that no set has reached plays the default script.
FighterAnimScript::Playing& FighterAnimScript::playing(guest_addr f)
{
    auto it = playing_.find(f);
    if (it == playing_.end())
        it = playing_.emplace(f, Playing{&default_, 0}).first;
    return it->second;
}

void FighterAnimScript::show(guest_addr f)
{
    const Playing& p = playing(f);
    const FighterAnimFrame& s = (*p.frames)[p.pos];
    guest_st8(f + FM_FRAME0, s.b0);
    guest_st8(f + FM_TAG, s.tag);
    guest_st8(f + FM_FRAME11, s.b11);
    guest_st8(f + FM_FRAME17, s.b17);
}

// ---- Phased moves ---------------------------------------------------------------------

uint32_t run_phase(TestGuest& g, const std::vector<GuestEntry>& phases, guest_addr fighter, bool with_work)
{
    const uint8_t sub = guest_ld8(fighter + FM_SUB);
    if (sub >= phases.size()) {
        ADD_FAILURE() << "no phase " << (int)sub;
        return 0;
    }
    if (with_work)
        return g.call_cdecl(phases[sub], {fighter, fighter + FM_WORK});
    return g.call_cdecl(phases[sub], {fighter});
}

// ---- Calls ---------------------------------------------------------------------------

static void set_canaries()
{
    GuestCpuState* c = guest_cpu();
    c->ebx = TEST_CANARY_EBX;
    c->esi = TEST_CANARY_ESI;
    c->edi = TEST_CANARY_EDI;
    c->ebp = c->ebp_copy = TEST_CANARY_EBP;
}

static void expect_kept(uint32_t esp, uint32_t esi)
{
    const GuestCpuState* c = guest_cpu();
    EXPECT_EQ(c->esp, esp) << "esp not balanced";
    EXPECT_EQ(c->esi, esi) << "esi not kept";
    EXPECT_EQ(c->ebx, (uint32_t)TEST_CANARY_EBX) << "ebx not kept";
    EXPECT_EQ(c->edi, (uint32_t)TEST_CANARY_EDI) << "edi not kept";
    EXPECT_EQ(c->ebp, (uint32_t)TEST_CANARY_EBP) << "ebp not kept";
}

uint32_t call_with_esi(GuestEntry e, guest_addr fighter)
{
    set_canaries();
    GuestCpuState* c = guest_cpu();
    c->esi = fighter;
    const uint32_t esp = c->esp;
    const uint32_t r = guest_call(e, GUEST_CONV_REGISTER, {});
    expect_kept(esp, fighter);
    return r;
}

uint32_t call_with_eax(GuestEntry e, guest_addr fighter)
{
    set_canaries();
    GuestCpuState* c = guest_cpu();
    c->eax = fighter;
    const uint32_t esp = c->esp;
    const uint32_t r = guest_call(e, GUEST_CONV_REGISTER, {});
    expect_kept(esp, TEST_CANARY_ESI);
    return r;
}

void call_second_entry(GuestEntry e, guest_addr fighter, uint32_t locals)
{
    set_canaries();
    GuestCpuState* c = guest_cpu();
    const uint32_t esp = c->esp;
    guest_push32(fighter);
    const uint32_t at_argument = c->esp;
    guest_push32(GUEST_RETURN_MARKER);
    guest_push32(TEST_CANARY_ESI); // the caller's esi, saved by the routine's start
    for (uint32_t i = 0; i < locals; i += 4)
        guest_push32(0);
    c->esi = fighter;
    guest_host_fn h = dispatch_find(e.addr);
    ASSERT_NE(h, nullptr) << "no routine at the second entry";
    h();
    expect_kept(at_argument, TEST_CANARY_ESI);
    c->esp = esp;
}
