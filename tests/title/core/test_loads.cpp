// Load-request queues, the pump with scripted media statuses, chunked
// copies, the blocking load and the request steps.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/loads.h"
#include "title/game/entries/screens.h"
#include "title/media/entries/files_streams.h"

namespace {

constexpr uint32_t HANDLE = 0x4242;

// The media routines the loads go through, with a stream that is settled.
void media_fakes(ServiceFakes& f)
{
    f.add({TITLE_SERVICE(menu_stream_release, CDECL, 0), TITLE_SERVICE(media_load_open, CDECL, 2),
           TITLE_SERVICE(media_load_open_file, CDECL, 2), TITLE_SERVICE(media_load_info_get, CDECL, 1),
           TITLE_SERVICE(media_load_start_checked, CDECL, 3), TITLE_SERVICE(media_load_status, CDECL, 1),
           TITLE_SERVICE(media_load_destroy, CDECL, 1), TITLE_SERVICE(media_wait_frame, CDECL, 0)});
    f.script("menu_stream_release", {1});
    f.script("media_load_open_file", {HANDLE});
    f.script("media_load_open", {HANDLE});
    f.script("media_load_info_get", {0x1000});
}

void queues_empty(TitleGuest& g)
{
    g.game_state_block();
    request_copy_unit_set(0);
    request_queues_init();
    request_queues_reset();
    guest_st32(REQ_TRACE, 0);
    guest_st8(REQ_COPY_BLOCKED, 0);
    guest_st32(REQ_LOAD_ERROR, 0);
}

} // namespace

TEST(title_loads, small_setters)
{
    TitleGuest g;
    for (auto [n, stored] : {std::pair<uint32_t, uint32_t>{0, 1024}, {5, 5}, {15001, 15001}}) {
        request_copy_unit_set(n);
        EXPECT_EQ(guest_ld32(REQ_COPY_UNIT), stored);
    }
    static const struct {
        uint32_t side;
        uint8_t slots[6]; // 0xCD: not written
    } cases[] = {
        {0, {0, 0xCD, 2, 0xCD, 4, 0xCD}},
        {1, {0xCD, 1, 0xCD, 3, 0xCD, 5}},
        {4, {0xCD, 0xCD, 0xCD, 0xCD, 4, 0xCD}},
        {6, {0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD}},
        {0xFFFFFFFF, {0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD}},
    };
    for (const auto& c : cases) {
        for (uint32_t k = 0; k < 6; k++)
            g.write8(fighter_record_at(k) + FIGHTER_BUFFER_SLOT, 0xCD);
        g.call_cdecl(gfn::fighter_side_indices_init, {c.side});
        for (uint32_t k = 0; k < 6; k++)
            EXPECT_EQ(guest_ld8(fighter_record_at(k) + FIGHTER_BUFFER_SLOT), c.slots[k]) << c.side << " " << k;
    }
    g.call_cdecl(gfn::request_flag_set, {0x103});
    EXPECT_EQ(guest_ld8(REQ_KEEP_MASK), 3u);
}

TEST(title_loads, tables_from_the_pool_and_scene_bases)
{
    TitleGuest g;
    constexpr guest_addr P = 0x01000000, S = 0x02000000;
    g.write32(REQ_FIGHTER_POOL, P);
    g.write32(REQ_SCENE_BASE, S);
    request_tables_init();
    static const uint32_t buffer[6] = {P, P + 0x3F0000, P + 0x150000, P + 0x540000, P + 0x2A0000, P + 0x690000};
    static const uint32_t one[6] = {P + 0x141000, S + 0x67000, P + 0x291000, P + 0x7C0000, P + 0x3E1000, P + 0x7D1000};
    static const uint32_t two[6] = {S + 0x67000, P + 0x531000, P + 0x3D0000, P + 0x681000, P + 0x3E1000, P + 0x7D1000};
    for (uint32_t k = 0; k < 6; k++) {
        EXPECT_EQ(guest_ld32(REQ_SLOT_BUFFER + 4 * k), buffer[k]) << k;
        EXPECT_EQ(guest_ld32(REQ_SLOT_TAIL + 4 * k), buffer[k] + 0x141000) << k;
        EXPECT_EQ(guest_ld32(REQ_SECOND_FILE_ONE + 4 * k), one[k]) << k;
        EXPECT_EQ(guest_ld32(REQ_SECOND_FILE_TWO + 4 * k), two[k]) << k;
        EXPECT_EQ(guest_ld32(REQ_SCENE_BASES + 4 * k), S) << k;
    }
}

