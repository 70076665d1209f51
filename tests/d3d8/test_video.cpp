// Host video player logic: conversions of decoded buffers (padded pitches,
// short buffers), pacing on a fake clock, the quad's geometry and the dump.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/d3d8/d3d8_video_internal.h"

namespace {

constexpr uint32_t grey(uint32_t y) { return 0xFF000000u | y << 16 | y << 8 | y; }
constexpr uint32_t UNTOUCHED = 0x12345678;

// Luma of pixel (x, y) in the synthetic frames: distinct along both axes.
uint8_t luma(uint32_t x, uint32_t y) { return (uint8_t)(16 + x + 3 * y); }

// An NV12 buffer: `pitch`-byte rows, luma plane of `plane_rows` rows, then
// chroma rows of neutral U, V (so pixels are the luma's grey) except the
// pair at chroma (0, 0), which is (U 128, V 200).
std::vector<uint8_t> nv12(uint32_t w, uint32_t h, uint32_t pitch, uint32_t plane_rows)
{
    std::vector<uint8_t> b((size_t)pitch * (plane_rows + (h + 1) / 2), 0xEE);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            b[(size_t)y * pitch + x] = luma(x, y);
    for (uint32_t y = 0; y < (h + 1) / 2; ++y)
        for (uint32_t x = 0; x < ((w + 1) & ~1u); ++x)
            b[(size_t)(plane_rows + y) * pitch + x] = 128;
    b[(size_t)plane_rows * pitch + 1] = 200;
    return b;
}

std::vector<uint8_t> yuy2(uint32_t w, uint32_t h, uint32_t pitch)
{
    std::vector<uint8_t> b((size_t)pitch * h, 0xEE);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < (w + 1) / 2 * 2; ++x) {
            uint8_t* pair = &b[(size_t)y * pitch + (x / 2) * 4];
            pair[(x & 1) ? 2 : 0] = luma(x, y);
            pair[1] = pair[3] = 128;
        }
    return b;
}

std::vector<uint8_t> rgb32(uint32_t w, uint32_t h, uint32_t pitch)
{
    std::vector<uint8_t> b((size_t)pitch * h, 0xEE);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t px = 0x80000000u | (grey(luma(x, y)) & 0xFFFFFF);
            std::memcpy(&b[(size_t)y * pitch + x * 4], &px, 4);
        }
    return b;
}

} // namespace

TEST(video_convert, yuv_pixel)
{
    static const struct {
        int y, u, v;
        uint32_t want;
    } cases[] = {
        {16, 128, 128, grey(16)}, {235, 128, 128, grey(235)},  {100, 128, 200, 0xFFC63264},
        {0, 0, 0, 0xFF008500},    {255, 255, 255, 0xFFFF7CFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmv_yuv_pixel(c.y, c.u, c.v), c.want) << c.y << " " << c.u << " " << c.v;
}

TEST(video_convert, padded_and_short_buffers)
{
    static const struct {
        const char* name;
        int kind;
        uint32_t w, h, pitch, plane_rows;
        int64_t cut;    // bytes removed from the end of the buffer
        bool bottom_up; // RGB32 only
        uint32_t rows;  // rows converted
    } cases[] = {
        {"NV12 packed", FMV_KIND_NV12, 8, 6, 8, 6, 0, false, 6},
        {"NV12 50 wide in 52-byte rows", FMV_KIND_NV12, 50, 6, 52, 6, 0, false, 6},
        {"NV12 luma plane of 8 rows for 6", FMV_KIND_NV12, 8, 6, 16, 8, 0, false, 6},
        {"NV12 odd width", FMV_KIND_NV12, 7, 5, 8, 5, 0, false, 5},
        {"NV12 short: last chroma row missing", FMV_KIND_NV12, 8, 6, 8, 6, 8, false, 4},
        {"NV12 short: only luma", FMV_KIND_NV12, 8, 6, 8, 6, 24, false, 0},
        {"YUY2 packed", FMV_KIND_YUY2, 8, 4, 16, 0, 0, false, 4},
        {"YUY2 padded rows", FMV_KIND_YUY2, 6, 4, 32, 0, 0, false, 4},
        {"YUY2 odd width", FMV_KIND_YUY2, 5, 3, 12, 0, 0, false, 3},
        {"YUY2 short", FMV_KIND_YUY2, 8, 4, 16, 0, 17, false, 2},
        {"RGB32 top-down padded", FMV_KIND_RGB32, 5, 4, 24, 0, 0, false, 4},
        {"RGB32 bottom-up", FMV_KIND_RGB32, 5, 4, 20, 0, 0, true, 4},
        {"RGB32 short keeps whole rows", FMV_KIND_RGB32, 5, 4, 24, 0, 30, false, 2},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> buf = c.kind == FMV_KIND_NV12   ? nv12(c.w, c.h, c.pitch, c.plane_rows)
                                   : c.kind == FMV_KIND_YUY2 ? yuy2(c.w, c.h, c.pitch)
                                                             : rgb32(c.w, c.h, c.pitch);
        if (c.bottom_up) { // store the rows last first
            std::vector<uint8_t> flip(buf.size());
            for (uint32_t y = 0; y < c.h; ++y)
                std::memcpy(&flip[(size_t)y * c.pitch], &buf[(size_t)(c.h - 1 - y) * c.pitch], c.pitch);
            buf = flip;
        }
        // The exact length: an address sanitizer-free way to see over-reads
        // is a buffer that ends where the data does.
        const size_t length = buf.size() - (size_t)c.cut;
        std::vector<uint8_t> exact(buf.begin(), buf.begin() + (ptrdiff_t)length);
        const uint32_t pitch = fmv_pick_pitch(c.kind, c.cut ? buf.size() : length, c.w, c.h, c.plane_rows, 0);
        EXPECT_EQ(pitch, c.pitch) << c.name;
        FmvSource src = {exact.data(), length, c.pitch, c.plane_rows};
        std::vector<uint32_t> out((size_t)c.w * c.h, UNTOUCHED);
        EXPECT_EQ(fmv_convert(c.kind, &src, c.w, c.h, c.bottom_up, out.data()), c.rows) << c.name;
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) {
                uint32_t want = y < c.rows ? grey(luma(x, y)) : UNTOUCHED;
                if (y < c.rows && c.kind == FMV_KIND_RGB32)
                    want = (want & 0xFFFFFF) | 0x80000000u; // the decoder's fourth byte stays
                if (y < c.rows && c.kind == FMV_KIND_NV12 && y < 2 && x < 2)
                    want = fmv_yuv_pixel(luma(x, y), 128, 200); // the one coloured chroma pair
                ASSERT_EQ(out[(size_t)y * c.w + x], want) << c.name << " at " << x << "," << y;
            }
    }
}

