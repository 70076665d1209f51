#include "runtime/devices/access_decoder.h"

#include <windows.h>

namespace {

// The general registers in x86 order, flags and instruction pointer.
struct MmioRegs {
    uint64_t gpr[16];
    uint32_t eflags;
    uint64_t rip;
};

constexpr long X86_MAX_INSN = 15;
constexpr uint32_t FLAG_CF = 1u << 0;
constexpr uint32_t FLAG_ZF = 1u << 6;
constexpr uint32_t FLAG_SF = 1u << 7;
constexpr uint32_t FLAG_OF = 1u << 11;

enum AluOp {
    ALU_ADD = 0,
    ALU_OR = 1,
    ALU_ADC = 2,
    ALU_SBB = 3,
    ALU_AND = 4,
    ALU_SUB = 5,
    ALU_XOR = 6,
    ALU_CMP = 7
};

enum Form {
    FORM_ALU_MEM_REG, // memory := memory OP register
    FORM_ALU_REG_MEM, // register := register OP memory
    FORM_ALU_MEM_IMM,
    FORM_MOVZX,
    FORM_TEST_REG,
    FORM_TEST_IMM,
    FORM_STORE_REG,
    FORM_LOAD_REG,
    FORM_STORE_IMM,
};

uint64_t size_mask(uint32_t size) { return size >= 8 ? ~0ull : ((1ull << (size * 8)) - 1); }
uint64_t sign_bit(uint32_t size) { return 1ull << (size * 8 - 1); }

uint64_t sign_extend(uint64_t v, uint32_t from_size)
{
    const uint64_t m = size_mask(from_size);
    v &= m;
    if (v & sign_bit(from_size))
        v |= ~m;
    return v;
}

// Without a REX byte, byte registers 4-7 are AH, CH, DH, BH.
uint64_t reg_read(const MmioRegs* r, int num, uint32_t size, bool rex)
{
    if (size == 1 && !rex && num >= 4 && num <= 7)
        return (r->gpr[num - 4] >> 8) & 0xFF;
    return r->gpr[num] & size_mask(size);
}

void reg_write(MmioRegs* r, int num, uint64_t value, uint32_t size, bool rex)
{
    if (size == 1 && !rex && num >= 4 && num <= 7) {
        uint64_t& g = r->gpr[num - 4];
        g = (g & ~0xFF00ull) | ((value & 0xFF) << 8);
        return;
    }
    uint64_t& g = r->gpr[num];
    if (size == 4)
        g = value & 0xFFFFFFFFull;
    else if (size == 8)
        g = value;
    else
        g = (g & ~size_mask(size)) | (value & size_mask(size));
}

// Computes a OP b at the access size and sets CF, ZF, SF, OF; PF and AF keep
// their old values.
uint64_t alu(int op, uint64_t a, uint64_t b, uint32_t size, uint32_t* eflags)
{
    const uint64_t m = size_mask(size);
    const uint64_t sb = sign_bit(size);
    a &= m;
    b &= m;
    uint64_t r = 0;
    uint32_t f = *eflags & ~(FLAG_CF | FLAG_ZF | FLAG_SF | FLAG_OF);
    switch (op) {
    case ALU_ADD:
        r = (a + b) & m;
        if (r < a)
            f |= FLAG_CF;
        if (~(a ^ b) & (r ^ a) & sb)
            f |= FLAG_OF;
        break;
    case ALU_SUB:
    case ALU_CMP:
        r = (a - b) & m;
        if (a < b)
            f |= FLAG_CF;
        if ((a ^ b) & (r ^ a) & sb)
            f |= FLAG_OF;
        break;
    case ALU_OR:
        r = a | b;
        break;
    case ALU_XOR:
        r = a ^ b;
        break;
    default:
        r = a & b;
        break; // AND and TEST
    }
    if (r == 0)
        f |= FLAG_ZF;
    if (r & sb)
        f |= FLAG_SF;
    *eflags = f;
    return r;
}

// Length of the ModRM operand (ModRM byte, SIB, displacement).
uint32_t modrm_length(const uint8_t* p)
{
    const uint8_t modrm = p[0];
    const uint32_t mod = modrm >> 6, rm = modrm & 7;
    if (mod == 3)
        return 1;
    uint32_t len = 1;
    if (rm == 4) {
        ++len;
        if (mod == 0 && (p[1] & 7) == 5)
            len += 4;
    }
    if (mod == 1)
        len += 1;
    else if (mod == 2)
        len += 4;
    else if (mod == 0 && rm == 5)
        len += 4;
    return len;
}

uint64_t read_imm(const uint8_t* p, uint32_t bytes)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

int mmio_decode_regs(MmioRegs* regs, uint32_t offset, void* device, MmioReadFn read, MmioWriteFn write)
{
    if (!regs || !read || !write)
        return 0;
    const uint8_t* const start = reinterpret_cast<const uint8_t*>(regs->rip);
    const uint8_t* p = start;
    bool opsize16 = false, rex_seen = false;
    uint8_t rex = 0;
    for (;;) {
        // The processor refuses an instruction longer than 15 bytes, so one
        // never faults here; neither is one read further.
        if (p - start >= X86_MAX_INSN)
            return 0;
        const uint8_t b = *p;
        if (b == 0x66)
            opsize16 = true;
        else if (b == 0xF2 || b == 0xF3) {
        } else if (b >= 0x40 && b <= 0x4F) {
            rex = b;
            rex_seen = true;
        } else
            break;
        ++p;
    }
    const uint32_t opsize = (rex & 8) ? 8 : (opsize16 ? 2 : 4);
    const uint8_t opcode = *p++;
    Form form;
    int op = 0;
    uint32_t access = opsize;
    uint32_t movzx_from = 0;
    switch (opcode) {
    case 0x0F: {
        const uint8_t second = *p++;
        if (second != 0xB6 && second != 0xB7)
            return 0;
        form = FORM_MOVZX;
        movzx_from = second == 0xB6 ? 1 : 2;
        access = movzx_from;
        break;
    }
    case 0x80:
    case 0x81:
    case 0x83:
        form = FORM_ALU_MEM_IMM;
        op = (p[0] >> 3) & 7;
        if (op == ALU_ADC || op == ALU_SBB)
            return 0;
        access = opcode == 0x80 ? 1 : opsize;
        break;
    case 0x84:
    case 0x85:
        form = FORM_TEST_REG;
        access = opcode == 0x84 ? 1 : opsize;
        break;
    case 0x88:
    case 0x89:
        form = FORM_STORE_REG;
        access = opcode == 0x88 ? 1 : opsize;
        break;
    case 0x8A:
    case 0x8B:
        form = FORM_LOAD_REG;
        access = opcode == 0x8A ? 1 : opsize;
        break;
    case 0xC6:
        form = FORM_STORE_IMM;
        access = 1;
        break;
    case 0xC7:
        form = FORM_STORE_IMM;
        access = opsize;
        break;
    case 0xF6:
    case 0xF7:
        if (((p[0] >> 3) & 7) > 1)
            return 0;
        form = FORM_TEST_IMM;
        access = opcode == 0xF6 ? 1 : opsize;
        break;
    default:
        if (opcode > 0x3B || (opcode & 4))
            return 0;
        op = opcode >> 3;
        if (op == ALU_ADC || op == ALU_SBB)
            return 0;
        form = (opcode & 2) ? FORM_ALU_REG_MEM : FORM_ALU_MEM_REG;
        access = (opcode & 1) ? opsize : 1;
        break;
    }
    const int reg = ((p[0] >> 3) & 7) + ((rex & 4) ? 8 : 0);
    const uint32_t operand_len = modrm_length(p);
    const uint8_t* imm = p + operand_len;
    if (imm - start > X86_MAX_INSN)
        return 0;
    uint32_t imm_len = 0;
    uint64_t imm_value = 0;
    if (form == FORM_ALU_MEM_IMM || form == FORM_STORE_IMM || form == FORM_TEST_IMM) {
        if (access == 1) {
            imm_len = 1;
            imm_value = imm[0];
        } else if (opcode == 0x83) {
            imm_len = 1;
            imm_value = sign_extend(imm[0], 1) & size_mask(access);
        } else if (access == 2) {
            imm_len = 2;
            imm_value = read_imm(imm, 2);
        } else {
            imm_len = 4;
            imm_value = sign_extend(read_imm(imm, 4), 4) & size_mask(access);
        }
    }

    if (imm + imm_len - start > X86_MAX_INSN)
        return 0;

    switch (form) {
    case FORM_ALU_MEM_REG: {
        const uint64_t m = read(device, offset, access);
        const uint64_t r = alu(op, m, reg_read(regs, reg, access, rex_seen), access, &regs->eflags);
        if (op != ALU_CMP)
            write(device, offset, r, access);
        break;
    }
    case FORM_ALU_REG_MEM: {
        const uint64_t m = read(device, offset, access);
        const uint64_t r = alu(op, reg_read(regs, reg, access, rex_seen), m, access, &regs->eflags);
        if (op != ALU_CMP)
            reg_write(regs, reg, r, access, rex_seen);
        break;
    }
    case FORM_ALU_MEM_IMM: {
        const uint64_t m = read(device, offset, access);
        const uint64_t r = alu(op, m, imm_value, access, &regs->eflags);
        if (op != ALU_CMP)
            write(device, offset, r, access);
        break;
    }
    case FORM_MOVZX: {
        const uint64_t m = read(device, offset, movzx_from) & size_mask(movzx_from);
        reg_write(regs, reg, m, opsize, rex_seen);
        break;
    }
    case FORM_TEST_REG: {
        const uint64_t m = read(device, offset, access);
        alu(ALU_AND, m, reg_read(regs, reg, access, rex_seen), access, &regs->eflags);
        break;
    }
    case FORM_TEST_IMM: {
        const uint64_t m = read(device, offset, access);
        alu(ALU_AND, m, imm_value, access, &regs->eflags);
        break;
    }
    case FORM_STORE_REG:
        write(device, offset, reg_read(regs, reg, access, rex_seen), access);
        break;
    case FORM_LOAD_REG:
        reg_write(regs, reg, read(device, offset, access) & size_mask(access), access, rex_seen);
        break;
    case FORM_STORE_IMM:
        write(device, offset, imm_value, access);
        break;
    }
    regs->rip += uint64_t(imm + imm_len - start);
    return 1;
}

} // namespace

