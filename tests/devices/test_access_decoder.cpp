// The trapped-access decoder against real x86-64 encodings, run on a built
// context whose Rip points at the instruction bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "runtime/devices/access_decoder.h"

namespace {

struct Access {
    bool write;
    uint32_t offset;
    uint64_t value;
    uint32_t size;
};

struct FakeDevice {
    uint64_t answer = 0;
    std::vector<Access> log;
};

uint64_t fake_read(void* d, uint32_t offset, uint32_t size)
{
    auto* dev = static_cast<FakeDevice*>(d);
    dev->log.push_back({false, offset, 0, size});
    return dev->answer;
}

void fake_write(void* d, uint32_t offset, uint64_t value, uint32_t size)
{
    static_cast<FakeDevice*>(d)->log.push_back({true, offset, value, size});
}

constexpr uint32_t CF = 1, ZF = 0x40, SF = 0x80, OF = 0x800, PF = 4, AF = 0x10;

struct DecodeRun {
    CONTEXT ctx;
    uint8_t code[32];
    FakeDevice dev;
    int result;
};

void prepare(DecodeRun& r, std::initializer_list<uint8_t> bytes)
{
    std::memset(&r.ctx, 0, sizeof r.ctx);
    std::memset(r.code, 0x90, sizeof r.code);
    size_t i = 0;
    for (uint8_t b : bytes)
        r.code[i++] = b;
    DWORD64* regs = &r.ctx.Rax;
    for (int k = 0; k < 16; ++k)
        regs[k] = 0x1111111111111111ull * uint64_t(k + 1);
    r.ctx.Rip = reinterpret_cast<DWORD64>(r.code);
}

int decode(DecodeRun& r) { return r.result = mmio_decode_access(&r.ctx, 0x54, &r.dev, fake_read, fake_write); }

uint64_t rip_advance(const DecodeRun& r) { return r.ctx.Rip - reinterpret_cast<DWORD64>(r.code); }

TEST(AccessDecoder, ContextRegistersAreInX86Order)
{
    CONTEXT c;
    EXPECT_EQ(&c.Rcx - &c.Rax, 1);
    EXPECT_EQ(&c.Rdi - &c.Rax, 7);
    EXPECT_EQ(&c.R15 - &c.Rax, 15);
}

// Loads: register result, instruction length, access size.
TEST(AccessDecoder, LoadTable)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t answer;
        int reg;
        uint64_t expect;
        uint32_t size;
        uint64_t len;
    };
    const uint64_t rax0 = 0x1111111111111111ull, rsp0 = 0x5555555555555555ull;
    const Case cases[] = {
        {"mov eax,[rcx]", {0x8B, 0x01}, 0xAABBCCDD, 0, 0xAABBCCDD, 4, 2},
        {"mov ax,[rcx]", {0x66, 0x8B, 0x01}, 0xAABBCCDD, 0, (rax0 & ~0xFFFFull) | 0xCCDD, 2, 3},
        {"mov ah,[rcx]", {0x8A, 0x21}, 0x7E, 0, (rax0 & ~0xFF00ull) | 0x7E00, 1, 2},
        {"mov spl,[rcx]", {0x40, 0x8A, 0x21}, 0x7E, 4, (rsp0 & ~0xFFull) | 0x7E, 1, 3},
        {"mov al,[rcx]", {0x8A, 0x01}, 0x1234, 0, (rax0 & ~0xFFull) | 0x34, 1, 2},
        {"mov rax,[rcx]", {0x48, 0x8B, 0x01}, 0x0123456789ABCDEFull, 0, 0x0123456789ABCDEFull, 8, 3},
        {"mov r9d,[rcx+8]", {0x44, 0x8B, 0x49, 0x08}, 0xCAFE, 9, 0xCAFE, 4, 4},
        {"mov edx,[rcx+0x100]", {0x8B, 0x91, 0x00, 0x01, 0x00, 0x00}, 7, 2, 7, 4, 6},
        {"mov eax,[rsp+rcx*4]", {0x8B, 0x04, 0x8C}, 5, 0, 5, 4, 3},
        {"mov eax,[rcx*4+disp32]", {0x8B, 0x04, 0x8D, 0x10, 0x00, 0xD0, 0xFE}, 5, 0, 5, 4, 7},
        {"mov eax,[rip+disp32]", {0x8B, 0x05, 1, 2, 3, 4}, 9, 0, 9, 4, 6},
        {"movzx eax,byte [rcx]", {0x0F, 0xB6, 0x01}, 0xFFFFFF80, 0, 0x80, 1, 3},
        {"movzx ecx,word [rcx]", {0x0F, 0xB7, 0x09}, 0xFFFF8001, 1, 0x8001, 2, 3},
        {"movzx r10,word [rcx]", {0x4C, 0x0F, 0xB7, 0x11}, 0x8001, 10, 0x8001, 2, 4},
        {"rep-prefixed mov eax,[rcx]", {0xF3, 0x8B, 0x01}, 3, 0, 3, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeRun r;
        prepare(r, {});
        std::memcpy(r.code, c.bytes.data(), c.bytes.size());
        r.dev.answer = c.answer;
        r.ctx.EFlags = 0x202;
        ASSERT_EQ(decode(r), 1);
        EXPECT_EQ((&r.ctx.Rax)[c.reg], c.expect);
        EXPECT_EQ(rip_advance(r), c.len);
        EXPECT_EQ(r.ctx.EFlags, 0x202u);
        ASSERT_EQ(r.dev.log.size(), 1u);
        EXPECT_FALSE(r.dev.log[0].write);
        EXPECT_EQ(r.dev.log[0].offset, 0x54u);
        EXPECT_EQ(r.dev.log[0].size, c.size);
    }
}

