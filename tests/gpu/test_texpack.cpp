// The hi-res texture pack: the file-name rule, the two keys, the folder scan
// (wide paths, depth, one file per key1 with ".dds" first, a complete index
// for concurrent callers), the DDS layout checks, and pack images drawn in
// place of the title's texture.
#include <thread>

#include "runtime/gpu/gpu_texpack.h"
#include "tests/gpu/d3d11_test_util.h"
#include "tests/gpu/test_texpack_folder.h"
#include "tests/gpu/test_texpack_wic.h"

namespace {

TEST(TexturePackName, Rule)
{
    struct Case {
        const wchar_t* name;
        int pack;
        uint64_t key1, key2;
    };
    const Case cases[] = {
        {L"0123456789abcdef_FEDCBA9876543210_x.png", 1, 0x0123456789ABCDEFull, 0xFEDCBA9876543210ull},
        {L"0123456789abcdef_FEDCBA9876543210_x.DDS", 1, 0x0123456789ABCDEFull, 0xFEDCBA9876543210ull},
        {L"0000000000000001_0000000000000002_hero.PnG", 1, 1, 2},
        {L"0123456789abcdef_FEDCBA9876543210.png", 0, 0, 0},   // 37 characters: no rest
        {L"0123456789abcdef_FEDCBA9876543210_.png", 0, 0, 0},  // 38: the rest is one character
        {L"0123456789abcdef_FEDCBA9876543210a_.png", 0, 0, 0}, // a 17th digit after the '_'
        {L"0123456789abcdef0_EDCBA9876543210_x.png", 0, 0, 0}, // 17 digits before the '_'
        {L"0123456789abcdeg_FEDCBA9876543210_x.png", 0, 0, 0}, // not a digit
        {L"0123456789abcdef-FEDCBA9876543210_x.png", 0, 0, 0}, // no '_'
        {L"0123456789abcdef_FEDCBA9876543210_x.bmp", 0, 0, 0}, // another extension
        {L"0123456789abcdef_FEDCBA9876543210_x.png.txt", 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint64_t k1 = 0, k2 = 0;
        EXPECT_EQ(gpu_texture_pack_name(c.name, &k1, &k2), c.pack) << std::wstring(c.name).size() << " characters";
        if (c.pack) {
            EXPECT_EQ(k1, c.key1);
            EXPECT_EQ(k2, c.key2);
        }
    }
}

uint64_t fold(uint64_t x)
{
    const uint64_t y = (x ^ (x >> 29)) * 0x9E3779B97F4A7C15ull;
    return y ^ (y >> 32);
}

// C and A of a 1 x 1 texture: S plus the texel's colour (alpha's top five
// bits) times K.
TEST(TexturePackKeys, OneTexel)
{
    const uint64_t K = 0x9E3779B97F4A7C15ull, S = (1ull << 32) | 1;
    struct Case {
        uint32_t texel;
        uint64_t c, a;
    };
    const Case cases[] = {
        {0xFF000000, S, S + 31 * K},
        {0x00123456, S + 0x123456 * K, S},
        {0x08FFFFFF, S + 0xFFFFFF * K, S + 1 * K},
    };
    for (const Case& c : cases) {
        uint64_t k1, k2;
        gpu_texture_pack_keys(&c.texel, 1, 1, &k1, &k2);
        EXPECT_EQ(k1, fold(c.c)) << std::hex << c.texel;
        EXPECT_EQ(k2, fold(c.a)) << std::hex << c.texel;
    }
    // Texel i weighs K (2i + 1), and the size takes part: a 2 x 1 texture of
    // (0, 1) differs from (1, 0) and from a 1 x 2 one.
    const uint32_t ab[2] = {0, 1}, ba[2] = {1, 0};
    uint64_t k[3][2];
    gpu_texture_pack_keys(ab, 2, 1, &k[0][0], &k[0][1]);
    gpu_texture_pack_keys(ba, 2, 1, &k[1][0], &k[1][1]);
    gpu_texture_pack_keys(ab, 1, 2, &k[2][0], &k[2][1]);
    EXPECT_EQ(k[0][0], fold((2ull << 32 | 1) + 3 * K));
    EXPECT_EQ(k[1][0], fold((2ull << 32 | 1) + K));
    EXPECT_EQ(k[2][0], fold((1ull << 32 | 2) + 3 * K));
}

std::vector<uint8_t> dds(uint32_t format, uint32_t w, uint32_t h, uint32_t levels, uint64_t data_bytes,
                         const char* fourcc = "DX10", uint32_t magic = 0x20534444)
{
    std::vector<uint8_t> f(GPU_DDS_HEADER + data_bytes, 0);
    auto put = [&f](int at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    put(0, magic);
    put(4, 124);
    put(12, h);
    put(16, w);
    put(28, levels);
    std::memcpy(&f[84], fourcc, 4);
    put(128, format);
    return f;
}

TEST(TexturePackDds, AcceptReject)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int ok;
        uint32_t levels;
        uint64_t end;
    };
    const Case cases[] = {
        {"bgra 2x2, one level", dds(87, 2, 2, 1, 16), 1, 1, 148 + 16},
        {"bgra 4x2, levels 0 means 1", dds(87, 4, 2, 0, 32), 1, 1, 148 + 32},
        {"bgra 4x4, three levels", dds(87, 4, 4, 3, 64 + 16 + 4), 1, 3, 148 + 84},
        {"bc7 5x5: whole 4x4 blocks", dds(98, 5, 5, 1, 4 * 16), 1, 1, 148 + 64},
        {"bc7 8x8, four levels", dds(98, 8, 8, 4, 64 + 16 + 16 + 16), 1, 4, 148 + 112},
        {"bytes past the levels are never read", dds(87, 1, 1, 1, 4000), 1, 1, 148 + 4},
        {"a level cut short", dds(87, 4, 4, 3, 83), 0, 0, 0},
        {"no data at all", dds(87, 1, 1, 1, 0), 0, 0, 0},
        {"another DXGI format", dds(28, 2, 2, 1, 16), 0, 0, 0},
        {"no DX10 extension", dds(87, 2, 2, 1, 16, "DXT5"), 0, 0, 0},
        {"not a DDS file", dds(87, 2, 2, 1, 16, "DX10", 0x474E5089), 0, 0, 0},
        {"width 0", dds(87, 0, 2, 1, 16), 0, 0, 0},
        {"width 16385", dds(87, 16385, 1, 1, 16385 * 4), 0, 0, 0},
        {"17 levels", dds(87, 1, 1, 17, 17 * 4), 0, 0, 0},
    };
    for (const Case& c : cases) {
        GpuDdsLayout l;
        EXPECT_EQ(gpu_dds_layout(c.file.data(), c.file.size(), &l), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(l.levels, c.levels) << c.what;
            EXPECT_EQ(l.end, c.end) << c.what;
        }
    }
    // A header that claims a huge texture is refused from the file size
    // alone, before anything beyond the header is read.
    const std::vector<uint8_t> head = dds(87, 16384, 16384, 1, 1);
    GpuDdsLayout l;
    EXPECT_EQ(gpu_dds_layout(head.data(), 1ull << 20, &l), 0);
}

TEST(TexturePackScan, FolderRules)
{
    TestPackFolder pack;
    pack.touch(test_pack_name(5, 50, L".png"));
    pack.touch(test_pack_name(5, 51, L".dds")); // same key1: the ".dds" one stays
    pack.touch(test_pack_name(7, 70, L".png"));
    pack.touch(L"." + test_pack_name(8, 80, L".png"));    // hidden name
    pack.touch(L"0000000000000009_0000000000000090.png"); // 37 characters
    pack.folder(L".hidden");
    pack.touch(L".hidden\\" + test_pack_name(10, 100, L".png"));
    std::wstring deep;
    for (int level = 1; level <= 5; ++level) {
        deep += (level > 1 ? L"\\" : L"") + std::wstring(L"d") + std::to_wstring(level);
        pack.folder(deep);
        pack.touch(deep + L"\\" + test_pack_name(100 + level, level, L".dds"));
    }
    StderrCapture err;
    EXPECT_EQ(gpu_texture_pack_scan(), 6); // 5 (the .dds), 7, and levels 1-4 below the folder
    EXPECT_NE(err.take().find("[GPUBE] hi-res texture pack: 6 files"), std::string::npos);
    EXPECT_EQ(gpu_texture_pack_present(), 1);
    const TexturePackIndex* x = gpu_texture_pack_index_get();
    ASSERT_NE(x, nullptr);
    const uint64_t keys[] = {5, 7, 101, 102, 103, 104};
    for (uint64_t k : keys)
        EXPECT_NE(gpu_texture_pack_index_find(x, k), nullptr) << k;
    EXPECT_EQ(gpu_texture_pack_index_find(x, 105), nullptr) << "five levels down is too deep";
    EXPECT_EQ(gpu_texture_pack_index_find(x, 8), nullptr);
    EXPECT_EQ(gpu_texture_pack_index_find(x, 10), nullptr);
    const TexturePackEntry* five = gpu_texture_pack_index_find(x, 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->key2, 51u);
    EXPECT_TRUE(gpu_texture_pack_is_dds(five->path));
    EXPECT_EQ(std::wstring(five->path).find(pack.pack()), 0u) << "the full wide path";
}

// Two threads asking at once (the overlay's and the push-buffer thread) both
// get the whole index, never a count taken during the scan.
TEST(TexturePackScan, ConcurrentCallersSeeTheWholeIndex)
{
    TestPackFolder pack;
    const int files = 600;
    for (int i = 0; i < files; ++i)
        pack.touch(test_pack_name(1000 + i, i, L".png"));
    StderrCapture quiet;
    int counts[2] = {-1, -1};
    std::thread a([&] { counts[0] = gpu_texture_pack_scan(); });
    std::thread b([&] { counts[1] = gpu_texture_pack_scan(); });
    a.join();
    b.join();
    EXPECT_EQ(counts[0], files);
    EXPECT_EQ(counts[1], files);
}

TEST(TexturePackScan, NoPackInstalled)
{
    TestPackFolder pack;
    StderrCapture err;
    EXPECT_EQ(gpu_texture_pack_scan(), 0);
    EXPECT_EQ(gpu_texture_pack_present(), 0);
    EXPECT_NE(err.take().find("[GPUBE] hi-res texture pack: 0 files"), std::string::npos);
}

// Pack images drawn in place of a 4 x 4 title texture, read back from guest
// memory after two frame ends.
class TexturePackDraw : public D3d11Test {
protected:
    enum : uint32_t {
        TITLE = 0xFF102030,
    };
    void SetUp() override
    {
        D3d11Test::SetUp();
        for (uint32_t i = 0; i < 16; ++i)
            guest_st32(D3T_TEXTURE + 4 * i, TITLE);
        tex_.address = D3T_TEXTURE;
        tex_.width = tex_.height = 4;
        tex_.format = 0x06;
        tex_.address_u = tex_.address_v = 3;
        tex_.mip_levels = 1;
        tex_.use_mask = 3;
        tex_.filter = 0x01010000;
        uint32_t texels[16];
        ASSERT_EQ(nv2a_texture_decode(&tex_, texels), 1);
        gpu_texture_pack_keys(texels, 4, 4, &key1_, &key2_);
    }
    // The colour drawn at the surface's centre with hi-res textures as given.
    uint32_t drawn(int hires)
    {
        gpu_set_video_options(1, hires, 0, 0, 0);
        start();
        gpu_frame_end(nullptr);
        const GpuTarget t = target();
        std::vector<GpuVertex> q = quad(0xFFFFFFFF);
        for (auto& v : q) {
            v.u = v.u * 4.0f / (float)D3T_SIZE;
            v.v = v.v * 4.0f / (float)D3T_SIZE;
        }
        draw(t, q, opaque(), &tex_);
        flip2();
        return px(8, 8);
    }
    void write_dds(const std::wstring& path, uint32_t argb)
    {
        std::vector<uint8_t> f = dds(87, 2, 2, 1, 16);
        for (int i = 0; i < 4; ++i)
            std::memcpy(&f[148 + 4 * i], &argb, 4);
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD put = 0;
        WriteFile(h, f.data(), (DWORD)f.size(), &put, nullptr);
        CloseHandle(h);
    }
    static void write_png(const std::wstring& path, uint32_t argb, uint32_t w, uint32_t h)
    {
        std::vector<uint32_t> img((size_t)w * h, argb);
        ASSERT_TRUE(test_png_write(path.c_str(), img.data(), w, h));
    }

