// Render-target and depth-buffer records, seeding after a render-scale
// change, the hi-res switch flushing the texture cache, and the shared frame.
#include "runtime/gpu/nv2a_draw.h"
#include "tests/gpu/d3d11_test_util.h"

namespace {

using D3d11Targets = D3d11Test;

// A ninth surface replaces the least recently used record; a fifth zeta
// surface replaces the record chosen by the frame count modulo 4.
TEST_F(D3d11Targets, RecordsAreReplaced)
{
    start();
    const GpuRenderState s = opaque();
    for (uint32_t i = 0; i < 8; ++i) {
        const GpuTarget t = target(D3T_SURFACE + i * 0x1000);
        gpu_clear(&t, &s, 0xF0, 0, 0);
        if (i == 0)
            gpu_frame_end(nullptr); // surface 0 is the oldest
    }
    const GpuTarget t0 = target(D3T_SURFACE);
    const GpuTarget ninth = target(D3T_SURFACE + 8 * 0x1000);
    gpu_clear(&ninth, &s, 0xF0, 0, 0);
    int found0 = 0, found9 = 0;
    for (const auto& r : gpu_d3d.rt) {
        found0 += r.tex && r.offset == t0.address;
        found9 += r.tex && r.offset == ninth.address;
    }
    EXPECT_EQ(found0, 0);
    EXPECT_EQ(found9, 1);

    const GpuTarget t = target();
    for (uint32_t i = 1; i <= 4; ++i)
        ASSERT_NE(gpu_zeta_buffer_get(&t, 0x80280000 + i * 0x1000), nullptr);
    EXPECT_EQ(gpu_zeta_buffer_get(&t, 0), nullptr);
    const uint32_t victim = gpu_d3d.frame % 4;
    const uint32_t victim_offset = gpu_d3d.zeta[victim].offset;
    ASSERT_NE(gpu_zeta_buffer_get(&t, 0x80290000), nullptr);
    EXPECT_EQ(gpu_d3d.zeta[victim].offset, 0x80290000u);
    for (const auto& z : gpu_d3d.zeta)
        EXPECT_NE(z.offset, victim_offset);
}

// After a render-scale change a new target starts from what guest memory
// holds (R5G6B5 widened), so a partial redraw keeps the rest of the picture.
TEST_F(D3d11Targets, NewTargetAfterAScaleChangeIsSeeded)
{
    start();
    gpu_set_video_options(2, 1, 0, 0, 0);
    gpu_frame_end(nullptr);
    for (uint32_t i = 0; i < 16 * 16; ++i)
        guest_st16(D3T_SURFACE + 2 * i, 0xF800); // red
    const GpuTarget t = target(D3T_SURFACE, 16, 2);
    const GpuRenderState s = opaque();
    draw(t, {{0, 0, 0, 1, 0xFF0000FF, 0, 0}, {4, 0, 0, 1, 0xFF0000FF, 0, 0}, {0, 4, 0, 1, 0xFF0000FF, 0, 0}}, s);
    flip2();
    EXPECT_EQ(guest_ld16(D3T_SURFACE + 2 * (15 * 16 + 15)), 0xF800);
    EXPECT_EQ(guest_ld16(D3T_SURFACE + 2 * (1 * 16 + 1)), 0x001F); // inside the blue triangle
}

// Switching hi-res textures off and on re-uploads every texture twice.
TEST_F(D3d11Targets, HiresSwitchEmptiesTheTextureCache)
{
    start();
    const GpuTextureDesc tex = {D3T_TEXTURE, 4, 4, 16, 0x12, 3, 3, 1, 0, 0, 3};
    auto use = [&] {
        gpu_texture_cache_lookup(&tex);
        gpu_frame_end(nullptr);
    };
    use();
    use();
    EXPECT_EQ(gpu_tex_counters.uploads, 1u);
    gpu_set_video_options(1, 0, 0, 0, 0);
    gpu_frame_end(nullptr);
    use();
    gpu_set_video_options(1, 1, 0, 0, 0);
    gpu_frame_end(nullptr);
    use();
    EXPECT_EQ(gpu_tex_counters.uploads, 3u);
}

struct Sink {
    static inline void* handle;
    static inline uint32_t w, h, sets, signals;
    static void set(void* hd, uint32_t width, uint32_t height)
    {
        handle = hd, w = width, h = height;
        ++sets;
    }
    static void signal() { ++signals; }
};

// The displayed surface's frame goes to the presenter's shared texture: it
// is published at the render-scale size, signalled once per new content,
// and withdrawn when no record matches the displayed address.
TEST_F(D3d11Targets, SharedFrame)
{
    Sink::handle = nullptr, Sink::w = Sink::h = Sink::sets = Sink::signals = 0;
    const GpuSharedFrameSink sink = {Sink::set, Sink::signal};
    gpu_shared_frame_sink_install(&sink);
    start();
    nv2a_presented_surface()->offset = D3T_SURFACE;
    const GpuTarget t = target();
    const GpuRenderState s = opaque();
    StderrCapture err;
    gpu_clear(&t, &s, 0xF0, 0xFF00FF00, 0);
    gpu_frame_end(nullptr);
    const std::string log = err.take();
    if (log.find("shared frame texture failed") == std::string::npos) {
        EXPECT_NE(Sink::handle, nullptr);
        EXPECT_EQ(Sink::w, 16u);
        EXPECT_EQ(Sink::signals, 1u);
        gpu_frame_end(nullptr); // no new content
        EXPECT_EQ(Sink::signals, 1u);
        nv2a_presented_surface()->offset = 0x00500000;
        gpu_frame_end(nullptr);
        EXPECT_EQ(Sink::handle, nullptr);
        EXPECT_EQ(Sink::w, 0u);
    } else {
        // Without shared textures the window keeps showing guest memory.
        EXPECT_EQ(Sink::sets, 0u);
        EXPECT_EQ(gpu_d3d.shared_failed, 1);
    }
    nv2a_presented_surface()->offset = 0;
    gpu_shared_frame_sink_install(nullptr);
}

} // namespace
