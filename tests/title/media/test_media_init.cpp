// Media initialisation, the error report and its relay, the number
// formatters, the file-system set-up and the media server's classes.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/title/title_kit.h"
#include "tests/title/media/media_test_kit.h"
#include "title/media/media_init.h"
#include "title/media/media_server.h"

namespace {

std::string text_at(guest_addr a, uint32_t max = 1024)
{
    std::string s;
    for (char ch; s.size() < max && (ch = (char)guest_ld8(a + (uint32_t)s.size())) != 0;)
        s += ch;
    return s;
}

std::string repeated(char ch, size_t n) { return std::string(n, ch); }

} // namespace

TEST(title_media_init, runs_once_and_registers_with_the_server_only_when_asked)
{
    for (const uint32_t register_word : {1u, 0u}) {
        TitleGuest g;
        media_test_clear();
        g.write32(MEDIA_REGISTER_SERVER_WORD, register_word);
        g.write32(MEDIA_BACKGROUND_SLOT, 0x55);
        // A ring pool set up through its own initialiser is kept.
        g.call_cdecl(gfn::media_ring_module_init);
        g.write32(MEDIA_RING_POOL + RING_USED, 1);
        g.write32(MEDIA_LOAD_TABLE, 0x01010101);
        g.write32(MEDIA_ERROR_ROUTINE, 0x1234);
        FakeFunction& decoders = g.fake(gfn::stream_decoder_table_init);
        FakeFunction& outputs = g.fake(gfn::stream_output_module_init);
        g.call_cdecl(gfn::media_init);
        EXPECT_EQ(guest_ld32(MEDIA_RING_POOL + RING_USED), 1u) << register_word;
        EXPECT_EQ(guest_ld32(MEDIA_RING_INIT_COUNT), 2u);
        EXPECT_EQ(guest_ld32(MEDIA_LOAD_TABLE), 0u);
        EXPECT_EQ(guest_ld32(MEDIA_ERROR_ROUTINE), 0u);
        EXPECT_EQ(guest_ld32(MEDIA_PACK_LOADING), 0xFFFFFFFFu);
        EXPECT_EQ(guest_ld8(MEDIA_TRACE_RING + 5), 0xFFu);
        EXPECT_EQ(decoders.calls.size(), 1u);
        EXPECT_EQ(outputs.calls.size(), 1u);
        const guest_addr class2 = MEDIA_SERVER_TABLE + 2 * 32, class4 = MEDIA_SERVER_TABLE + 4 * 32;
        if (register_word == 1) {
            EXPECT_EQ(guest_ld32(class2 + 8), gfn::media_server_frame_task.addr);
            EXPECT_EQ(guest_ld32(class2 + 24), gfn::media_server_request_task.addr);
            EXPECT_EQ(guest_ld32(class4), gfn::media_server_background.addr);
            EXPECT_EQ(guest_ld32(MEDIA_BACKGROUND_SLOT), 0u);
        } else {
            EXPECT_EQ(guest_ld32(class2 + 8), 0u);
            EXPECT_EQ(guest_ld32(MEDIA_BACKGROUND_SLOT), 0x55u);
        }
        EXPECT_EQ(guest_ld32(MEDIA_LOCK_DEPTH), 0u);
        // A second call clears and registers nothing.
        g.write32(MEDIA_LOAD_TABLE, 0x01010101);
        g.call_cdecl(gfn::media_init);
        EXPECT_EQ(guest_ld32(MEDIA_INIT_COUNT), 2u);
        EXPECT_EQ(guest_ld32(MEDIA_LOAD_TABLE), 0x01010101u);
        EXPECT_EQ(decoders.calls.size(), 1u);
    }
}

TEST(title_media_init, errors_are_cut_to_255_characters_and_relayed_as_text)
{
    TitleGuest g;
    media_test_clear();
    std::vector<std::string> seen;
    FakeFunction& routine = g.fake(0x00F00000u, GUEST_CONV_CDECL, 2);
    routine.body = [&] { seen.push_back(text_at(guest_arg32(1))); };
    g.call_cdecl(gfn::media_error_callback_set, {routine.addr, 9});
    EXPECT_EQ(guest_ld32(MEDIA_SERVER_ERROR_ROUTINE), routine.addr);
    const guest_addr a = g.alloc(512), b = g.alloc(512);
    static const struct {
        size_t message, text; // lengths; text 0: media_error
        bool with_text;
        size_t reported;
    } cases[] = {
        {300, 0, false, 255},
        {40, 0, false, 40},
        {200, 100, true, 255},
        {20, 30, true, 50},
    };
    for (const auto& c : cases) {
        seen.clear();
        // A per cent sign would be a format directive if the text were used
        // as the relay's format.
        const std::string m = "%d" + repeated('m', c.message - 2), t = repeated('t', c.text);
        g.write_string(a, m.c_str());
        g.write_string(b, t.c_str());
        if (c.with_text)
            g.call_cdecl(gfn::media_error_with_text, {a, b});
        else
            g.call_cdecl(gfn::media_error, {a});
        const std::string expect = (m + (c.with_text ? t : "")).substr(0, c.reported);
        ASSERT_EQ(seen.size(), 2u) << "the routine hears it from the report and from the relay";
        EXPECT_EQ(seen[0], expect);
        EXPECT_EQ(seen[1], expect);
        EXPECT_EQ(routine.calls[0].args[0], 9u);
    }
    g.call_cdecl(gfn::media_error_clear);
    EXPECT_EQ(guest_ld32(MEDIA_ERROR_ROUTINE), 0u);
    EXPECT_EQ(guest_ld8(MEDIA_ERROR_BUFFER), 0u);
}