// Stores: the one write call with its value and size.
TEST(AccessDecoder, StoreTable)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t value;
        uint32_t size;
        uint64_t len;
    };
    const Case cases[] = {
        {"mov [rcx],eax", {0x89, 0x01}, 0x11111111, 4, 2},
        {"mov [rcx],rax", {0x48, 0x89, 0x01}, 0x1111111111111111ull, 8, 3},
        {"mov [rcx],ax", {0x66, 0x89, 0x01}, 0x1111, 2, 3},
        {"mov [rcx],bh", {0x88, 0x39}, 0x44, 1, 2},
        {"mov [rcx],dil", {0x40, 0x88, 0x39}, 0x88, 1, 3},
        {"mov [rcx],r8d", {0x44, 0x89, 0x01}, 0x99999999, 4, 3},
        {"mov byte [rcx],0x5A", {0xC6, 0x01, 0x5A}, 0x5A, 1, 3},
        {"mov dword [rcx+4],0x80000001", {0xC7, 0x41, 0x04, 0x01, 0x00, 0x00, 0x80}, 0x80000001, 4, 7},
        {"mov word [rcx],0x1234", {0x66, 0xC7, 0x01, 0x34, 0x12}, 0x1234, 2, 5},
        {"mov qword [rcx],-2", {0x48, 0xC7, 0x01, 0xFE, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFFFFFFFFEull, 8, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeRun r;
        prepare(r, {});
        std::memcpy(r.code, c.bytes.data(), c.bytes.size());
        CONTEXT before = r.ctx;
        ASSERT_EQ(decode(r), 1);
        EXPECT_EQ(rip_advance(r), c.len);
        ASSERT_EQ(r.dev.log.size(), 1u);
        EXPECT_TRUE(r.dev.log[0].write);
        EXPECT_EQ(r.dev.log[0].value, c.value);
        EXPECT_EQ(r.dev.log[0].size, c.size);
        EXPECT_EQ(std::memcmp(&before.Rax, &r.ctx.Rax, 16 * sizeof(DWORD64)), 0);
    }
}

TEST(AccessDecoder, OrImmediateIntoDeviceDword)
{
    DecodeRun r;
    prepare(r, {0x83, 0x49, 0x08, 0x10}); // or dword [rcx+8], 0x10
    r.dev.answer = 0x80000001;
    r.ctx.EFlags = CF | OF | ZF | PF | AF;
    ASSERT_EQ(decode(r), 1);
    ASSERT_EQ(r.dev.log.size(), 2u);
    EXPECT_FALSE(r.dev.log[0].write);
    EXPECT_EQ(r.dev.log[0].size, 4u);
    EXPECT_TRUE(r.dev.log[1].write);
    EXPECT_EQ(r.dev.log[1].value, 0x80000011u);
    EXPECT_EQ(r.dev.log[1].size, 4u);
    EXPECT_EQ(r.ctx.EFlags, SF | PF | AF);
    EXPECT_EQ(rip_advance(r), 1u + 2u + 1u);
}

TEST(AccessDecoder, AddByteWrapsWithCarryAndZero)
{
    DecodeRun r;
    prepare(r, {0x80, 0x01, 0xFF}); // add byte [rcx], 0xFF
    r.dev.answer = 0x01;
    ASSERT_EQ(decode(r), 1);
    ASSERT_EQ(r.dev.log.size(), 2u);
    EXPECT_EQ(r.dev.log[1].value, 0u);
    EXPECT_EQ(r.dev.log[1].size, 1u);
    EXPECT_EQ(r.ctx.EFlags & (CF | ZF | OF | SF), CF | ZF);
}

// Arithmetic forms: operand order, flags, whether the device is written.
TEST(AccessDecoder, ArithmeticTable)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t answer;
        uint64_t rax;
        size_t accesses;    // device calls
        uint64_t written;   // value of the write when there is one
        uint64_t rax_after; // expected Rax
        uint32_t flags;     // expected CF|ZF|SF|OF
    };
    const Case cases[] = {
        {"cmp [rcx],eax equal", {0x39, 0x01}, 5, 5, 1, 0, 5, ZF},
        {"cmp [rcx],eax below", {0x39, 0x01}, 4, 5, 1, 0, 5, CF | SF},
        {"sub [rcx],eax", {0x29, 0x01}, 10, 3, 2, 7, 3, 0},
        {"sub eax,[rcx]", {0x2B, 0x01}, 10, 3, 1, 0, 0xFFFFFFF9, CF | SF},
        {"add eax,[rcx] overflow", {0x03, 0x01}, 1, 0x7FFFFFFF, 1, 0, 0x80000000, SF | OF},
        {"and [rcx],al", {0x20, 0x01}, 0xF0, 0x0F, 2, 0, 0x0F, ZF},
        {"xor eax,[rcx]", {0x33, 0x01}, 0xFFFF0000, 0x0000FFFF, 1, 0, 0xFFFFFFFF, SF},
        {"or ax,[rcx]", {0x66, 0x0B, 0x01}, 0x8000, 0x1, 1, 0, 0x8001, SF},
        {"sub qword [rcx],1 to -1", {0x48, 0x83, 0x29, 0x01}, 0, 0, 2, ~0ull, 0, CF | SF},
        {"cmp dword [rcx],imm32", {0x81, 0x39, 0x00, 0x00, 0x00, 0x80}, 0x80000000, 0, 1, 0, 0, ZF},
        {"and word [rcx],imm16", {0x66, 0x81, 0x21, 0xFF, 0x00}, 0x12F0, 0, 2, 0xF0, 0, 0},
        {"test [rcx],eax", {0x85, 0x01}, 0x80000000, 0x80000000, 1, 0, 0x80000000, SF},
        {"test byte [rcx],1", {0xF6, 0x01, 0x01}, 0xFE, 0, 1, 0, 0, ZF},
        {"test dword [rcx],imm32", {0xF7, 0x01, 0x00, 0x01, 0x00, 0x00}, 0x100, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeRun r;
        prepare(r, {});
        std::memcpy(r.code, c.bytes.data(), c.bytes.size());
        r.ctx.Rax = c.rax;
        r.ctx.EFlags = CF | ZF | SF | OF | PF;
        r.dev.answer = c.answer;
        ASSERT_EQ(decode(r), 1);
        EXPECT_EQ(rip_advance(r), c.bytes.size());
        ASSERT_EQ(r.dev.log.size(), c.accesses);
        EXPECT_FALSE(r.dev.log[0].write);
        if (c.accesses == 2) {
            EXPECT_TRUE(r.dev.log[1].write);
            EXPECT_EQ(r.dev.log[1].value, c.written);
        }
        EXPECT_EQ(r.ctx.Rax, c.rax_after);
        EXPECT_EQ(r.ctx.EFlags & (CF | ZF | SF | OF), c.flags);
        EXPECT_TRUE(r.ctx.EFlags & PF);
    }
}

