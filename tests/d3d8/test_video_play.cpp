// The host video player end to end: a short uncompressed AVI written here
// plays through Media Foundation and the Direct3D 8 layer into the video
// window (read back from the screen), frames 60 and 80 are dumped, a second
// start is refused, closing the window ends playback.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/d3d8/d3d8_state.h"
#include "runtime/d3d8/d3d8_video.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/window_capture.h"

namespace {

enum : uint32_t {
    CLIP_W = 50,
    CLIP_H = 36,
    CLIP_FRAMES = 90,
    CLIP_FPS = 30
};

// The clip's picture: top half red on the left and blue on the right,
// bottom half green (0xRRGGBB).
uint32_t clip_pixel(uint32_t x, uint32_t y)
{
    if (y >= CLIP_H / 2)
        return 0x00C000;
    return x < CLIP_W / 2 ? 0xC00000 : 0x0000C0;
}

struct Riff {
    std::vector<uint8_t> b;
    void u32(uint32_t v) { b.insert(b.end(), {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}); }
    void u16(uint32_t v) { b.insert(b.end(), {(uint8_t)v, (uint8_t)(v >> 8)}); }
    void cc(const char* s) { b.insert(b.end(), s, s + 4); }
    size_t open(const char* id, const char* type = nullptr) // a chunk; returns where its size goes
    {
        cc(id);
        const size_t at = b.size();
        u32(0);
        if (type)
            cc(type);
        return at;
    }
    void close(size_t at)
    {
        const uint32_t n = (uint32_t)(b.size() - at - 4);
        std::memcpy(&b[at], &n, 4);
        if (n & 1)
            b.push_back(0);
    }
};

// An uncompressed 24-bit AVI: bottom-up rows padded to 4 bytes.
std::vector<uint8_t> make_avi()
{
    const uint32_t row = (CLIP_W * 3 + 3) & ~3u, frame = row * CLIP_H;
    Riff r;
    const size_t riff = r.open("RIFF", "AVI ");
    const size_t hdrl = r.open("LIST", "hdrl");
    const size_t avih = r.open("avih");
    for (uint32_t v : {1000000u / CLIP_FPS, frame * CLIP_FPS, 0u, 0x10u, (uint32_t)CLIP_FRAMES, 0u, 1u, frame,
                       (uint32_t)CLIP_W, (uint32_t)CLIP_H, 0u, 0u, 0u, 0u})
        r.u32(v);
    r.close(avih);
    const size_t strl = r.open("LIST", "strl");
    const size_t strh = r.open("strh");
    r.cc("vids");
    r.cc("DIB ");
    for (uint32_t v : {0u, 0u, 0u, 1u, (uint32_t)CLIP_FPS, 0u, (uint32_t)CLIP_FRAMES, frame, 0xFFFFFFFFu, 0u})
        r.u32(v);
    r.u16(0), r.u16(0), r.u16(CLIP_W), r.u16(CLIP_H);
    r.close(strh);
    const size_t strf = r.open("strf");
    for (uint32_t v : {40u, (uint32_t)CLIP_W, (uint32_t)CLIP_H})
        r.u32(v);
    r.u16(1), r.u16(24);
    for (uint32_t v : {0u, frame, 0u, 0u, 0u, 0u})
        r.u32(v);
    r.close(strf);
    r.close(strl);
    r.close(hdrl);
    const size_t movi = r.open("LIST", "movi");
    std::vector<uint32_t> offsets;
    for (uint32_t f = 0; f < CLIP_FRAMES; ++f) {
        offsets.push_back((uint32_t)(r.b.size() - (movi + 4)));
        const size_t db = r.open("00db");
        for (uint32_t i = 0; i < CLIP_H; ++i) {
            const uint32_t y = CLIP_H - 1 - i;
            for (uint32_t x = 0; x < CLIP_W; ++x) {
                const uint32_t p = clip_pixel(x, y);
                r.b.insert(r.b.end(), {(uint8_t)p, (uint8_t)(p >> 8), (uint8_t)(p >> 16)});
            }
            r.b.resize(r.b.size() + (row - CLIP_W * 3), 0);
        }
        r.close(db);
    }
    r.close(movi);
    const size_t idx = r.open("idx1");
    for (uint32_t o : offsets) {
        r.cc("00db");
        r.u32(0x10);
        r.u32(o);
        r.u32(frame);
    }
    r.close(idx);
    r.close(riff);
    return r.b;
}

std::string full_path(const char* name)
{
    char buf[MAX_PATH];
    GetFullPathNameA(name, MAX_PATH, buf, nullptr);
    return buf;
}

void write_file(const std::string& path, const std::vector<uint8_t>& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    std::fclose(f);
}

bool wait_for(bool (*done)(void*), void* ctx, int ms)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (done(ctx))
            return true;
        Sleep(20);
    }
    return done(ctx);
}

