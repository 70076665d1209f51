// The file device layer over two fake devices: path prefixes, the default
// device, the open-file records and the reports of misuse.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/title/title_kit.h"
#include "tests/title/media/media_test_kit.h"
#include "title/media/media_devices.h"

namespace {

std::string text_at(guest_addr a)
{
    std::string s;
    for (char ch; s.size() < 1024 && (ch = (char)guest_ld8(a + (uint32_t)s.size())) != 0;)
        s += ch;
    return s;
}

// A fake device: its interface table, init routine and recorded opens.
struct FakeDevice {
    guest_addr table = 0;
    FakeFunction* init = nullptr;
    FakeFunction* open = nullptr;
    FakeFunction* status = nullptr;
    FakeFunction* control = nullptr;
    std::vector<std::string> opened;
};

void make_device(TitleGuest& g, FakeDevice& d, guest_addr code, uint32_t handle_base)
{
    d.table = g.alloc(0x64);
    d.init = &g.fake(code, GUEST_CONV_CDECL, 0, d.table);
    d.open = &g.fake(code + 0x10, GUEST_CONV_CDECL, 3);
    d.open->body = [&d, handle_base] {
        d.opened.push_back(text_at(guest_arg32(0)));
        guest_cpu()->eax = handle_base + (uint32_t)d.opened.size();
    };
    d.status = &g.fake(code + 0x20, GUEST_CONV_CDECL, 1, 1);
    g.write32(d.table + DEV_OPEN, d.open->addr);
    g.write32(d.table + DEV_STATUS, d.status->addr);
}

struct LayerFixture {
    TitleGuest g;
    FakeDevice cd, mem;
    FakeFunction* errors = nullptr;
    std::vector<guest_addr> messages;
    LayerFixture()
    {
        media_test_clear();
        make_device(g, cd, 0x00F00000, 0x1000);
        make_device(g, mem, 0x00F00100, 0x2000);
        errors = &g.fake(0x00F00200u, GUEST_CONV_CDECL, 3);
        errors->body = [this] { messages.push_back(guest_arg32(1)); };
        g.call_cdecl(gfn::media_fs_error_callback_set, {errors->addr, 0});
    }
    guest_addr text(const std::string& s)
    {
        const guest_addr a = g.alloc((uint32_t)s.size() + 1);
        g.write_string(a, s.c_str());
        return a;
    }
    void register_device(const char* name, FakeDevice& d)
    {
        g.call_cdecl(gfn::media_device_register, {text(name), d.init->addr, 0});
    }
    uint32_t open(const std::string& path) { return g.call_cdecl(gfn::media_file_open, {text(path), 0, 0}); }
};

} // namespace

TEST(title_media_devices, paths_reach_their_device)
{
    LayerFixture f;
    f.register_device("cd", f.cd);
    f.register_device("MEM", f.mem);
    f.g.call_cdecl(gfn::media_default_device_set, {f.text("cd")});
    EXPECT_EQ(text_at(MEDIA_DEFAULT_DEVICE), "CD");
    static const struct {
        const char* path;
        bool mem;
        const char* part;
    } cases[] = {
        {"cd:dir/file", false, "dir/file"}, {"D:\\file", false, "D:\\file"},
        {"XYZ:file", false, "XYZ:file"},    {"file", false, "file"},
        {"mem:abc", true, "abc"},           {"ME:abc", true, "abc"},
    };
    for (const auto& c : cases) {
        const size_t cd_before = f.cd.opened.size(), mem_before = f.mem.opened.size();
        const guest_addr file = f.open(c.path);
        ASSERT_NE(file, 0u) << c.path;
        FakeDevice& d = c.mem ? f.mem : f.cd;
        ASSERT_EQ(d.opened.size(), (c.mem ? mem_before : cd_before) + 1) << c.path;
        EXPECT_EQ(d.opened.back(), c.part) << c.path;
        EXPECT_EQ(guest_ld32(file), d.table) << c.path;
        EXPECT_EQ(f.g.call_cdecl(gfn::media_file_status, {file}), 1u);
    }
    EXPECT_TRUE(f.messages.empty());
}

