// Bank placement, registration, loading and release, the bank commands, and
// the periodic player and fade updates.
#include "tests/title/sound/bank_builder.h"
#include "tests/title/sound/sound_fixture.h"
#include "title/media/entries/files_streams.h"
#include "title/sound/sound_banks.h"
#include "title/sound/sound_periodic.h"
#include "title/sound/sound_streams.h"

namespace {

void bank_entry(TestGuest& g, uint32_t bank, uint8_t group, uint8_t key, uint8_t kind)
{
    const guest_addr e = SOUND_BANK_TABLE + 12 * bank;
    g.write32(e + BANK_ENTRY_PRIMARY, 0x6D1000 + 0x20 * bank);
    g.write32(e + BANK_ENTRY_WAVES, 0x6D1010 + 0x20 * bank);
    g.write_bytes(e + BANK_ENTRY_GROUP, {group, key, kind, 0});
}

void group(TestGuest& g, uint32_t n, uint8_t first, uint8_t value, int16_t count)
{
    g.write_bytes(SOUND_BANK_GROUPS + 4 * n, {first, value});
    g.write16(SOUND_BANK_GROUPS + 4 * n + 2, (uint16_t)count);
}

TEST(sound_banks, placement_rule)
{
    static const struct {
        const char* what;
        uint32_t bank;
        uint8_t key;
        uint8_t group;
        uint32_t eax, index, value;
    } cases[] = {
        {"key below 10: bank + 2", 5, 3, 0, 0, 7, 5},
        {"bank 13 is the last slot", 13, 0, 0, 0, 15, 13},
        {"bank 14 has no slot", 14, 0, 0, 0xFFFFFFFF, 0, 0},
        {"key 10-31: none", 4, 0x15, 0, 0xFFFFFFFF, 0, 0},
        {"key 0xFF: none", 4, 0xFF, 0, 0xFFFFFFFF, 0, 0},
        {"group: slot already holding the bank", 3, 0x20, 1, 0, 12, 9},
        {"group: first slot without a segment", 2, 0x40, 1, 0, 11, 9},
        {"group without slots", 2, 0x40, 0, 0xFFFFFFFF, 0, 0},
        {"group beyond the table", 2, 0x40, 3, 0xFFFFFFFF, 0, 0},
        {"group whose slots all hold segments", 2, 0x40, 2, 0xFFFFFFFF, 0, 0},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        group(f.g, 0, 5, 1, 0);
        group(f.g, 1, 10, 9, 4);  // slots 10-13
        group(f.g, 2, 14, 7, 10); // slots 14, 15 (cut at 16)
        f.g.write32(sound_slot_record(10) + SLOT_SEGMENT, 0x6E9000);
        f.g.write32(sound_slot_record(12) + SLOT_SEGMENT, 0x6E9000);
        f.g.write32(sound_slot_record(12) + SLOT_BANK, 3);
        f.g.write32(sound_slot_record(14) + SLOT_SEGMENT, 0x6E9000);
        f.g.write32(sound_slot_record(15) + SLOT_SEGMENT, 0x6E9000);
        if (c.bank < 14)
            bank_entry(f.g, c.bank, c.group, c.key, 2);
        const guest_addr out = f.g.alloc(8);
        StderrCapture err;
        EXPECT_EQ(f.call_reg(gfn::sound_bank_slot_resolve, SOUND_REG_EAX, c.bank, {out, out + 4}), c.eax) << c.what;
        EXPECT_EQ(guest_ld32(out), c.index) << c.what;
        EXPECT_EQ(guest_ld32(out + 4), c.value) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
    }
}

struct BankRig {
    SoundFixture f;
    FakeFunction *construct, *image, *script_copy, *download, *destroy, *file_load, *script_load;
    std::vector<guest_addr> freed;
    BankRig()
    {
        f.started();
        f.sdk.on_call(gfn::guest_crt_new, [this](const SdkCall& c, SdkResult& r) { r.eax = f.g.alloc(c.args[0]); });
        f.sdk.on_call(gfn::guest_crt_delete, [this](const SdkCall& c, SdkResult&) { freed.push_back(c.args[0]); });
        construct = &f.g.fake(gfn::sound_player_construct, GUEST_CONV_THISCALL, 2);
        construct->body = [] { guest_cpu()->eax = guest_cpu()->ecx; };
        image = &f.g.fake(gfn::sound_bank_image_load, GUEST_CONV_THISCALL, 2, 1);
        script_copy = &f.g.fake(gfn::sound_player_script_copy, GUEST_CONV_THISCALL, 2, 1);
        download = &f.g.fake(gfn::sound_player_download, GUEST_CONV_THISCALL, 0);
        destroy = &f.g.fake(gfn::sound_player_destroy, GUEST_CONV_THISCALL, 0);
        file_load = &f.g.fake(gfn::sound_bank_file_load, GUEST_CONV_THISCALL, 1, 1);
        script_load = &f.g.fake(gfn::sound_file_load, GUEST_CONV_THISCALL, 1, 1);
    }
};

TEST(sound_banks, registration)
{
    static const struct {
        const char* what;
        uint32_t bank;
        uint32_t image_result;
        uint32_t eax;
        bool player_kept;
    } cases[] = {
        {"registered", 6, 1, 1, true},
        {"wave refused", 6, 0, 0, false},
        {"image only partly loaded", 6, 0xFFFFFFFF, 0, false},
        {"no slot", 14, 1, 0xFFFFFFFF, false},
    };
    for (const auto& c : cases) {
        BankRig r;
        PlayerFakes players(r.f);
        bank_entry(r.f.g, 6, 0, 2, 2);
        r.image->eax = c.image_result;
        const guest_addr slot = sound_slot_record(8);
        const guest_addr old = 0x6C8000;
        r.f.g.write32(slot + SLOT_PLAYER, old);
        StderrCapture err;
        EXPECT_EQ(r.f.g.call_cdecl(gfn::sound_bank_register, {c.bank, 0x400000, 3, 0x400000 + 3 * 2048, 5}), c.eax)
            << c.what;
        if (c.eax == 0xFFFFFFFF) {
            EXPECT_EQ(guest_ld32(slot + SLOT_PLAYER), old) << c.what << ": untouched";
            continue;
        }
        ASSERT_EQ(r.image->calls.size(), 1u) << c.what;
        EXPECT_EQ(r.image->calls[0].args, (std::vector<uint32_t>{0x400000 + 3 * 2048, 5 * 2048})) << c.what;
        EXPECT_EQ(r.destroy->calls.size(), c.player_kept ? 1u : 2u) << c.what << ": the old player, and a failed one";
        const guest_addr now = guest_ld32(slot + SLOT_PLAYER);
        EXPECT_EQ(now != 0, c.player_kept) << c.what;
        EXPECT_EQ(guest_ld32(slot + SLOT_STATE), 16u) << c.what;
        EXPECT_EQ(guest_ld32(slot + SLOT_KEY), 0xFFFFFFFFu) << c.what;
        if (c.player_kept) {
            EXPECT_EQ(r.script_copy->calls[0].args, (std::vector<uint32_t>{0x400000, 3 * 2048})) << c.what;
            EXPECT_EQ(r.download->calls.size(), 1u) << c.what;
            EXPECT_EQ(players.of("set_level").size(), 1u) << c.what << ": levels applied";
        }
        EXPECT_TRUE(r.f.balanced()) << c.what;
    }
}

void bank_table(TestGuest& g)
{
    // Code order: load, load and keep, drop a keep, unload, unload a group;
    // the sub-types name them in another order.
    static const guest_addr bodies[5] = {0x1F1B90, 0x1F1BA0, 0x1F1BB0, 0x1F1BC0, 0x1F1BD0};
    static const uint32_t by_sub[5] = {1, 0, 3, 2, 4};
    for (uint32_t i = 0; i < 5; i++)
        g.write32(SOUND_BANK_JUMP_TABLE + 4 * i, bodies[by_sub[i]]);
}

void run_type4(SoundFixture& f, uint32_t sub, uint32_t arg)
{
    const guest_addr cmd = f.g.alloc(16);
    f.g.write32(cmd + CMD_SUB, sub);
    f.g.write32(cmd + CMD_VALUE, arg);
    f.call_reg(gfn::sound_exec_type4_bank, SOUND_REG_EDI, cmd + CMD_SUB);
}

TEST(sound_banks, keep_loads_once_and_two_drops_release)
{
    BankRig r;
    bank_table(r.f.g);
    group(r.f.g, 1, 10, 9, 2);
    bank_entry(r.f.g, 3, 1, 0x30, 2);
    const guest_addr slot = sound_slot_record(10);
    run_type4(r.f, 0, 3); // sub 0: load and keep
    run_type4(r.f, 0, 3);
    EXPECT_EQ(r.file_load->calls.size(), 1u);
    EXPECT_EQ(guest_ld32(slot + SLOT_KEEP), 2u);
    EXPECT_EQ(guest_ld32(slot + SLOT_BANK), 3u);
    EXPECT_EQ(guest_ld32(slot + SLOT_GROUP_VALUE), 9u);
    EXPECT_EQ(guest_ld32(slot + SLOT_KEY), 0x30u);
    EXPECT_EQ(guest_ld32(slot + SLOT_STATE), 1u);
    EXPECT_EQ(r.file_load->calls[0].args[0], 0x6D1010u + 0x60);
    EXPECT_EQ(r.script_load->calls[0].args[0], 0x6D1000u + 0x60);
    run_type4(r.f, 3, 0x30); // sub 3: drop a keep, by slot number (its key)
    EXPECT_NE(guest_ld32(slot + SLOT_PLAYER), 0u);
    run_type4(r.f, 3, 0x30);
    EXPECT_EQ(guest_ld32(slot + SLOT_PLAYER), 0u);
    EXPECT_EQ(guest_ld32(slot + SLOT_KEY), 0xFFFFFFFFu);
    EXPECT_EQ(guest_ld32(slot + SLOT_BANK), 0u);
    EXPECT_TRUE(r.f.balanced());
}

TEST(sound_banks, load_failures_and_unloads)
{
    static const struct {
        const char* what;
        uint32_t sub, arg;
        uint8_t kind;
        uint32_t file_result;
        uint32_t state, key;
        bool player;
    } cases[] = {
        {"plain load", 1, 3, 2, 1, 1, 0x30, true},
        {"wave bank refused", 1, 3, 2, 0, 0, 0xFFFFFFFF, false},
        {"wave bank only partly loaded", 1, 3, 2, 0xFFFFFFFF, 0, 0xFFFFFFFF, false},
        {"unknown kind", 1, 3, 7, 1, 0, 0xFFFFFFFF, false},
        {"unload by slot number", 2, 0x30, 2, 1, 0, 0xFFFFFFFF, false},
        {"unload a group", 4, 1, 2, 1, 0, 0xFFFFFFFF, false},
    };
    for (const auto& c : cases) {
        BankRig r;
        bank_table(r.f.g);
        group(r.f.g, 1, 10, 9, 2);
        bank_entry(r.f.g, 3, 1, 0x30, c.kind);
        r.file_load->eax = c.file_result;
        const guest_addr slot = sound_slot_record(10);
        if (c.sub == 2 || c.sub == 4) {
            run_type4(r.f, 1, 3);
            r.f.g.write32(sound_slot_record(11) + SLOT_PLAYER, 0x6C9000);
        }
        run_type4(r.f, c.sub, c.arg);
        EXPECT_EQ(guest_ld32(slot + SLOT_STATE), c.state) << c.what;
        EXPECT_EQ(guest_ld32(slot + SLOT_KEY), c.key) << c.what;
        EXPECT_EQ(guest_ld32(slot + SLOT_PLAYER) != 0, c.player) << c.what;
        if (c.sub == 4)
            EXPECT_EQ(guest_ld32(sound_slot_record(11) + SLOT_PLAYER), 0u) << c.what << ": the whole range";
        EXPECT_TRUE(r.f.balanced()) << c.what;
    }
}

TEST(sound_banks, segment_slot_release)
{
    static const struct {
        const char* what;
        uint32_t playing; // is-playing answer: 0 plays
        size_t stops;
    } cases[] = {{"playing segment is stopped", 0, 1}, {"finished segment", 1, 0}};
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        const guest_addr slot = sound_slot_record(4);
        f.g.write32(slot + SLOT_SEGMENT, f.object("segment"));
        f.g.write32(slot + SLOT_SEGMENT_STATE, f.object("segment_state"));
        f.g.write32(slot + SLOT_SEGMENT_LEVEL, 200);
        f.sdk.returns(gfn::dmusic_performance_is_playing, c.playing);
        f.call_reg(gfn::sound_slot_release_segment, SOUND_REG_ECX, slot);
        EXPECT_EQ(f.sdk.count(gfn::dmusic_performance_stop), c.stops) << c.what;
        EXPECT_EQ(f.sdk.count(gfn::dmusic_segment_state_release), 1u) << c.what;
        EXPECT_EQ(f.sdk.count(gfn::dmusic_segment_unload), 1u) << c.what;
        EXPECT_EQ(f.sdk.count(gfn::dmusic_loader_release_object), 1u) << c.what;
        EXPECT_EQ(f.sdk.count(gfn::dmusic_segment_release), 1u) << c.what;
        EXPECT_EQ(guest_ld32(slot + SLOT_SEGMENT), 0u) << c.what;
        EXPECT_EQ(guest_ld32(slot + SLOT_SEGMENT_LEVEL), 128u) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
    }
}