bool exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Roughly the colour: the decoder's YUV round trip moves channels a little.
bool near_rgb(uint32_t got, uint32_t want)
{
    for (int s = 0; s < 24; s += 8) {
        const int d = (int)((got >> s) & 0xFF) - (int)((want >> s) & 0xFF);
        if (d > 40 || d < -40)
            return false;
    }
    return true;
}

// A 24-bit BMP's pixel (x, y counted from the top) as 0xRRGGBB.
uint32_t bmp_pixel(const std::vector<uint8_t>& f, uint32_t x, uint32_t y)
{
    uint32_t w, h;
    std::memcpy(&w, &f[18], 4);
    std::memcpy(&h, &f[22], 4);
    const uint32_t row = (w * 3 + 3) & ~3u;
    const uint8_t* p = &f[54 + (size_t)(h - 1 - y) * row + x * 3];
    return (uint32_t)p[2] << 16 | p[1] << 8 | p[0];
}

std::vector<uint8_t> read_file(const std::string& path)
{
    std::vector<uint8_t> d;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
            d.insert(d.end(), buf, buf + n);
        std::fclose(f);
    }
    return d;
}

HWND video_window() { return FindWindowA("VuraVovaraVideo", "Vura Vovara - Video"); }

bool inactive(void*) { return fmv_active() == 0; }

} // namespace

TEST(video_play, refused_starts)
{
    EXPECT_EQ(fmv_start(nullptr), -1);
    EXPECT_EQ(fmv_start(""), -1);
    EXPECT_EQ(fmv_active(), 0);
    // A missing file starts the thread, which reports it and ends.
    StderrCapture err;
    ASSERT_EQ(fmv_start(full_path("video_play_missing.wmv").c_str()), 0);
    ASSERT_TRUE(wait_for(inactive, nullptr, 20000));
    const std::string text = err.take();
    EXPECT_NE(text.find("  [VIDEO] File not found: "), std::string::npos) << text;
    EXPECT_NE(text.find("  [VIDEO] could not open "), std::string::npos);
}

