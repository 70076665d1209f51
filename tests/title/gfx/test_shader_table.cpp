#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/gfx/shader_table.h"
#include "title/sdk/sdk_plan.h"

namespace {

std::string read_string(guest_addr a)
{
    std::string s;
    for (char c; (c = (char)guest_ld8(a + (uint32_t)s.size())) != 0;)
        s += c;
    return s;
}

// Host files by path, opened through the file stand-ins' fakes; handles are
// 0x100 + the order of opening.
struct FileFixture {
    TitleGuest g;
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> opened;
    std::vector<uint32_t> closed, deleted;
    std::vector<FakeCall> shaders;
    uint32_t next_handle = 0x100, next_shader = 0x5000;
    bool new_fails = false;

    FileFixture()
    {
        g.write_string(RESOURCE_PATH_FORMAT, "%s%s");
        g.write_string(RESOURCE_PATH_PREFIX, "D:\\media\\");
        FakeFunction& open = g.fake(gfn::sdk_xapi_create_file, GUEST_CONV_STDCALL, 7);
        open.body = [this, &open]() {
            const std::string path = read_string(open.calls.back().args[0]);
            opened.push_back(path);
            guest_cpu()->eax = files.count(path) ? next_handle + (uint32_t)opened.size() - 1 : 0xFFFFFFFF;
        };
        FakeFunction& size = g.fake(gfn::sdk_xapi_get_file_size, GUEST_CONV_STDCALL, 2);
        size.body = [this, &size]() {
            guest_cpu()->eax = (uint32_t)files[opened.at(size.calls.back().args[0] - next_handle)].size();
        };
        FakeFunction& read = g.fake(gfn::sdk_xapi_read_file, GUEST_CONV_STDCALL, 5);
        read.body = [this, &read]() {
            const FakeCall& c = read.calls.back();
            const std::vector<uint8_t>& data = files[opened.at(c.args[0] - next_handle)];
            for (uint32_t i = 0; i < c.args[2] && i < data.size(); i++)
                guest_st8(c.args[1] + i, data[i]);
            guest_cpu()->eax = 1;
        };
        FakeFunction& close = g.fake(gfn::sdk_xapi_close_handle, GUEST_CONV_STDCALL, 1);
        close.body = [this, &close]() { closed.push_back(close.calls.back().args[0]); };
        FakeFunction& alloc = g.fake(gfn::guest_crt_new, GUEST_CONV_CDECL, 1);
        alloc.body = [this, &alloc]() {
            const guest_addr b = g.alloc(alloc.calls.back().args[0] + 16);
            for (uint32_t i = 0; i < alloc.calls.back().args[0] + 16; i++)
                guest_st8(b + i, 0xAB); // fresh memory is not zero
            guest_cpu()->eax = new_fails ? 0 : b;
        };
        FakeFunction& del = g.fake(gfn::guest_crt_delete, GUEST_CONV_CDECL, 1);
        del.body = [this, &del]() { deleted.push_back(del.calls.back().args[0]); };
        FakeFunction& shader = g.fake(gfn::sdk_d3d_create_vertex_shader, GUEST_CONV_STDCALL, 4);
        shader.body = [this, &shader]() {
            const FakeCall& c = shader.calls.back();
            shaders.push_back(c);
            guest_st32(c.args[2], next_shader++);
            guest_cpu()->eax = 0;
        };
    }
};

} // namespace

TEST(title_shader_table, path_resolution)
{
    FileFixture f;
    f.files["D:\\media\\font.xpr"] = {1};
    f.files["E:\\x.vsh"] = {1};
    const guest_addr buf = f.g.alloc(RESOURCE_PATH_SIZE + 16);
    const guest_addr name = f.g.alloc(RESOURCE_PATH_SIZE + 16);
    static const struct {
        const char* name;
        uint32_t result;
        const char* path;
    } cases[] = {
        {"font.xpr", RESOURCE_OK, "D:\\media\\font.xpr"},
        {"E:\\x.vsh", RESOURCE_OK, "E:\\x.vsh"}, // a drive letter: used unchanged
        {"missing.vsh", RESOURCE_E_NOT_FOUND, "D:\\media\\missing.vsh"},
    };
    for (const auto& c : cases) {
        f.g.write_string(name, c.name);
        EXPECT_EQ(f.g.call_cdecl(resource_path_resolve, {buf, name}), c.result) << c.name;
        EXPECT_EQ(read_string(buf), c.path);
        EXPECT_EQ(f.opened.back(), c.path);
    }
    EXPECT_EQ(f.closed.size(), 2u); // only the opened files
    EXPECT_EQ(f.g.call_cdecl(resource_path_resolve, {0, name}), (uint32_t)RESOURCE_E_INVALIDARG);
    EXPECT_EQ(f.g.call_cdecl(resource_path_resolve, {buf, 0}), (uint32_t)RESOURCE_E_INVALIDARG);

    // Names that do not fit the 516-byte buffer, alone or with the prefix:
    // refused, and the bytes after the buffer keep their value.
    for (uint32_t len : {RESOURCE_PATH_SIZE - 1u, RESOURCE_PATH_SIZE - 9u, RESOURCE_PATH_SIZE + 8u}) {
        for (uint32_t i = 0; i < 16; i++)
            f.g.write8(buf + RESOURCE_PATH_SIZE + i, 0xEE);
        for (uint32_t i = 0; i < len; i++)
            f.g.write8(name + i, 'a');
        f.g.write8(name + len, 0);
        const size_t opens = f.opened.size();
        EXPECT_EQ(f.g.call_cdecl(resource_path_resolve, {buf, name}), (uint32_t)RESOURCE_E_INVALIDARG) << len;
        EXPECT_EQ(f.opened.size(), opens);
        for (uint32_t i = 0; i < 16; i++)
            ASSERT_EQ(guest_ld8(buf + RESOURCE_PATH_SIZE + i), 0xEEu) << len;
    }
    // The longest name that fits with the prefix.
    const uint32_t longest = RESOURCE_PATH_SIZE - 1 - 9;
    for (uint32_t i = 0; i < longest; i++)
        f.g.write8(name + i, 'b');
    f.g.write8(name + longest, 0);
    EXPECT_EQ(f.g.call_cdecl(resource_path_resolve, {buf, name}), (uint32_t)RESOURCE_E_NOT_FOUND);
    EXPECT_EQ(read_string(buf).size(), RESOURCE_PATH_SIZE - 1u);
}