// ---- Periodic updates -------------------------------------------------------------------

TEST(sound_periodic, player_update_passes_the_elapsed_time)
{
    static const struct {
        const char* what;
        std::vector<uint32_t> ticks; // tick count at each period
        std::vector<int32_t> passed; // -1: no update in that period
    } cases[] = {
        {"first period passes 0, then 16", {5000, 5000, 5016}, {0, 16}},
        {"a gap of a second passes nothing", {100, 100, 1100, 1116}, {0, -1, 16}},
        {"999 ms still passes", {100, 100, 1099}, {0, 999}},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        f.g.write32(SOUND_TICK_PLAYER_FLAG, 0);
        f.g.write32(sound_slot_record(3) + SLOT_PLAYER, 0x6C0000);
        FakeFunction& update = f.g.fake(gfn::sound_player_update, GUEST_CONV_THISCALL, 1);
        std::vector<SdkResult> ticks;
        for (uint32_t t : c.ticks)
            ticks.push_back({t});
        f.sdk.returns_in_turn(gfn::sdk_xapi_get_tick_count, ticks);
        std::vector<int32_t> passed;
        for (size_t p = 0; p + 1 < c.ticks.size(); p++) {
            const size_t before = update.calls.size();
            f.g.call_cdecl(gfn::sound_player_update_all);
            passed.push_back(update.calls.size() > before ? (int32_t)update.calls.back().args[0] : -1);
        }
        EXPECT_EQ(passed, c.passed) << c.what;
        EXPECT_EQ(guest_ld32(SOUND_TICK_PLAYER), c.ticks.back()) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
    }
    // A busy slot lock skips the period; its time counts into the next.
    SoundFixture f;
    f.started();
    f.g.write32(SOUND_TICK_PLAYER_FLAG, 1);
    f.g.write32(SOUND_TICK_PLAYER, 1000);
    f.g.write32(sound_slot_record(3) + SLOT_PLAYER, 0x6C0000);
    FakeFunction& update = f.g.fake(gfn::sound_player_update, GUEST_CONV_THISCALL, 1);
    f.sdk.returns(gfn::sdk_xapi_get_tick_count, 1032);
    f.try_enter_busy = true;
    f.g.call_cdecl(gfn::sound_player_update_all);
    EXPECT_TRUE(update.calls.empty());
    f.try_enter_busy = false;
    f.g.call_cdecl(gfn::sound_player_update_all);
    ASSERT_EQ(update.calls.size(), 1u);
    EXPECT_EQ(update.calls[0].args[0], 32u);
}