TEST(video_play, plays_into_the_window_dumps_and_closes)
{
    const std::string avi = full_path("video_play_clip.avi");
    const std::string prefix = full_path("video_play_dump");
    write_file(avi, make_avi());
    for (int n : {60, 80})
        std::remove((prefix + "." + std::to_string(n) + ".bmp").c_str());
    SetEnvironmentVariableA("RECOMP_FMV_DUMP", prefix.c_str());
    StderrCapture err;
    ASSERT_EQ(fmv_start(avi.c_str()), 0);
    EXPECT_EQ(fmv_active(), 1);
    EXPECT_EQ(fmv_start(avi.c_str()), -1); // one player at a time

    struct Ctx {
        std::string dump80;
    } ctx{prefix + ".80.bmp"};
    ASSERT_TRUE(wait_for([](void* c) { return exists(((Ctx*)c)->dump80) || fmv_active() == 0; }, &ctx, 20000));
    ASSERT_EQ(fmv_active(), 1) << err.take();
    HWND w = video_window();
    ASSERT_NE(w, nullptr);
    // Other tests' windows may share the display: keep ours on top while the
    // screen is read, and give a covered read a few more presents.
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    int cw = 0, ch = 0;
    std::vector<uint32_t> screen;
    for (int tries = 0; tries < 20; ++tries) {
        Sleep(100);
        screen = window_client_pixels(w, &cw, &ch);
        for (uint32_t& px : screen)
            px &= 0xFFFFFF;
        if (cw == 640 && ch == 480 && near_rgb(screen[120 * 640 + 160], 0xC00000))
            break;
    }
    write_bmp32("video_play_screenshot.bmp", screen, cw, ch); // kept beside the test to look at
    ASSERT_EQ(cw, 640);
    ASSERT_EQ(ch, 480);
    static const struct {
        int x, y;
        uint32_t want;
    } spots[] = {{160, 120, 0xC00000}, {480, 120, 0x0000C0}, {160, 360, 0x00C000}, {480, 400, 0x00C000}};
    for (const auto& s : spots)
        EXPECT_PRED2(near_rgb, screen[(size_t)s.y * cw + s.x], s.want)
            << s.x << "," << s.y << " " << std::hex << screen[(size_t)s.y * cw + s.x];

    // Frames 60 and 80 were written at the clip's size.
    for (int n : {60, 80}) {
        const std::vector<uint8_t> f = read_file(prefix + "." + std::to_string(n) + ".bmp");
        ASSERT_EQ(f.size(), 54u + 152u * CLIP_H) << n;
        EXPECT_EQ(f[18], CLIP_W);
        EXPECT_EQ(f[22], CLIP_H);
        EXPECT_PRED2(near_rgb, bmp_pixel(f, 5, 5), 0xC00000u) << std::hex << bmp_pixel(f, 5, 5);
        EXPECT_PRED2(near_rgb, bmp_pixel(f, 44, 5), 0x0000C0u) << std::hex << bmp_pixel(f, 44, 5);
        EXPECT_PRED2(near_rgb, bmp_pixel(f, 25, 30), 0x00C000u) << std::hex << bmp_pixel(f, 25, 30);
    }

    // Closing the window ends playback.
    PostMessageA(w, WM_CLOSE, 0, 0);
    ASSERT_TRUE(wait_for(inactive, nullptr, 10000));
    EXPECT_EQ(video_window(), nullptr);
    SetEnvironmentVariableA("RECOMP_FMV_DUMP", nullptr);
    const std::string text = err.take();
    EXPECT_NE(text.find("  [VIDEO] Opened: " + avi + " (50x36, 3.0s, 30.0 fps)"), std::string::npos) << text;
    EXPECT_NE(text.find("  [VIDEO] Output format: NV12"), std::string::npos) << text;
    EXPECT_NE(text.find("  [VIDEO] wrote " + prefix + ".60.bmp (50x36)"), std::string::npos);
    EXPECT_NE(text.find("  [VIDEO] finished " + avi + " after "), std::string::npos);
}

TEST(video_play, a_wmv_name_plays_to_the_end_twice)
{
    // The same clip under the name the title's files have; two playbacks
    // one after the other, each to its end.
    const std::string wmv = full_path("video_play_clip.wmv");
    write_file(wmv, make_avi());
    for (int round = 0; round < 2; ++round) {
        StderrCapture err;
        ASSERT_EQ(fmv_start(wmv.c_str()), 0);
        ASSERT_TRUE(wait_for(inactive, nullptr, 30000)) << round;
        const std::string text = err.take();
        const std::string finished = "  [VIDEO] finished " + wmv + " after ";
        const size_t at = text.find(finished);
        ASSERT_NE(at, std::string::npos) << text;
        const unsigned frames = (unsigned)std::strtoul(text.c_str() + at + finished.size(), nullptr, 10);
        EXPECT_GE(frames, 80u) << text.substr(at);
        EXPECT_NE(text.find("  [VIDEO] Output format: "), std::string::npos) << text;
        EXPECT_EQ(text.find("could not open"), std::string::npos) << text;
        // Each playback gives its device back (the next one makes its own).
        EXPECT_EQ(d3d8_device11(), nullptr) << round;
    }
}