int mmio_decode_access(struct _CONTEXT* ctx, uint32_t offset, void* device, MmioReadFn read, MmioWriteFn write)
{
    if (!ctx || !read || !write)
        return 0;
    MmioRegs r;
    r.gpr[0] = ctx->Rax;
    r.gpr[1] = ctx->Rcx;
    r.gpr[2] = ctx->Rdx;
    r.gpr[3] = ctx->Rbx;
    r.gpr[4] = ctx->Rsp;
    r.gpr[5] = ctx->Rbp;
    r.gpr[6] = ctx->Rsi;
    r.gpr[7] = ctx->Rdi;
    r.gpr[8] = ctx->R8;
    r.gpr[9] = ctx->R9;
    r.gpr[10] = ctx->R10;
    r.gpr[11] = ctx->R11;
    r.gpr[12] = ctx->R12;
    r.gpr[13] = ctx->R13;
    r.gpr[14] = ctx->R14;
    r.gpr[15] = ctx->R15;
    r.eflags = ctx->EFlags;
    r.rip = ctx->Rip;
    if (!mmio_decode_regs(&r, offset, device, read, write))
        return 0;
    ctx->Rax = r.gpr[0];
    ctx->Rcx = r.gpr[1];
    ctx->Rdx = r.gpr[2];
    ctx->Rbx = r.gpr[3];
    ctx->Rsp = r.gpr[4];
    ctx->Rbp = r.gpr[5];
    ctx->Rsi = r.gpr[6];
    ctx->Rdi = r.gpr[7];
    ctx->R8 = r.gpr[8];
    ctx->R9 = r.gpr[9];
    ctx->R10 = r.gpr[10];
    ctx->R11 = r.gpr[11];
    ctx->R12 = r.gpr[12];
    ctx->R13 = r.gpr[13];
    ctx->R14 = r.gpr[14];
    ctx->R15 = r.gpr[15];
    ctx->EFlags = r.eflags;
    ctx->Rip = r.rip;
    return 1;
}
