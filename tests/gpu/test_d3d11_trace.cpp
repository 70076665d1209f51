// Traces of the back end's draw path: the frame range, distinct-line mode
// and line limit of [GPUTA], the frames of [GPUTR] and [GRAD], and the
// [TEXTDRAW] trace with its probe.
#include "tests/gpu/d3d11_test_util.h"

namespace {

using D3d11Trace = D3d11Test;

static int lines(const std::string& log, const char* tag) { return count_occurrences(log, tag); }

TEST_F(D3d11Trace, TraceAllRangeAndDistinctLines)
{
    struct Case {
        const char* value;
        int clears; // CLEAR lines over frames 0-4, two identical clears a frame
    };
    const Case cases[] = {{"1-2", 4}, {"all", 10}, {"s", 1}};
    for (const Case& c : cases) {
        gpu_d3d11_reset();
        env("RECOMP_GPU_TRACEALL", c.value);
        start();
        const GpuTarget t = target();
        const GpuRenderState s = opaque();
        StderrCapture err;
        for (int f = 0; f < 5; ++f) {
            gpu_clear(&t, &s, 0xF0, 0xFF000000, 0);
            gpu_clear(&t, &s, 0xF0, 0xFF000000, 0);
            gpu_frame_end(nullptr);
        }
        const std::string log = err.take();
        EXPECT_EQ(lines(log, "[GPUTA] f"), c.clears) << c.value << "\n" << log;
        if (c.clears == 4)
            EXPECT_NE(log.find("[GPUTA] f1 CLEAR va=80200000 16x16 flags=F0 argb=FF000000 zst=00000000"),
                      std::string::npos)
                << log;
    }
}

TEST_F(D3d11Trace, TraceAllStopsAt3000Lines)
{
    env("RECOMP_GPU_TRACEALL", "1");
    start();
    const GpuTarget t = target();
    const GpuRenderState s = opaque();
    StderrCapture err;
    for (int i = 0; i < 3100; ++i)
        gpu_clear(&t, &s, 0x01, 0, 0);
    EXPECT_EQ(lines(err.take(), "[GPUTA] f0 CLEAR"), 3000);
}

TEST_F(D3d11Trace, DrawTracesByFrame)
{
    env("RECOMP_GPU_TRACE", "1");
    env("RECOMP_GPU_TRACEALL", "0-0");
    env("RECOMP_GPU_GRAD", "1");
    start();
    const GpuTarget t = target();
    const GpuRenderState s = opaque();
    std::vector<GpuVertex> twelve = quad(0xFF112233);
    const std::vector<GpuVertex> more = quad(0xFF112233);
    twelve.insert(twelve.end(), more.begin(), more.end());
    StderrCapture err;
    for (int f = 0; f <= 60; ++f) {
        draw(t, twelve, s);
        gpu_frame_end(nullptr);
    }
    const std::string log = err.take();
    EXPECT_EQ(lines(log, "[GPUTR] "), 1) << log; // frame 60
    EXPECT_NE(log.find("[GPUTR] f60 va=80200000 n=12 tex=n 0x0 fmt=00"), std::string::npos) << log;
    EXPECT_EQ(lines(log, "[GRAD] "), 7) << log; // frames 0, 10, ..., 60
    EXPECT_NE(log.find("[GRAD] f0 y0=0.0 c0=FF112233"), std::string::npos) << log;
    EXPECT_EQ(lines(log, "[GPUTA] f0 DRAW va=80200000 16x16 n=12 tex=n"), 1) << log;
    EXPECT_EQ(lines(log, "[GPUTA]    v"), 12) << log; // 12 vertex lines for a batch of 12
}

TEST_F(D3d11Trace, TextDrawAndProbe)
{
    env("RECOMP_GPU_TEXTDRAW", "1");
    start();
    const GpuTarget t = target();
    const GpuRenderState s = opaque();
    GpuTextureDesc tex = {D3T_TEXTURE, 512, 2, 0, 0x0B, 3, 3, 1, 0x01010000, D3T_TEXTURE + 0x1000, 3};
    guest_fill(D3T_TEXTURE, 0, 1024);
    for (int i = 0; i < 256; ++i)
        guest_st32(D3T_TEXTURE + 0x1000 + 4 * i, 0xFFFFFFFF); // all white
    gpu_clear(&t, &s, 0xF0, 0, 0);
    StderrCapture err;
    draw(t, quad(0xFFFFFFFF), s, &tex);
    draw(t, quad(0xFFFFFFFF), s, &tex);
    const std::string log = err.take();
    EXPECT_EQ(lines(log, "[TEXTDRAW] #"), 1) << log;
    EXPECT_EQ(lines(log, "[TEXTDRAW]    v"), 6) << log;
    EXPECT_NE(log.find("[TEXPROBE] gpu texture copy 512x2 fmt=87: alpha0=0% white=100% shaded=0%"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[TEXPROBE] rendered rect (0,0)-(16,16): 256 px, white=256 (100%) zero=0 first=FFFFFFFF"),
              std::string::npos)
        << log;
}

} // namespace