    GpuTextureDesc tex_ = {};
    uint64_t key1_ = 0, key2_ = 0;
};

TEST_F(TexturePackDraw, ReplacesTheTitleTexture)
{
    const uint32_t GREEN = 0xFF00FF00, RED = 0xFFFF0000;
    struct Case {
        const char* what;
        bool png, dds, other_key2;
        uint32_t png_w;
        int hires;
        uint32_t want;
        const char* line;
    };
    const Case cases[] = {
        {"a PNG written through WIC", true, false, false, 8, 1, GREEN, "[GPUBE] pack #1 8x8 "},
        {"hi-res textures off", true, false, false, 8, 0, TITLE, nullptr},
        {"the .dds beside a .png wins", true, true, false, 8, 1, RED, "[GPUBE] pack #1 dds ok=1 "},
        {"a PNG 16385 pixels wide is not used", true, false, false, 16385, 1, TITLE, nullptr},
        {"another key2: the title's alpha differs", true, false, true, 8, 1, TITLE,
         "[GPUBE] pack alpha differs, keeping the original: "},
    };
    for (const Case& c : cases) {
        gpu_d3d11_reset();
        TestPackFolder pack;
        const uint64_t k2 = c.other_key2 ? key2_ ^ 1 : key2_;
        if (c.png)
            write_png(pack.pack() + L"\\" + test_pack_name(key1_, k2, L".png"), GREEN, c.png_w, 8);
        if (c.dds)
            write_dds(pack.pack() + L"\\" + test_pack_name(key1_, k2, L".dds"), RED);
        StderrCapture err;
        EXPECT_EQ(drawn(c.hires), c.want) << c.what;
        const std::string log = err.take();
        if (c.line)
            EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(gpu_texture_view_replaced(gpu_texture_cache_lookup(&tex_)), c.want != TITLE ? 1 : 0) << c.what;
    }
}

} // namespace