TEST(title_loads, pushes_and_the_full_queue)
{
    TitleGuest g;
    queues_empty(g);
    EXPECT_EQ(g.call_cdecl(gfn::request_queues_idle), 1u);
    EXPECT_TRUE(request_queue_push(0xFFFF, 0, 2));
    static const uint8_t bytes[8] = {0xFF, 0xFF, 0, 0, 2, 0, 0, 0};
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(guest_ld8(REQ_QUEUE_A_ENTRIES + i), bytes[i]) << i;
    EXPECT_EQ(g.call_cdecl(gfn::request_queues_idle), 0u);

    // 127 unserved entries fit; the 128th would make the queue look empty.
    for (uint32_t i = 1; i < 127; i++)
        ASSERT_TRUE(request_queue_push(2, (uint16_t)i, i));
    StderrCapture err;
    EXPECT_FALSE(request_queue_push(2, 999, 999));
    EXPECT_NE(err.take().find("load queue full"), std::string::npos);
    EXPECT_EQ(guest_ld8(REQ_QUEUE_A + LQ_PENDING), 127u);
    EXPECT_EQ(guest_ld8(REQ_QUEUE_A + LQ_WRITE), 127u);
    EXPECT_EQ(g.call_cdecl(gfn::request_queues_idle), 0u);

    // The character load of a fighter record.
    queues_empty(g);
    const guest_addr r = fighter_record_at(3);
    g.write8(r + FIGHTER_CHARACTER, 0xFE); // signed: -2
    g.write8(r + FIGHTER_BUFFER_SLOT, 3);
    g.write32(REQ_AREA_TABLE + 12, 0x01540000);
    request_queue_push_alt(r);
    EXPECT_EQ(guest_ld16(REQ_QUEUE_A_ENTRIES), 2u);
    EXPECT_EQ(guest_ld16(REQ_QUEUE_A_ENTRIES + 2), 207u);
    EXPECT_EQ(guest_ld32(REQ_QUEUE_A_ENTRIES + 4), 0x01540000u);
}

TEST(title_loads, releases_and_resets)
{
    for (uint8_t marker : {0, 1}) {
        TitleGuest g;
        ServiceFakes f(g);
        media_fakes(f);
        queues_empty(g);
        g.write8(game_state() + GS_SIDE_MARKER, marker);
        g.write8(REQ_KEEP_MASK, 3);
        g.write8(REQ_RELOAD_MASK, 1);
        g.write32(REQ_QUEUE_B + LQ_HANDLE, 0x77);
        g.write32(REQ_QUEUE_A + LQ_HANDLE, 0x66);
        g.run_host(request_reset_unless_busy);
        EXPECT_EQ(guest_ld8(REQ_KEEP_MASK), marker ? 3u : 0u);
        EXPECT_EQ(guest_ld32(REQ_QUEUE_B + LQ_HANDLE), marker ? 0x77u : 0u);
        EXPECT_EQ(guest_ld32(REQ_QUEUE_A + LQ_HANDLE), 0x66u) << "queue A is not touched";
        EXPECT_EQ(f.count("media_load_destroy"), marker ? 0u : 1u);

        g.call_cdecl(gfn::request_handles_release);
        EXPECT_EQ(guest_ld32(REQ_QUEUE_A + LQ_HANDLE), 0u);
        EXPECT_EQ(guest_ld32(REQ_QUEUE_B + LQ_HANDLE), 0u);
        ASSERT_EQ(f.count("media_load_destroy"), 2u);
        EXPECT_EQ(f["media_load_destroy"].call(0).args[0] + f["media_load_destroy"].call(1).args[0], 0x66u + 0x77u);
        // A second release finds no handle left to destroy.
        g.call_cdecl(gfn::request_handles_release);
        EXPECT_EQ(f.count("media_load_destroy"), 2u);
    }
}