TEST(AccessDecoder, RefusedFormsLeaveContextAndDeviceAlone)
{
    const std::vector<uint8_t> refused[] = {
        {0xF0, 0x83, 0x09, 0x10}, // lock or
        {0x11, 0x01},             // adc [rcx], eax
        {0x83, 0x11, 0x01},       // adc dword [rcx], 1
        {0x1B, 0x01},             // sbb eax, [rcx]
        {0xFF, 0x01},             // inc dword [rcx]
        {0x0F, 0xBE, 0x01},       // movsx
        {0xF7, 0x11},             // not dword [rcx]
        {0x67, 0x8B, 0x01},       // address-size prefix
        {0x2E, 0x8B, 0x01},       // segment override
        {0x87, 0x01},             // xchg
        {0x04, 0x01},             // add al, imm (no memory operand)
    };
    for (const auto& bytes : refused) {
        DecodeRun r;
        prepare(r, {});
        std::memcpy(r.code, bytes.data(), bytes.size());
        const CONTEXT before = r.ctx;
        EXPECT_EQ(decode(r), 0) << "opcode " << int(bytes[0]);
        EXPECT_TRUE(r.dev.log.empty());
        EXPECT_EQ(std::memcmp(&before, &r.ctx, sizeof before), 0);
    }
}