TEST(sound_periodic, stream_fade_steps_and_ends)
{
    static const struct {
        const char* what;
        uint32_t kind, paused;
        std::vector<uint32_t> periods; // ms between periods (a second or more would be dropped)
        uint32_t level, kind_after, fade_elapsed;
        bool stopped;
    } cases[] = {
        {"midpoint", 1, 0, {500}, 128, 1, 500, false},
        {"end at the target", 1, 0, {500, 500}, 256, 0, 1000, false},
        {"fade-out end stops the stream", 2, 0, {600, 600}, 256, 0, 1200, true},
        {"paused keeps its time", 1, 1, {500}, 0, 1, 0, false},
        {"a second-long gap is dropped", 1, 0, {1000}, 0, 1, 0, false},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        FakeFunction& close = f.g.fake(gfn::media_stream_close, GUEST_CONV_CDECL, 1);
        f.g.fake(gfn::media_stream_param_set, GUEST_CONV_CDECL, 2);
        f.g.fake(gfn::media_stream_pause_set, GUEST_CONV_CDECL, 2);
        const guest_addr s = sound_stream_slot(0);
        f.g.write32(s + SSLOT_STREAM, 0x6B0000);
        f.g.write32(s + SSLOT_LEVEL, 0);
        f.g.write32(s + SSLOT_PAUSED, c.paused);
        f.g.write32(s + SSLOT_FADE_KIND, c.kind);
        f.g.write32(s + SSLOT_FADE_ELAPSED, 0);
        f.g.write32(s + SSLOT_FADE_LENGTH, 1000);
        f.g.write32(s + SSLOT_FADE_START, 0);
        f.g.write32(s + SSLOT_FADE_TARGET, 256);
        f.g.write32(SOUND_TICK_FADE_FLAG, 1);
        f.g.write32(SOUND_TICK_FADE, 3000);
        uint32_t now = 3000;
        for (uint32_t ms : c.periods) {
            now += ms;
            f.sdk.returns(gfn::sdk_xapi_get_tick_count, now);
            f.g.call_cdecl(gfn::sound_stream_fade_update);
        }
        EXPECT_EQ(guest_ld32(s + SSLOT_LEVEL), c.level) << c.what;
        EXPECT_EQ(guest_ld32(s + SSLOT_FADE_KIND), c.kind_after) << c.what;
        EXPECT_EQ(guest_ld32(s + SSLOT_FADE_ELAPSED), c.fade_elapsed) << c.what;
        EXPECT_EQ(close.calls.size(), c.stopped ? 1u : 0u) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
    }
}

TEST(sound_periodic, mode_from_a_script_reaches_every_player_and_stays_in_the_table)
{
    static const struct {
        uint32_t mode, stored;
        size_t modes_set;
    } cases[] = {{3, 3, 2}, {13, 13, 2}, {14, 0, 0}, {200, 0, 0}};
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        PlayerFakes players(f);
        f.g.write32(sound_slot_record(2) + SLOT_PLAYER, 0x6C0000);
        f.g.write32(sound_slot_record(9) + SLOT_PLAYER, 0x6C0100);
        StderrCapture err;
        f.g.call_cdecl(gfn::sound_player_mode_set, {c.mode});
        EXPECT_EQ(guest_ld32(SOUND_PLAYER_MODE), c.stored) << c.mode;
        const auto modes = players.of("set_mode");
        EXPECT_EQ(modes.size(), c.modes_set) << c.mode;
        if (!modes.empty())
            EXPECT_EQ(modes[0].args, (std::vector<uint32_t>{2 * c.mode, 2 * c.mode + 1})) << c.mode;
        EXPECT_TRUE(f.balanced()) << c.mode;
    }
}

} // namespace