TEST(title_loads, pump_serves_a_load_by_status)
{
    static const struct {
        const char* name;
        std::vector<uint32_t> statuses;
        uint32_t frames; // pump calls
        uint8_t state;   // after them
        uint32_t error_flag;
        bool done;
        uint32_t status_polls;
    } cases[] = {
        {"done", {2, 2, 3}, 4, 0, 0, true, 3},
        {"failed then retried", {4, 3}, 5, 0, 1, true, 2},
        {"unknown status is not polled again", {7, 3}, 3, 0, 0, false, 1},
        {"time-out", {2}, 901, 3, 0, false, 900},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ServiceFakes f(g);
        media_fakes(f);
        f.script("media_load_status", c.statuses);
        queues_empty(g);
        request_queue_push(5, 17, 0x01000000);
        for (uint32_t i = 0; i < c.frames; i++)
            g.run_host(request_pump);
        EXPECT_EQ(guest_ld8(REQ_QUEUE_A + LQ_STATE), c.state) << c.name;
        EXPECT_EQ(guest_ld32(REQ_LOAD_ERROR), c.error_flag) << c.name;
        EXPECT_EQ(guest_ld8(REQ_QUEUE_A + LQ_READ) == 1, c.done) << c.name;
        EXPECT_EQ(f.count("media_load_status"), c.status_polls) << c.name;
        // Every destroyed handle's word is cleared.
        if (guest_ld8(REQ_QUEUE_A + LQ_STATE) != 2)
            EXPECT_EQ(guest_ld32(REQ_QUEUE_A + LQ_HANDLE), 0u) << c.name;
        ASSERT_GE(f.count("media_load_open_file"), 1u);
        EXPECT_EQ(f["media_load_open_file"].call(0).args, (std::vector<uint32_t>{5, 17})) << c.name;
        EXPECT_EQ(f["media_load_start_checked"].call(0).args, (std::vector<uint32_t>{HANDLE, 0x1000, 0x01000000}));
    }
}

TEST(title_loads, pump_opens_by_name_and_waits_for_the_stream)
{
    TitleGuest g;
    ServiceFakes f(g);
    media_fakes(f);
    f.script("menu_stream_release", {0, 0, 1});
    f.script("media_load_open", {0, HANDLE});
    queues_empty(g);
    g.write32(REQ_NAME_TABLE + 4 * 3, 0x2E5000);
    request_queue_push(0, 3, 0x01000000);
    g.run_host(request_pump); // stream busy
    g.run_host(request_pump); // stream busy
    EXPECT_EQ(f.count("media_load_open"), 0u);
    g.run_host(request_pump); // null handle: failed
    EXPECT_EQ(guest_ld8(REQ_QUEUE_A + LQ_STATE), 3u);
    EXPECT_EQ(guest_ld32(REQ_LOAD_ERROR), 0u);
    g.run_host(request_pump); // failed -> idle, nothing else
    g.run_host(request_pump); // retried
    EXPECT_EQ(guest_ld8(REQ_QUEUE_A + LQ_STATE), 2u);
    ASSERT_EQ(f.count("media_load_open"), 2u);
    EXPECT_EQ(f["media_load_open"].call(1).args, (std::vector<uint32_t>{0x2E5000, 0}));
}

