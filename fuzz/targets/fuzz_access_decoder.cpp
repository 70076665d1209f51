// The trapped-access decoder. Input: the device offset (a word), the value a
// device read returns (eight bytes), then the instruction bytes. The bytes
// are followed by fifteen single-byte no-ops in their own heap block, so a
// read past an instruction's longest possible end is caught.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/support/fuzz_expect.h"
#include "runtime/devices/access_decoder.h"

enum : uint32_t {
    FUZZ_X86_MAX_INSN = 15
};

static uint64_t s_read_value;

static void fuzz_check_size(uint32_t size)
{
    fuzz_expect(size == 1 || size == 2 || size == 4 || size == 8, "device access of %u bytes", size);
}

static uint64_t fuzz_read(void*, uint32_t, uint32_t size)
{
    fuzz_check_size(size);
    return s_read_value;
}

static void fuzz_write(void*, uint32_t, uint64_t, uint32_t size) { fuzz_check_size(size); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12)
        return 0;
    uint32_t offset;
    std::memcpy(&offset, data, 4);
    std::memcpy(&s_read_value, data + 4, 8);
    std::vector<uint8_t> code(data + 12, data + size);
    code.insert(code.end(), FUZZ_X86_MAX_INSN, 0x90);

    CONTEXT ctx;
    std::memset(&ctx, 0, sizeof ctx);
    uint64_t* regs = &ctx.Rax;
    for (int i = 0; i < 16; i++)
        regs[i] = 0x0123456789ABCDEFull * (uint64_t)(i + 1);
    ctx.EFlags = 0x202;
    ctx.Rip = (uint64_t)(uintptr_t)code.data();
    CONTEXT before;
    std::memcpy(&before, &ctx, sizeof ctx);
    int dummy;
    if (mmio_decode_access(&ctx, offset, &dummy, fuzz_read, fuzz_write)) {
        const uint64_t length = ctx.Rip - before.Rip;
        fuzz_expect(length >= 2 && length <= FUZZ_X86_MAX_INSN, "decoded length %llu", (unsigned long long)length);
    } else {
        fuzz_expect(std::memcmp(&ctx, &before, sizeof ctx) == 0, "refused access changed the context");
    }
    return 0;
}