TEST(video_convert, pitch_choice_and_refusals)
{
    // The type's stride is used when the length does not tell.
    EXPECT_EQ(fmv_pick_pitch(FMV_KIND_YUY2, 16 * 3 + 16 + 5, 8, 4, 0, 16), 16u);
    // A stride the frame does not fit at gives way to the length.
    EXPECT_EQ(fmv_pick_pitch(FMV_KIND_RGB32, 24 * 4, 5, 4, 0, 64), 24u);
    // Too short for even a row: the packed row (conversion then reads none).
    EXPECT_EQ(fmv_pick_pitch(FMV_KIND_RGB32, 10, 5, 4, 0, 0), 20u);
    uint8_t b[64] = {};
    uint32_t out[16];
    FmvSource narrow = {b, sizeof(b), 3, 0}; // below the row
    EXPECT_EQ(fmv_convert(FMV_KIND_RGB32, &narrow, 2, 2, false, out), 0u);
    EXPECT_EQ(fmv_convert(FMV_KIND_YUY2, &narrow, 2, 2, false, out), 0u);
    EXPECT_EQ(fmv_convert(FMV_KIND_NV12, &narrow, 4, 2, false, out), 0u);
    FmvSource none = {nullptr, 0, 0, 0};
    EXPECT_EQ(fmv_convert(FMV_KIND_NV12, &none, 2, 2, false, out), 0u);
}

TEST(video_geometry, frame_size_texture_and_quad)
{
    static const struct {
        uint32_t w, h;
        uint64_t bytes;
        uint32_t tw, th;
    } cases[] = {
        {640, 480, 640ull * 480 * 4, 1024, 512},
        {50, 36, 50 * 36 * 4, 64, 64},
        {1, 1, 4, 1, 1},
        {8192, 8192, 8192ull * 8192 * 4, 8192, 8192},
        {8193, 16, 0, 0, 0},
        {0, 480, 0, 0, 0},
        {0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmv_frame_bytes(c.w, c.h), c.bytes) << c.w << "x" << c.h;
        if (c.bytes) {
            EXPECT_EQ(fmv_pow2(c.w), c.tw);
            EXPECT_EQ(fmv_pow2(c.h), c.th);
        }
    }
    float q[4][6];
    fmv_quad(640, 480, 640, 480, 1024, 512, q);
    const float want[4][6] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                              {639.5f, -0.5f, 0, 1, 0.625f, 0},
                              {-0.5f, 479.5f, 0, 1, 0, 0.9375f},
                              {639.5f, 479.5f, 0, 1, 0.625f, 0.9375f}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ(q[i][k], want[i][k]) << i << "," << k;
}

namespace {

struct FakeReader {
    std::vector<int> results; // what each read returns; 1 also marks a frame
    size_t next = 0;
    FmvPacer* pacer = nullptr;
    static int read(void* ctx)
    {
        FakeReader* r = (FakeReader*)ctx;
        const int v = r->next < r->results.size() ? r->results[r->next] : -1;
        ++r->next;
        if (v == 1)
            r->pacer->frame_ready = true;
        return v;
    }
};

} // namespace