TEST(title_loads, shared_character_copies_in_chunks)
{
    TitleGuest g;
    ServiceFakes f(g);
    media_fakes(f);
    queues_empty(g);
    const guest_addr src = g.alloc(REQ_SLOT_BYTES + 16), dst = g.alloc(REQ_SLOT_BYTES + 16);
    for (uint32_t i = 0; i < REQ_SLOT_BYTES; i += 4)
        g.write32(src + i, i * 2654435761u);
    g.write32(dst + REQ_SLOT_BYTES, 0x5A5A5A5A);
    g.write32(REQ_SLOT_BUFFER + 0, src);
    g.write32(REQ_SLOT_BUFFER + 8, dst);
    request_queue_push(0xFFFF, 0, 2);
    // The copy job starts in the frame its entry is taken (queue B is empty).
    uint32_t frames = 0;
    std::vector<uint32_t> copied;
    for (; frames < 30 && (frames == 0 || guest_ld8(REQ_COPY_QUEUE + CQ_STATE) != 0); frames++) {
        g.run_host(request_pump);
        copied.push_back(guest_ld32(REQ_COPY_QUEUE + CQ_COPIED));
    }
    EXPECT_EQ(frames, 24u);
    EXPECT_EQ(copied[0], 57344u);
    EXPECT_EQ(copied[23], (uint32_t)REQ_SLOT_BYTES);
    EXPECT_EQ(guest_ld32(REQ_COPY_BUDGET), 15000u);
    EXPECT_EQ(std::memcmp(guest_ptr(src), guest_ptr(dst), REQ_SLOT_BYTES), 0);
    EXPECT_EQ(guest_ld32(dst + REQ_SLOT_BYTES), 0x5A5A5A5Au);
    EXPECT_EQ(f.count("media_load_open_file"), 0u);
    g.run_host(request_pump);
    EXPECT_EQ(g.call_cdecl(gfn::request_queues_idle), 1u);

    // A copy between slots past the table is dropped with a report.
    StderrCapture err;
    const uint8_t jobs = guest_ld8(REQ_COPY_QUEUE + CQ_WRITE);
    request_queue_push(0xFFFF, 9, 2);
    g.run_host(request_pump);
    EXPECT_EQ(g.call_cdecl(gfn::request_queues_idle), 1u);
    EXPECT_EQ(guest_ld8(REQ_COPY_QUEUE + CQ_WRITE), jobs);
    EXPECT_NE(err.take().find("unknown slots"), std::string::npos);

    // A copy unit above the budget (or 0) never advances; the frame-start
    // byte holds copies for the frame.
    for (auto [unit, blocked] : {std::pair<uint32_t, uint8_t>{15001, 0}, {0, 0}, {1024, 1}}) {
        queues_empty(g);
        g.write32(REQ_COPY_UNIT, unit);
        g.write8(REQ_COPY_BLOCKED, blocked);
        request_copy_push(src, dst, 8);
        uint32_t copied_now = 9;
        g.run_host([&] { copied_now = request_copy_step(REQ_COPY_QUEUE); });
        EXPECT_EQ(copied_now, 0u) << unit;
        EXPECT_EQ(guest_ld32(REQ_COPY_QUEUE + CQ_COPIED), 0u) << unit;
    }
}

TEST(title_loads, pump_order_hold_then_a_then_b)
{
    TitleGuest g;
    ServiceFakes f(g);
    media_fakes(f);
    f.script("media_load_status", {3});
    queues_empty(g);
    // A hold entry holds the pump for two frames.
    g.write_bytes(REQ_HOLD_ENTRIES, {9, 0, 4, 0, 1, 0, 0, 0});
    g.write8(REQ_HOLD_QUEUE + HQ_WRITE, 1);
    g.write8(REQ_HOLD_QUEUE + HQ_PENDING, 1);
    request_queue_push(2, 1, 0x01000000);
    // Queue B's entry.
    g.write_bytes(REQ_QUEUE_B_ENTRIES, {3, 0, 2, 0, 0, 0, 0, 2});
    g.write8(REQ_QUEUE_B + LQ_WRITE, 1);
    for (int i = 0; i < 2; i++)
        g.run_host(request_pump);
    EXPECT_EQ(guest_ld32(REQ_HOLD_QUEUE + HQ_ID), 4u);
    EXPECT_EQ(guest_ld8(REQ_HOLD_QUEUE + HQ_KIND), 9u);
    EXPECT_EQ(guest_ld8(REQ_HOLD_QUEUE + HQ_READ), 1u);
    EXPECT_EQ(f.count("media_load_open_file"), 0u);
    g.run_host(request_pump); // queue A opens
    g.run_host(request_pump); // queue A done
    g.run_host(request_pump); // queue A empty: queue B opens
    ASSERT_EQ(f.count("media_load_open_file"), 2u);
    EXPECT_EQ(f["media_load_open_file"].call(0).args[0], 2u);
    EXPECT_EQ(f["media_load_open_file"].call(1).args[0], 3u);
    EXPECT_EQ(f["media_load_start_checked"].call(1).args[2], 0x02000000u);
}