TEST(title_shader_table, file_load_pads_the_program_with_zero_words)
{
    FileFixture f;
    f.files["D:\\media\\a.vsh"] = {1, 2, 3, 4, 5, 6};
    const guest_addr name = f.g.alloc(32), handle = f.g.alloc(4);
    f.g.write_string(name, "a.vsh");
    EXPECT_EQ(f.g.call_cdecl(shader_file_load, {name, SHADER_DECL_B, handle}), 0u);
    ASSERT_EQ(f.shaders.size(), 1u);
    const FakeCall& c = f.shaders[0];
    EXPECT_EQ(c.args[0], (uint32_t)SHADER_DECL_B);
    EXPECT_EQ(c.args[2], handle);
    EXPECT_EQ(c.args[3], 0u);
    const uint8_t want[10] = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 10; i++)
        EXPECT_EQ(guest_ld8(c.args[1] + i), want[i]) << i;
    EXPECT_EQ(guest_ld8(c.args[1] + 10), 0xABu); // size + 4 bytes, no more
    EXPECT_EQ(guest_ld32(handle), 0x5000u);
    EXPECT_EQ(f.closed, std::vector<uint32_t>({0x100, 0x101})); // the probe and the read
    EXPECT_EQ(f.deleted, std::vector<uint32_t>({c.args[1]}));

    // Failures: a missing file, memory not obtained (the file is closed).
    f.g.write_string(name, "b.vsh");
    EXPECT_EQ(f.g.call_cdecl(shader_file_load, {name, SHADER_DECL_A, handle}), (uint32_t)RESOURCE_E_NOT_FOUND);
    f.g.write_string(name, "a.vsh");
    f.new_fails = true;
    EXPECT_EQ(f.g.call_cdecl(shader_file_load, {name, SHADER_DECL_A, handle}), (uint32_t)RESOURCE_E_FAIL);
    EXPECT_EQ(f.closed.size(), 4u);
    EXPECT_EQ(f.shaders.size(), 1u);
}

TEST(title_shader_table, table_load_uses_each_shaders_declaration)
{
    FileFixture f;
    const guest_addr names = f.g.alloc(SHADER_COUNT * 16);
    for (uint32_t k = 0; k < SHADER_COUNT; k++) {
        const std::string n = "s" + std::to_string(k);
        f.g.write_string(names + 16 * k, n.c_str());
        f.g.write32(SHADER_NAME_TABLE + 4 * k, names + 16 * k);
        if (k != 3) // shader 3's file is missing
            f.files["D:\\media\\" + n] = {0x10, 0x20};
        f.g.write32(MODEL_SHADER_TABLE + 4 * k, 0x77);
    }
    f.g.call_cdecl(resource_table_load);
    EXPECT_EQ(f.shaders.size(), 62u);
    static const struct {
        uint32_t k;
        guest_addr decl;
    } decls[] = {{0, SHADER_DECL_A},  {1, SHADER_DECL_C},  {2, SHADER_DECL_B},  {21, SHADER_DECL_C},
                 {56, SHADER_DECL_C}, {59, SHADER_DECL_B}, {62, SHADER_DECL_A}, {64, SHADER_DECL_B}};
    for (const auto& d : decls)
        EXPECT_EQ(shader_declaration(d.k), d.decl) << d.k;
    // Shaders in file order: 0, 1, 2, 4 (3 failed), ...
    EXPECT_EQ(f.shaders[3].args[0], shader_declaration(4));
    EXPECT_EQ(guest_ld32(MODEL_SHADER_TABLE + 4 * 2), 0x5002u);
    EXPECT_EQ(guest_ld32(MODEL_SHADER_TABLE + 4 * 3), 0u); // not shader 2's handle
    EXPECT_EQ(guest_ld32(MODEL_SHADER_TABLE + 4 * 4), 0x5003u);
    EXPECT_EQ(guest_ld32(MODEL_SHADER_TABLE + 4 * 60), 0x77u);
    EXPECT_EQ(guest_ld32(MODEL_SHADER_TABLE + 4 * 61), 0x77u);
    EXPECT_EQ(guest_ld32(MODEL_SHADER_TABLE + 4 * 64), 0x5000u + 61);
    uint32_t declared = 0;
    for (uint32_t k = 0; k < SHADER_COUNT; k++)
        declared += shader_declaration(k) != 0;
    EXPECT_EQ(declared, 63u);
}
