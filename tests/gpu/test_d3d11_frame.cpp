// The back end's frame-end diagnostics: frame hash and draw diff, the
// statistics lines, the texture dump, and stale-texture verification.
#include <cstdio>

#include "runtime/gpu/nv2a_cpu_draw.h"
#include "runtime/gpu/pgraph.h"
#include "tests/gpu/d3d11_test_util.h"

namespace {

using D3d11Frame = D3d11Test;

// Two identical frames: only the [FH] lines, with the same dh. A moved
// vertex: a VERT line naming the draw. An extra draw: the count line and the
// extra draw's index.
TEST_F(D3d11Frame, FrameHashAndDrawDiff)
{
    env("RECOMP_GPU_FRAMEHASH", "1");
    start();
    const GpuTarget t = target();
    const GpuRenderState s = opaque();
    auto frame = [&](float x, int draws) {
        StderrCapture err;
        for (int i = 0; i < draws; ++i)
            draw(t,
                 {{(i == 0 ? x : 0) + i, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                  {16, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                  {0, 16, 0, 1, 0xFFFFFFFF, 0, 0}},
                 s);
        gpu_frame_end(nullptr);
        return err.take();
    };
    frame(0, 2);
    const std::string same1 = frame(0, 2), same2 = frame(0, 2);
    EXPECT_EQ(same1.find("[FD]"), std::string::npos) << same1;
    const size_t dh1 = same1.find("dh="), dh2 = same2.find("dh=");
    ASSERT_NE(dh1, std::string::npos) << same1;
    ASSERT_NE(dh2, std::string::npos) << same2;
    EXPECT_NE(same1.find("nd=2 "), std::string::npos) << same1;
    EXPECT_EQ(same1.substr(dh1, 20), same2.substr(dh2, 20));
    const std::string moved = frame(1, 2);
    EXPECT_NE(moved.find("[FD] f=4 draw#0/2 n=3 VERT  pos=(1.0,0.0)"), std::string::npos) << moved;
    EXPECT_EQ(moved.find("draw#1/2"), std::string::npos) << moved;
    EXPECT_NE(moved.substr(moved.find("dh="), 20), same1.substr(dh1, 20));
    const std::string extra = frame(1, 3);
    EXPECT_NE(extra.find("[FD] f=5 ndraws 2 -> 3"), std::string::npos) << extra;
    EXPECT_NE(extra.find("extra/missing draw at idx 2 of 3: n=3 pos=(2.0,0.0)"), std::string::npos) << extra;
}

// The batch counters of the draw model go into the line as this frame's
// differences: long and short batches, and batches begun.
TEST_F(D3d11Frame, FrameHashCountsTheFramesBatches)
{
    env("RECOMP_GPU_FRAMEHASH", "1");
    start();
    gpu_frame_end(nullptr);
    for (int frame = 0; frame < 2; ++frame) {
        nv2a_cpu_draw_counters()->batches += 5;
        nv2a_cpu_draw_counters()->short_batches += 2;
        nv2a_pgraph()->batches_begun += 7;
        StderrCapture err;
        gpu_frame_end(nullptr);
        const std::string log = err.take();
        EXPECT_NE(log.find(" exb=5 "), std::string::npos) << log;
        EXPECT_NE(log.find(" sh=2 "), std::string::npos) << log;
        EXPECT_NE(log.find(" bg=7 "), std::string::npos) << log;
    }
}

TEST_F(D3d11Frame, StatisticsLines)
{
    env("RECOMP_GPU_STATS", "1");
    start();
    const GpuTarget t = target();
    const GpuRenderState s = opaque();
    gpu_clear(&t, &s, 0xF0, 0, 0);
    draw(t, quad(0xFFFFFFFF), s);
    StderrCapture err;
    gpu_frame_end(nullptr);
    const std::string log = err.take();
    EXPECT_NE(log.find("[GPUBE] frame=1 flips=1 draws=1 tris=2 culled=0 clears=1 "), std::string::npos) << log;
    EXPECT_NE(log.find("[GPUSPLIT] scan_ms="), std::string::npos) << log;
    // Within two seconds no second line; the counters started again.
    gpu_frame_end(nullptr);
    EXPECT_EQ(err.take().find("[GPUBE] frame="), std::string::npos);
    EXPECT_EQ(gpu_d3d.draws, 0u);
}

// The dump runs while the trigger file exists; each content once.
TEST_F(D3d11Frame, TextureDumpFollowsTheTriggerFile)
{
    char dir[MAX_PATH], folder[MAX_PATH], trigger[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, dir);
    std::snprintf(folder, sizeof folder, "%s\\texdump_test", dir);
    std::snprintf(trigger, sizeof trigger, "%s\\texdump_test.go", dir);
    CreateDirectoryA(folder, nullptr);
    DeleteFileA(trigger);
    env("RECOMP_GPU_TEXDUMP", folder);
    env("RECOMP_FB_DUMP_FLIPS", trigger);
    start();
    GpuTextureDesc tex = {D3T_TEXTURE, 4, 4, 16, 0x12, 3, 3, 1, 0, 0, 3};
    guest_fill(D3T_TEXTURE, 0x11, 64);
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%s\\t%08X_%08X_12_4x4_*.bmp", folder, D3T_TEXTURE, 0u);
    auto files = [&] {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(name, &fd);
        int n = 0;
        if (h != INVALID_HANDLE_VALUE) {
            do
                ++n;
            while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        return n;
    };
    auto clean = [&] {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(name, &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((std::string(folder) + "\\" + fd.cFileName).c_str());
            while (FindNextFileA(h, &fd));
            FindClose(h);
        }
    };
    clean();
    gpu_frame_end(nullptr);
    gpu_texture_cache_lookup(&tex);
    EXPECT_EQ(files(), 0) << "no trigger file";
    FILE* f = std::fopen(trigger, "wb");
    std::fclose(f);
    gpu_frame_end(nullptr);
    gpu_texture_cache_lookup(&tex);
    gpu_texture_cache_lookup(&tex);
    EXPECT_EQ(files(), 1);
    guest_fill(D3T_TEXTURE, 0x22, 64);
    gpu_frame_end(nullptr);
    gpu_texture_cache_lookup(&tex);
    EXPECT_EQ(files(), 2) << "new content, new file";
    DeleteFileA(trigger);
    guest_fill(D3T_TEXTURE, 0x33, 64);
    gpu_frame_end(nullptr);
    gpu_texture_cache_lookup(&tex);
    EXPECT_EQ(files(), 2) << "trigger gone";
    clean();
    RemoveDirectoryA(folder);
}

// A change inside a frame where the sampled hash does not look keeps the
// picture until the next frame; the verification switch reports it.
TEST_F(D3d11Frame, StaleTextureWithinAFrame)
{
    for (int verify = 0; verify < 2; ++verify) {
        gpu_d3d11_reset();
        if (verify)
            env("RECOMP_GPU_TEXHASH_VERIFY", "1");
        start();
        GpuTextureDesc tex = {D3T_TEXTURE, 128, 128, 512, 0x12, 3, 3, 1, 0, 0, 3}; // 64 KiB: sampled hash
        guest_fill(D3T_TEXTURE, 0x11, 128 * 512);
        ID3D11ShaderResourceView* v = gpu_texture_cache_lookup(&tex);
        guest_st8(D3T_TEXTURE + 8, 0x99); // word 1: between the samples
        StderrCapture err;
        ID3D11ShaderResourceView* again = gpu_texture_cache_lookup(&tex);
        const std::string log = err.take();
        if (verify) {
            EXPECT_NE(log.find("[TEXV] stale f0 off=80300000 128x128 fmt=12"), std::string::npos) << log;
            EXPECT_EQ(gpu_tex_counters.uploads, 2u);
        } else {
            EXPECT_EQ(again, v);
            EXPECT_EQ(gpu_tex_counters.uploads, 1u);
            gpu_frame_end(nullptr);
            gpu_texture_cache_lookup(&tex);
            EXPECT_EQ(gpu_tex_counters.uploads, 2u) << "the next frame hashes in full";
        }
    }
}

} // namespace