// ---- The blocking load ----------------------------------------------------------------------

namespace {

constexpr guest_addr PAD_STATE_AREA = 0x349CE8;

void blocking_fakes(ServiceFakes& f)
{
    media_fakes(f);
    f.add({TITLE_SERVICE(input_pads_refresh, CDECL, 0), TITLE_SERVICE(gfx_pad_map_update, CDECL, 0),
           TITLE_SERVICE(pause_frame, CDECL, 0), TITLE_SERVICE(menu_layout_draw_main, CDECL, 0),
           TITLE_CALLEE_FAKE(gfx_render_target_main, CDECL, 0)});
}

void blocking_guest(TitleGuest& g)
{
    g.game_state_block();
    g.write32(REQ_STARTED, 0);
    g.write32(0x5C9A08, PAD_STATE_AREA);
    guest_fill(PAD_STATE_AREA, 0, 0x88 * 5);
}

} // namespace

TEST(title_loads, blocking_load_retries_until_the_file_arrives)
{
    static const struct {
        const char* name;
        std::vector<uint32_t> opens, statuses;
        uint32_t escape_bits; // held by pad 3
        uint32_t open_calls, destroys, error_frames;
        const char* report; // nullptr: none
    } cases[] = {
        {"at once", {HANDLE}, {2, 2, 3}, 0, 1, 1, 0, nullptr},
        {"no handle twice", {0, 0, HANDLE}, {3}, 0, 3, 1, 0, "cannot be opened"},
        {"read fails once", {HANDLE}, {4, 3}, 0, 2, 2, 1, "cannot be read"},
        {"read fails, a pad escapes", {HANDLE}, {4, 4, 3}, 0x10, 3, 3, 2, "cannot be read"},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ServiceFakes f(g);
        blocking_fakes(f);
        SdkFakes sdk(SDK_LIB_D3D8); // the error frames' presents (one swap each)
        blocking_guest(g);
        f.script("media_load_open_file", c.opens);
        f.script("media_load_status", c.statuses);
        g.write32(PAD_STATE_AREA + 0x88 * 3 + 8, c.escape_bits);
        StderrCapture err;
        f.on_call("media_wait_frame", [](const FakeCall&) { guest_cpu()->ecx = 0; });
        guest_cpu()->ecx = 0xC0C0C0C0;
        g.call_cdecl(gfn::request_load_wait, {841, 0x01000000, 2});
        EXPECT_EQ(guest_cpu()->ecx, 0xC0C0C0C0u) << c.name << ": ecx kept";
        const std::string text = err.take();
        EXPECT_EQ(f.count("media_load_open_file"), c.open_calls) << c.name;
        EXPECT_EQ(f["media_load_open_file"].call(0).args, (std::vector<uint32_t>{2, 841})) << c.name;
        EXPECT_EQ(f.count("media_load_destroy"), c.destroys) << c.name;
        EXPECT_EQ(sdk.count(gfn::sdk_d3d_swap_buffers), c.error_frames) << c.name;
        EXPECT_EQ(f.count("input_pads_refresh"), 0u) << "no pad check outside a match";
        if (c.report) {
            EXPECT_EQ(count_occurrences(text, c.report), 1) << c.name << ": once";
        } else {
            EXPECT_EQ(text.find("[TITLE]"), std::string::npos) << c.name;
        }
        // Every try waits a frame or presents an error frame: none spins.
        EXPECT_GE(f.count("media_wait_frame") + sdk.count(gfn::sdk_d3d_swap_buffers), c.open_calls) << c.name;
    }
}

