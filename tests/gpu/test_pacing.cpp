// Flip pacing with a fake vertical-blank clock, the hold check's releases,
// and the trigger-file states of the frame trace.
#include <cstdio>

#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/nv2a_pacing.h"
#include "tests/gpu/gpu_test_util.h"

static uint64_t fake_count;
static int64_t fake_ns;
static uint64_t fake_count_fn(void) { return fake_count; }
static int64_t fake_time_fn(void) { return fake_ns; }

class Pacing : public ::testing::Test {
protected:
    void SetUp() override { start("1"); }
    void TearDown() override
    {
        gpu_setenv("RECOMP_FLIP_PACING", nullptr);
        nv2a_pacing_clock_for_test(nullptr, nullptr);
        nv2a_pacing_reset_for_test();
    }
    static void start(const char* mode)
    {
        gpu_setenv("RECOMP_FLIP_PACING", mode);
        nv2a_pacing_reset_for_test();
        nv2a_pacing_clock_for_test(fake_count_fn, fake_time_fn);
        fake_count = 0;
        fake_ns = 1000000000;
        StderrCapture quiet;
        gpu_flip_pacing_mode();
    }
    static uint32_t marker(uint32_t interval, uint32_t immediate) { return 1 | interval << 5 | immediate << 8; }
};

TEST_F(Pacing, mode_switch)
{
    static const struct {
        const char* value;
        int mode;
    } cases[] = {{"", 0}, {"0", 0}, {"edge", 2}, {"1", 1}, {"yes", 1}};
    for (const auto& c : cases) {
        start(c.value);
        EXPECT_EQ(gpu_flip_pacing_mode(), c.mode) << c.value;
        // Method 0x0100 is finished here only with pacing on.
        EXPECT_EQ(nv2a_pacing_nop(0), c.mode ? 1 : 0);
    }
}

TEST_F(Pacing, flip_targets)
{
    static const struct {
        const char* name;
        bool edge;
        int marker_interval; // -1: no marker
        uint32_t immediate;
        uint64_t v;
        int allowed;
        bool hold;
        uint64_t target_or_base;
    } cases[] = {
        {"interval 2 holds until base + 2", false, 2, 0, 100, 1, true, 102},
        {"edge: already past the target", true, -1, 0, 105, 1, true, 106},
        {"no marker, past the target: base moves", false, -1, 0, 105, 1, false, 105},
        {"interval 0 immediate: no hold", false, 0, 1, 100, 1, false, 100},
        {"interval 0 counts as 1", false, 0, 0, 100, 1, true, 101},
        {"inside a push-buffer call: never holds", false, 2, 0, 100, 0, false, 100},
    };
    for (const auto& c : cases) {
        start(c.edge ? "edge" : "1");
        nv2a_flip_pace(100, fake_ns, 1); // primes with base 100
        if (c.marker_interval >= 0)
            nv2a_pacing_nop(marker((uint32_t)c.marker_interval, c.immediate));
        nv2a_flip_pace(c.v, fake_ns, c.allowed);
        const FlipPacing* p = nv2a_flip_pacing();
        EXPECT_EQ(p->hold_active != 0, c.hold) << c.name;
        EXPECT_EQ(c.hold ? p->target : p->base, c.target_or_base) << c.name;
    }
}

TEST_F(Pacing, hold_releases)
{
    // A hold from 100 to 102 at time T.
    auto hold = [] {
        start("1");
        fake_count = 100;
        nv2a_flip_clock_advancing();
        nv2a_flip_pace(100, fake_ns, 1);
        nv2a_pacing_nop(marker(2, 0));
        nv2a_flip_pace(100, fake_ns, 1);
        ASSERT_TRUE(nv2a_flip_pacing()->hold_active);
        EXPECT_EQ(nv2a_flip_hold_active(), 1); // the count changed just now
    };

    hold();
    fake_count = 101;
    fake_ns += 16000000;
    EXPECT_EQ(nv2a_flip_hold_active(), 1);
    fake_count = 102;
    fake_ns += 16000000;
    EXPECT_EQ(nv2a_flip_hold_active(), 0);
    EXPECT_EQ(nv2a_flip_pacing()->base, 102u);
    EXPECT_EQ(nv2a_flip_pacing()->hold_timeouts + nv2a_flip_pacing()->clock_stops, 0u);
    EXPECT_EQ(nv2a_flip_pacing()->held_ns, 32000000);

    // The blank clock stops: released at once as a clock stop.
    hold();
    fake_ns += 150000000;
    EXPECT_EQ(nv2a_flip_hold_active(), 0);
    EXPECT_EQ(nv2a_flip_pacing()->clock_stops, 1u);

    // The clock runs but the hold is older than 100 ms: a time-out.
    hold();
    for (int i = 0; i < 7; ++i) {
        fake_ns += 15000000;
        fake_count = 101; // moved once, never reaches 102
        nv2a_flip_hold_active();
    }
    EXPECT_FALSE(nv2a_flip_pacing()->hold_active);
    EXPECT_EQ(nv2a_flip_pacing()->hold_timeouts, 1u);

    // A hold still active at the next flip is dropped: base = target.
    hold();
    nv2a_flip_pace(100, fake_ns, 0);
    EXPECT_EQ(nv2a_flip_pacing()->base, 100u); // not allowed: base takes the count
    EXPECT_FALSE(nv2a_flip_pacing()->hold_active);
}

TEST_F(Pacing, report_line_zeroes_counters)
{
    nv2a_flip_pace(100, fake_ns, 1);
    nv2a_flip_pace(100, fake_ns, 1);
    StderrCapture err;
    nv2a_flip_hold_report();
    const std::string line = err.take();
    EXPECT_NE(line.find("[GPU] flip hold: holds 1 held_ms 0.0 hold_timeouts 0 clock_stops 0 iv0 0 iv1 2"),
              std::string::npos)
        << line;
    EXPECT_EQ(nv2a_flip_pacing()->holds, 0u);
    EXPECT_EQ(nv2a_flip_pacing()->per_interval[1], 0u);
}

TEST(frame_trace, one_frame_per_trigger_file)
{
    const char* path = "frame_trace_trigger.tmp";
    std::remove(path);
    gpu_setenv("RECOMP_FRAME_TRACE", path);
    nv2a_pacing_reset_for_test();
    StderrCapture err;
    nv2a_frame_trace_step(1);
    EXPECT_FALSE(nv2a_frame_trace_recording());
    std::fclose(std::fopen(path, "wb"));
    nv2a_frame_trace_step(2);
    EXPECT_TRUE(nv2a_frame_trace_recording());
    nv2a_frame_trace_step(3);
    EXPECT_FALSE(nv2a_frame_trace_recording());
    nv2a_frame_trace_step(4); // the file is still there: no second trace
    EXPECT_FALSE(nv2a_frame_trace_recording());
    std::remove(path);
    nv2a_frame_trace_step(5);
    std::fclose(std::fopen(path, "wb"));
    nv2a_frame_trace_step(6);
    EXPECT_TRUE(nv2a_frame_trace_recording());
    const std::string log = err.take();
    EXPECT_NE(log.find("[FTRACE] frame begins (flip 2)"), std::string::npos) << log;
    EXPECT_NE(log.find("[FTRACE] end of frame"), std::string::npos) << log;
    EXPECT_NE(log.find("[FTRACE] frame begins (flip 6)"), std::string::npos) << log;
    std::remove(path);
    gpu_setenv("RECOMP_FRAME_TRACE", nullptr);
    nv2a_pacing_reset_for_test();
}