TEST(title_media_devices, long_paths_are_cut_or_refused)
{
    LayerFixture f;
    f.register_device("CD", f.cd);
    f.g.call_cdecl(gfn::media_default_device_set, {f.text("CD")});
    // After "CD:" the copy stops at source position 297.
    ASSERT_NE(f.open("CD:" + std::string(400, 'a')), 0u);
    EXPECT_EQ(f.cd.opened.back(), std::string(294, 'a'));
    // 300 characters without a colon: all device name, no path part.
    EXPECT_EQ(f.open(std::string(300, 'b')), 0u);
    EXPECT_EQ(f.messages, (std::vector<guest_addr>{0x2D7780}));
}

TEST(title_media_devices, refusals_are_reported)
{
    LayerFixture f;
    // No default device yet.
    EXPECT_EQ(f.open("file"), 0u);
    f.register_device("CD", f.cd);
    f.register_device("CD", f.mem); // the first entry stays
    EXPECT_EQ(guest_ld32(MEDIA_DEVICE_TABLE + MEDIA_DEVICE_BYTES), 0u);
    f.g.call_cdecl(gfn::media_default_device_set, {f.text("NONE")});
    f.g.call_cdecl(gfn::media_default_device_set, {f.text("CD")});
    for (uint32_t i = 0; i < MEDIA_FILES; i++)
        ASSERT_NE(f.open("f"), 0u) << i;
    EXPECT_EQ(f.open("f"), 0u);
    EXPECT_EQ(f.g.call_cdecl(gfn::media_file_status, {0}), 3u);
    EXPECT_EQ(f.g.call_cdecl(gfn::media_file_tell, {MEDIA_FILE_TABLE}), 0u) << "no tell routine";
    f.g.call_cdecl(gfn::media_file_close, {MEDIA_FILE_TABLE});
    EXPECT_EQ(guest_ld32(MEDIA_FILE_TABLE + 4), 0x1001u) << "a device without close keeps the record";
    EXPECT_EQ(f.messages, (std::vector<guest_addr>{0x2D773C, 0x2D76BC, 0x2D775C, 0x2D7698, 0x2D75A8, 0x2D7574}));
    // With a close routine the record is freed; a failed device open gives
    // back the record it took.
    FakeFunction& close = f.g.fake(0x00F00400u, GUEST_CONV_CDECL, 1);
    f.g.write32(f.cd.table + DEV_CLOSE, close.addr);
    f.g.call_cdecl(gfn::media_file_close, {MEDIA_FILE_TABLE});
    EXPECT_EQ(close.calls[0].args[0], 0x1001u);
    EXPECT_EQ(guest_ld32(MEDIA_FILE_TABLE + 4), 0u);
    f.cd.open->body = [] { guest_cpu()->eax = 0; };
    f.messages.clear();
    EXPECT_EQ(f.open("f"), 0u);
    EXPECT_EQ(guest_ld32(MEDIA_FILE_TABLE), 0u);
    EXPECT_EQ(guest_ld32(MEDIA_FILE_TABLE + 4), 0u);
    f.g.call_cdecl(gfn::media_file_close, {0});
    EXPECT_EQ(f.messages, (std::vector<guest_addr>{0x2D7724, 0x2D758C}));
}

TEST(title_media_devices, a_device_asking_for_prefixed_paths_gets_them)
{
    LayerFixture f;
    media_test_text(MEDIA_PREFIX_FORMAT, "%s:%s");
    f.register_device("CD", f.cd);
    f.g.call_cdecl(gfn::media_default_device_set, {f.text("CD")});
    FakeFunction& control = f.g.fake(0x00F00300u, GUEST_CONV_CDECL, 4, 1);
    f.g.write32(f.cd.table + DEV_CONTROL, control.addr);
    ASSERT_NE(f.open("dir\\a.bin"), 0u);
    EXPECT_EQ(f.cd.opened.back(), "CD:dir\\a.bin");
    EXPECT_EQ(control.calls[0].args, (std::vector<uint32_t>{0, 100, 0, 0}));
}