TEST(title_loads, blocking_load_gives_up_a_read_after_900_polls)
{
    TitleGuest g;
    ServiceFakes f(g);
    blocking_fakes(f);
    blocking_guest(g);
    std::vector<uint32_t> statuses(900, 2);
    statuses.push_back(3);
    f.script("media_load_status", statuses);
    g.call_cdecl(gfn::request_load_wait, {7, 0x01000000, 3});
    EXPECT_EQ(f.count("media_load_open_file"), 2u);
    EXPECT_EQ(f.count("media_load_destroy"), 2u);
    EXPECT_EQ(f.count("media_wait_frame"), 902u); // 900 polls, the give-up frame, the last poll
}

TEST(title_loads, blocking_load_in_a_match_waits_for_a_lost_pad)
{
    TitleGuest g;
    ServiceFakes f(g);
    blocking_fakes(f);
    blocking_guest(g);
    f.script("media_load_status", {3});
    g.write32(REQ_STARTED, 1);
    // Before the game-state block exists there is nothing to check.
    g.write32(GAME_STATE_PTR, 0);
    g.call_cdecl(gfn::request_load_wait, {7, 0x01000000, 2});
    EXPECT_EQ(f.count("input_pads_refresh"), 0u);
    g.game_state_block();
    g.write8(game_state() + GS_MODE, 2);
    g.write8(REQ_SIDE_PADS, 2);
    g.write8(REQ_SIDE_PADS + 1, 0xFF);
    g.write32(0x600940 + 0x14, 2); // slot 0 fed by pad 2
    g.write8(0x600A00 + 4 * 2, 0); // pad 2 not usable
    g.write8(REQ_WAITING_SIDE, 0);
    g.write8(REQ_FADE_HOLD, 0);
    g.write32(REQ_PAUSE_COUNT, 0);
    g.write32(REQ_FADE_ACTIVE, 1);
    g.call_cdecl(gfn::request_load_wait, {7, 0x01000000, 2});
    EXPECT_EQ(f.count("input_pads_refresh"), 1u);
    EXPECT_EQ(guest_ld8(REQ_WAITING_SIDE), 1u);
    EXPECT_EQ(guest_ld8(REQ_FADE_HOLD), 1u);
    EXPECT_EQ(guest_ld32(REQ_PAUSE_COUNT), 1u);
    EXPECT_EQ(guest_ld32(REQ_FADE_ACTIVE), 0u);

    // The next load pauses until slot 0 presses start; the pad is back.
    g.write16(0x600940 + 4, 0);
    f.on_call("pause_frame", [&](const FakeCall&) {
        if (f.count("pause_frame") == 3)
            g.write16(0x600940 + 4, 0x8000);
    });
    g.write8(0x600A00 + 4 * 2, 1);
    g.call_cdecl(gfn::request_load_wait, {7, 0x01000000, 2});
    EXPECT_EQ(f.count("pause_frame"), 3u);
    EXPECT_EQ(guest_ld8(REQ_WAITING_SIDE), 0u);
    EXPECT_EQ(guest_ld8(REQ_FADE_HOLD), 0u);
    EXPECT_EQ(guest_ld32(REQ_PAUSE_COUNT), 0u);
    EXPECT_EQ(guest_ld32(REQ_FADE_ACTIVE), 1u);
}

// ---- Request steps ---------------------------------------------------------------------------

