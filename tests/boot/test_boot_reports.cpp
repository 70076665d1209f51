// The reports' sources as start-up wires them: the freeze watchdog counts the
// presenter's flips, the video summary reads the framebuffer window.
#include <gtest/gtest.h>

#include <string>

#include "runtime/boot/boot.h"
#include "runtime/core/core_services.h"
#include "runtime/core/crash.h"
#include "runtime/gpu/present.h"
#include "tests/gpu/test_texpack_folder.h"
#include "tests/kit/test_guest.h"

TEST(boot_reports, freeze_report_from_a_stalled_flip_counter)
{
    boot_services_install();
    present_reset_for_test();
    ASSERT_NE(core_services.frame_count, nullptr);
    for (int i = 0; i < 3; i++)
        present_frame_published(0);
    EXPECT_EQ(core_services.frame_count(), 3u);

    FreezeWatch w;
    freeze_watch_init(&w, 10, 0, core_services.frame_count());
    StderrCapture err;
    present_frame_published(0);
    freeze_watchdog_second(&w); // frames moving: the start line only
    std::string text = err.take();
    EXPECT_NE(text.find("[VIDEO] "), std::string::npos) << text;
    EXPECT_NE(text.find(" start: render scale "), std::string::npos) << text;
    EXPECT_EQ(text.find("[FREEZE]"), std::string::npos) << text;

    for (int s = 1; s < 10; s++)
        freeze_watchdog_second(&w);
    EXPECT_EQ(err.take().find("[FREEZE]"), std::string::npos) << "nine seconds are not yet a freeze";
    freeze_watchdog_second(&w);
    text = err.take();
    EXPECT_EQ(text.rfind("[FREEZE] no new frame for 10 s (frames so far 4, ", 0), 0u) << text;
    EXPECT_NE(text.find("[VIDEO] "), std::string::npos) << text;
    EXPECT_NE(text.find(" at the freeze: "), std::string::npos) << text;
    EXPECT_NE(text.find("[FREEZE] end of report\n"), std::string::npos) << text;

    present_frame_published(0);
    freeze_watchdog_second(&w);
    EXPECT_EQ(err.take(), "[FREEZE] frames are moving again after 10 s\n");
    present_reset_for_test();
    core_services = CoreServices{};
}

TEST(boot_reports, video_summary_without_a_window)
{
    // The pack note follows what the pack folders hold.
    for (const bool installed : {false, true}) {
        TestPackFolder pack;
        if (installed)
            pack.touch(test_pack_name(1, 2, L".png"));
        boot_services_install();
        present_reset_for_test();
        char text[600];
        {
            StderrCapture quiet;
            video_summary(text, sizeof text);
        }
        const std::string s = text;
        EXPECT_NE(s.find("), window 0x0 at 0 Hz (window size setting "), std::string::npos) << s;
        EXPECT_EQ(s.find("hi-res textures On (no pack installed), ") == std::string::npos, installed) << s;
        core_services = CoreServices{};
    }
}