TEST(title_media_init, decimal_and_pair_texts)
{
    TitleGuest g;
    media_test_clear();
    media_test_text(MEDIA_PAIR_SEPARATOR, "/");
    const guest_addr buffer = g.alloc(64);
    static const struct {
        int32_t value;
        int32_t size;
        const char* text;
    } decimals[] = {
        {12345, 16, "12345"}, {12345, 4, "345"}, {0, 16, "0"},
        {7, 1, ""},           {-42, 16, "-42"},  {2147483647, 32, "2147483647"},
    };
    for (const auto& d : decimals) {
        g.call_cdecl(gfn::media_format_decimal, {(uint32_t)d.value, buffer, (uint32_t)d.size});
        EXPECT_EQ(text_at(buffer), d.text) << d.value << " " << d.size;
    }
    static const struct {
        int32_t a, b, size;
        const char* text;
    } pairs[] = {{12, 345, 16, "12/345"}, {12, 345, 5, "12/5"}, {123, 4, 4, "123"}};
    for (const auto& p : pairs) {
        g.call_cdecl(gfn::media_format_pair, {(uint32_t)p.a, (uint32_t)p.b, buffer, (uint32_t)p.size});
        EXPECT_EQ(text_at(buffer), p.text) << p.a << " " << p.b << " " << p.size;
    }
}

TEST(title_media_init, file_system_set_up_registers_both_devices_and_the_root)
{
    TitleGuest g;
    media_test_clear();
    media_test_text(MEDIA_DISC_DEVICE_NAME, "CD");
    media_test_text(MEDIA_MEM_DEVICE_NAME, "MEM");
    FakeFunction& root = g.fake(gfn::mfs_file_set_root, GUEST_CONV_CDECL, 1);
    FakeFunction& sets = g.fake(gfn::sound_output_module_init, GUEST_CONV_CDECL, 1, 77);
    const guest_addr config = g.alloc(4);
    g.write32(config, 0x00ABCDEF);
    for (const guest_addr c : {0u, config}) {
        EXPECT_EQ(g.call_cdecl(gfn::media_fs_setup, {c}), 77u);
        EXPECT_EQ(root.calls.back().args[0], c ? 0x00ABCDEFu : 0u);
        EXPECT_EQ(sets.calls.back().args[0], c);
    }
    EXPECT_EQ(guest_ld32(MEDIA_DEVICE_TABLE), (uint32_t)MFS_MEM_INTERFACE);
    EXPECT_EQ(text_at(MEDIA_DEVICE_TABLE + 4), "MEM");
    EXPECT_EQ(guest_ld32(MEDIA_DEVICE_TABLE + MEDIA_DEVICE_BYTES), (uint32_t)MFS_FILE_INTERFACE);
    EXPECT_EQ(text_at(MEDIA_DEFAULT_DEVICE), "CD");
    EXPECT_EQ(guest_ld32(MEDIA_FS_ERROR_ROUTINE), gfn::media_fs_error_sink.addr);
}