namespace {

struct Req {
    uint16_t kind, id;
    uint32_t param;
    bool operator==(const Req& o) const { return kind == o.kind && id == o.id && param == o.param; }
};

std::vector<Req> queue_a()
{
    std::vector<Req> out;
    for (uint32_t i = guest_ld8(REQ_QUEUE_A + LQ_READ); i != guest_ld8(REQ_QUEUE_A + LQ_WRITE); i = (i + 1) % 128) {
        const guest_addr e = REQ_QUEUE_A_ENTRIES + 8 * i;
        out.push_back({guest_ld16(e), guest_ld16(e + 2), guest_ld32(e + 4)});
    }
    return out;
}

constexpr guest_addr AREA = 0x01000000;

// Six fighters with the given characters, each in its own slot; step n of
// the table runs the step at addr.
void team(TitleGuest& g, const uint8_t (&characters)[6])
{
    queues_empty(g);
    for (uint32_t k = 0; k < 6; k++) {
        g.write8(fighter_record_at(k) + FIGHTER_CHARACTER, characters[k]);
        g.write8(fighter_record_at(k) + FIGHTER_BUFFER_SLOT, (uint8_t)k);
        g.write32(REQ_AREA_TABLE + 4 * k, AREA + 0x150000 * k);
        g.write32(REQ_SLOT_TAIL + 4 * k, AREA + 0x150000 * k + 0x141000);
        g.write16(REQ_SECOND_FILES + 2 * characters[k], (uint16_t)(500 + characters[k]));
    }
    g.write_bytes(REQ_ORDER_ODD, {0, 2, 4, 1, 3, 5});
    g.write_bytes(REQ_ORDER_EVEN_KEPT, {0, 2, 4, 1, 3, 5});
    g.write32(REQ_FIGHTER_POOL, 0x01000000);
    g.write32(game_state() + GS_POOL_HALF, 0);
    for (uint32_t n = 0; n < 26; n++)
        g.write32(REQ_STEP_TABLE + 4 * n, 0x19F96);
}

Req load(uint32_t k, uint8_t character) { return {2, (uint16_t)(character + 209), AREA + 0x150000 * k}; }
Req copy(uint32_t from, uint32_t to) { return {0xFFFF, (uint16_t)from, to}; }
Req second(uint32_t k, uint8_t character) { return {2, (uint16_t)(500 + character), AREA + 0x150000 * k + 0x141000}; }

} // namespace

TEST(title_load_steps, table_bounds)
{
    TitleGuest g;
    team(g, {1, 2, 3, 4, 5, 6});
    g.write32(REQ_STEP_TABLE - 4, 0x19976);
    g.write32(REQ_STEP_TABLE + 4 * 26, 0x19976);
    request_queue_push(9, 9, 9);
    for (uint32_t n : {26u, 0xFFFFFFFFu})
        g.call_cdecl(gfn::request_step, {n});
    EXPECT_EQ(queue_a(), (std::vector<Req>{{9, 9, 9}}));
    g.write32(REQ_STEP_TABLE + 4 * 25, 0x19976);
    g.write32(REQ_SCENE_BASE, 0x02000000);
    g.call_cdecl(gfn::request_step, {25});
    EXPECT_EQ(queue_a(), (std::vector<Req>{{2, 840, 0x02000000}, {2, 839, 0x02049000}, {2, 835, 0x02170000}}));
}