// The processor takes at most 15 bytes per instruction; the decoder reads no
// further, and refuses what would be longer.
TEST(AccessDecoder, InstructionLengthLimit)
{
    const std::vector<uint8_t> store_word = {0xC7, 0x80, 0x10, 0x00, 0x00, 0x00, 0x34, 0x12}; // mov word [rax+16], imm
    struct Case {
        size_t prefixes;
        int decoded;
    } cases[] = {{1, 1}, {7, 1}, {8, 0}, {20, 0}};
    for (const Case& c : cases) {
        DecodeRun r;
        prepare(r, {});
        std::memset(r.code, 0x66, sizeof r.code);
        if (c.prefixes + store_word.size() <= sizeof r.code)
            std::memcpy(r.code + c.prefixes, store_word.data(), store_word.size());
        const CONTEXT before = r.ctx;
        EXPECT_EQ(decode(r), c.decoded) << c.prefixes << " prefixes";
        if (c.decoded) {
            EXPECT_EQ(rip_advance(r), c.prefixes + store_word.size());
            ASSERT_EQ(r.dev.log.size(), 1u);
            EXPECT_EQ(r.dev.log[0].size, 2u);
            EXPECT_EQ(r.dev.log[0].value, 0x1234u);
        } else {
            EXPECT_TRUE(r.dev.log.empty());
            EXPECT_EQ(std::memcmp(&before, &r.ctx, sizeof before), 0);
        }
    }
    // Nothing but prefixes: refused within the limit, not read to the end.
    DecodeRun r;
    prepare(r, {});
    std::memset(r.code, 0x66, sizeof r.code);
    EXPECT_EQ(decode(r), 0);
}

TEST(AccessDecoder, MissingOperationIsRefused)
{
    DecodeRun r;
    prepare(r, {0x8B, 0x01});
    EXPECT_EQ(mmio_decode_access(&r.ctx, 0, &r.dev, nullptr, fake_write), 0);
    EXPECT_EQ(mmio_decode_access(&r.ctx, 0, &r.dev, fake_read, nullptr), 0);
    EXPECT_EQ(rip_advance(r), 0u);
}

} // namespace