TEST(title_media_server, classes_slots_and_reports)
{
    TitleGuest g;
    media_test_clear();
    media_test_text(0x2D7C04, "class full");
    media_test_text(0x2D7C34, "bad class");
    media_test_text(0x2D7C5C, "bad slot");
    std::vector<std::string> messages;
    FakeFunction& relay = g.fake(0x00F00000u, GUEST_CONV_CDECL, 2);
    relay.body = [&] { messages.push_back(text_at(guest_arg32(1))); };
    g.call_cdecl(gfn::media_server_error_callback_set, {relay.addr, 0});
    std::vector<uint32_t> order;
    std::vector<FakeFunction*> routines;
    for (uint32_t i = 0; i < 5; i++) {
        FakeFunction& f = g.fake(0x00F00100u + 16 * i, GUEST_CONV_CDECL, 1);
        f.body = [&order, i] {
            order.push_back(i);
            guest_cpu()->eax = 1u << i;
        };
        routines.push_back(&f);
    }
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(g.call_cdecl(gfn::media_server_add, {3, routines[i]->addr, 10 + i}), i);
    EXPECT_EQ(g.call_cdecl(gfn::media_server_add, {3, routines[4]->addr, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(g.call_cdecl(gfn::media_server_add, {7, routines[4]->addr, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(messages, (std::vector<std::string>{"class full", "bad class"}));

    EXPECT_EQ(g.call_cdecl(gfn::media_server_run, {3}), 0xFu);
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(routines[2]->calls[0].args[0], 12u);
    EXPECT_EQ(g.call_cdecl(gfn::media_server_run, {6}), 0u) << "an empty class answers 0";
    EXPECT_EQ(guest_ld32(MEDIA_SERVER_RUNS + 4 * 6), 1u) << "and still counts its run";

    messages.clear();
    g.call_cdecl(gfn::media_server_set, {2, 3, routines[0]->addr, 1});
    g.call_cdecl(gfn::media_server_set, {2, 3, routines[1]->addr, 2});
    g.call_cdecl(gfn::media_server_set, {2, 4, routines[2]->addr, 0});
    g.call_cdecl(gfn::media_server_set, {9, 0, routines[2]->addr, 0});
    order.clear();
    EXPECT_EQ(g.call_cdecl(gfn::media_server_run_workers), 2u);
    EXPECT_EQ(order, (std::vector<uint32_t>{1}));
    EXPECT_EQ(messages, (std::vector<std::string>{"bad slot", "bad class"}));

    // Hook slots: eleven fit before the server's init count.
    StderrCapture err;
    g.call_cdecl(gfn::media_hook_slot_set, {10, 0xAAAA, 0xBBBB});
    g.call_cdecl(gfn::media_hook_slot_set, {11, 0xCCCC, 0xDDDD});
    EXPECT_EQ(guest_ld32(MEDIA_HOOK_SLOTS + 80), 0xAAAAu);
    EXPECT_EQ(guest_ld32(MEDIA_SERVER_INITS), 0u);
    EXPECT_NE(err.take().find("hook slot out of range"), std::string::npos);
}

TEST(title_media_server, the_file_pass_runs_its_steps_once_and_skips_while_busy)
{
    TitleGuest g;
    media_test_clear();
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(media_request_service, CDECL, 0), TITLE_SERVICE(media_devices_poll, CDECL, 0),
           TITLE_SERVICE(media_load_poll_all, CDECL, 0)});
    // A pass started from inside a pass returns at once.
    f.on_call("media_devices_poll", [&](const FakeCall&) { guest_call_cdecl(gfn::media_file_server_pass, {}); });
    g.call_cdecl(gfn::media_file_server_pass);
    EXPECT_EQ(trace_of(f.order(), {"media_request_service", "media_devices_poll", "media_load_poll_all"}),
              (std::vector<std::string>{"media_request_service", "media_devices_poll", "media_request_service",
                                        "media_load_poll_all"}));
    EXPECT_EQ(guest_ld32(MEDIA_FILE_SERVER_STATE), 0u);
}

TEST(title_media_server, the_background_routine_serves_queues_containers_and_groups)
{
    for (const uint32_t started : {0u, 1u}) {
        TitleGuest g;
        media_test_clear();
        ServiceFakes f(g);
        f.add({TITLE_SERVICE(stream_threads_started, CDECL, 0), TITLE_SERVICE(media_worker_pass, CDECL, 0),
               TITLE_SERVICE(stream_queue_service, CDECL, 1), TITLE_SERVICE(audio_container_service, CDECL, 0),
               TITLE_SERVICE(stream_group_service, CDECL, 1)});
        f.script("stream_threads_started", {started});
        for (const uint32_t i : {0u, 5u, 15u})
            g.write8(STREAM_QUEUE_TABLE + i * STREAM_QUEUE_BYTES, 1);
        g.write8(STREAM_QUEUE_TABLE + 7 * STREAM_QUEUE_BYTES, 2); // not in use
        g.write8(STREAM_GROUP_TABLE + 2 * STREAM_GROUP_BYTES, 1);
        EXPECT_EQ(g.call_cdecl(gfn::media_server_background), 0u);
        EXPECT_EQ(f.count("media_worker_pass"), started ? 0u : 1u);
        ASSERT_EQ(f.count("stream_queue_service"), 3u);
        EXPECT_EQ(f["stream_queue_service"].call(1).args[0], STREAM_QUEUE_TABLE + 5 * STREAM_QUEUE_BYTES);
        EXPECT_EQ(f.count("audio_container_service"), 1u);
        ASSERT_EQ(f.count("stream_group_service"), 1u);
        EXPECT_EQ(f["stream_group_service"].call(0).args[0], STREAM_GROUP_TABLE + 2 * STREAM_GROUP_BYTES);
    }
}