TEST(title_load_steps, team_loads_share_characters)
{
    static const struct {
        const char* name;
        guest_addr step;
        int32_t n;
        uint8_t characters[6];
        uint8_t keep, marker, reload;
        std::vector<Req> expected;
        uint8_t keep_after, reload_after;
    } cases[] = {
        {"shared side 0",
         0x199C5,
         1,
         {7, 1, 7, 2, 7, 3},
         0,
         0,
         0,
         {load(0, 7), load(1, 1), copy(0, 2), load(3, 2), copy(0, 4), load(5, 3)},
         0,
         0},
        {"both kept", 0x199C5, 1, {7, 1, 7, 2, 7, 3}, 3, 0, 0, {}, 3, 0},
        {"side 1 reloaded",
         0x19C39,
         2,
         {7, 1, 7, 2, 7, 3},
         1,
         2,
         0,
         {load(1, 1), second(1, 1), load(3, 2), second(3, 2), load(5, 3), second(5, 3)},
         1,
         0},
        {"side 1 kept", 0x19C39, 2, {7, 1, 7, 2, 7, 3}, 2, 2, 0, {}, 2, 0},
        {"members from 16", 0x19D48, 16, {1, 2, 3, 4, 5, 6}, 0, 0, 0, {load(1, 2), load(3, 4), load(5, 6)}, 0, 1},
        {"members from 19", 0x19D48, 19, {1, 2, 3, 4, 5, 6}, 0, 0, 0, {load(4, 5)}, 0, 1},
        {"third member differs", 0x19E18, 3, {1, 2, 3, 4, 5, 6}, 0x10, 0, 1, {load(4, 5)}, 0x10, 1},
        {"third member as second", 0x19E18, 3, {1, 2, 3, 4, 3, 6}, 0x10, 0, 1, {copy(2, 4)}, 0x11, 1},
        {"third member of side 1", 0x19F03, 3, {1, 6, 3, 4, 5, 6}, 0, 0, 2, {copy(1, 5)}, 2, 2},
        {"second member not reloaded", 0x19DD0, 3, {1, 2, 1, 4, 5, 6}, 0, 0, 2, {}, 0, 2},
        {"second member copied", 0x19DD0, 3, {1, 2, 1, 4, 5, 6}, 0, 0, 1, {copy(0, 2)}, 0, 1},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        team(g, c.characters);
        request_queue_push(9, 9, 9); // cleared by the steps that start with the queue init
        g.write8(REQ_KEEP_MASK, c.keep);
        g.write8(REQ_RELOAD_MASK, c.reload);
        g.write8(game_state() + GS_SIDE_MARKER, c.marker);
        g.write32(REQ_STEP_TABLE + 4 * (uint32_t)c.n, c.step);
        g.call_cdecl(gfn::request_step, {(uint32_t)c.n});
        std::vector<Req> expected = c.expected;
        if (c.step != 0x19C39)
            expected.insert(expected.begin(), Req{9, 9, 9});
        EXPECT_EQ(queue_a(), expected) << c.name;
        EXPECT_EQ(guest_ld8(REQ_KEEP_MASK), c.keep_after) << c.name;
        EXPECT_EQ(guest_ld8(REQ_RELOAD_MASK), c.reload_after) << c.name;
    }
}

TEST(title_loads, system_init_and_an_idle_pump)
{
    TitleGuest g;
    ServiceFakes f(g);
    media_fakes(f);
    g.game_state_block();
    guest_fill(0x3355E0, 0xCD, 0x335FD4 - 0x3355E0);
    g.write32(REQ_COPY_UNIT, 77);
    g.run_host(request_system_init);
    EXPECT_EQ(guest_ld32(REQ_COPY_UNIT), 1024u);
    EXPECT_EQ(guest_ld8(REQ_QUEUE_A + LQ_WRITE), 0u);
    EXPECT_EQ(guest_ld8(REQ_QUEUE_B + LQ_WRITE), 0u);
    EXPECT_EQ(guest_ld32(REQ_QUEUE_A_ENTRIES + 8 * 127 + 4), 0u);
    EXPECT_EQ(guest_ld8(REQ_KEEP_MASK), 0xCDu) << "the masks stay";
    for (uint32_t k = 0; k < 6; k++)
        EXPECT_EQ(guest_ld8(fighter_record_at(k) + FIGHTER_BUFFER_SLOT), k);

    // Empty queues: the pump calls nothing and writes nothing.
    g.write32(REQ_TRACE, 0);
    g.write8(REQ_COPY_BLOCKED, 0);
    WriteSet ws({{0x3355E0, 0x335FD4 - 0x3355E0}});
    g.run_host(request_pump);
    EXPECT_TRUE(ws.check());
    EXPECT_TRUE(f.order().empty());
}