TEST(video_pacing, fake_clock)
{
    EXPECT_FLOAT_EQ(fmv_frame_duration(0, 1), 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(fmv_frame_duration(30000, 1001), 1001.0f / 30000.0f);
    EXPECT_FLOAT_EQ(fmv_frame_duration(25, 1), 0.04f);
    EXPECT_FLOAT_EQ(fmv_frame_duration(0xFFFFFFFF, 1), 0.001f); // bounded: the catch-up loop stays finite
    EXPECT_FLOAT_EQ(fmv_frame_duration(1, 1000), 10.0f);

    FmvPacer p = {};
    p.frame_duration = 0.1f;
    FakeReader r;
    r.pacer = &p;
    r.results = {0, 1, 1, 1, 1, 1, 1, -1};
    static const struct {
        float dt;
        int result;
        size_t reads; // total reads so far
    } steps[] = {
        {0.0f, 0, 1},  // clock 0 reaches the first frame time: one read, no sample yet
        {0.05f, 0, 1}, // not yet at 0.1
        {0.05f, 1, 2}, // 0.1: a frame
        {0.35f, 1, 5}, // 0.45: frames at 0.2, 0.3, 0.4 are caught up (read and dropped)
        {0.0f, 1, 5},  // no time: the ready frame stays
        {0.3f, -1, 8}, // the reader ends
        {0.1f, -1, 8}, // ended stays ended, nothing is read
    };
    for (const auto& s : steps) {
        EXPECT_EQ(fmv_pace(&p, s.dt, FakeReader::read, &r), s.result) << "clock " << p.clock;
        EXPECT_EQ(r.next, s.reads) << "clock " << p.clock;
    }
    EXPECT_TRUE(p.ended);
}

TEST(video_dump, bmp_layout)
{
    // 3 x 2: rows of 9 bytes padded to 12, stored bottom row first.
    const uint32_t px[6] = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112};
    const char* path = "video_dump_test.bmp";
    ASSERT_EQ(fmv_write_bmp(path, px, 3, 2), 0);
    FILE* f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    uint8_t b[128];
    const size_t n = std::fread(b, 1, sizeof(b), f);
    std::fclose(f);
    std::remove(path);
    ASSERT_EQ(n, 54u + 24u);
    auto le32 = [&](int at) { return (uint32_t)b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24; };
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(2), 78u);
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(18), 3u);
    EXPECT_EQ(le32(22), 2u);
    EXPECT_EQ(b[26] | b[27] << 8, 1);
    EXPECT_EQ(b[28] | b[29] << 8, 24);
    EXPECT_EQ(le32(30), 0u);
    EXPECT_EQ(le32(34), 24u);
    const uint8_t rows[24] = {0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x10, 0, 0, 0,
                              0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b + 54, rows, 24), 0);
    EXPECT_EQ(fmv_write_bmp(path, nullptr, 3, 2), -1);
    EXPECT_EQ(fmv_write_bmp("no_such_folder/x.bmp", px, 3, 2), -1);
}

namespace {

// Whether COM is initialised on the calling thread.
int com_state()
{
    APTTYPE type;
    APTTYPEQUALIFIER q;
    return SUCCEEDED(CoGetApartmentType(&type, &q)) ? 1 : 0;
}

struct ComCase {
    DWORD before; // model the thread was in, or ~0 for none
    int after;    // com_state() after startup + shutdown (-1: startup failed)
};

DWORD WINAPI com_pairs_thread(void* arg)
{
    ComCase* c = (ComCase*)arg;
    if (c->before != ~0u)
        CoInitializeEx(nullptr, c->before);
    c->after = -1;
    if (fmv_media_startup() == 0) {
        fmv_media_shutdown();
        c->after = com_state();
    }
    if (c->before != ~0u)
        CoUninitialize();
    return 0;
}

} // namespace

TEST(video_media, com_is_initialised_and_released_in_pairs)
{
    static const struct {
        const char* name;
        DWORD before;
        int after;
    } cases[] = {
        {"fresh thread: given back", ~0u, 0},
        {"already single-threaded: changed mode, left alone", COINIT_APARTMENTTHREADED, 1},
        {"already multithreaded: its own count stays", COINIT_MULTITHREADED, 1},
    };
    for (const auto& k : cases) {
        ComCase c = {k.before, 0};
        HANDLE t = CreateThread(nullptr, 0, com_pairs_thread, &c, 0, nullptr);
        ASSERT_NE(t, nullptr);
        WaitForSingleObject(t, 30000);
        CloseHandle(t);
        EXPECT_EQ(c.after, k.after) << k.name;
    }
}
