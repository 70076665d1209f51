// A small guest machine for tests: a guest window with RAM (mirrored into the
// contiguous window at 0x80000000, as on the console), a stack, a scratch
// heap, the title image's area poisoned, helpers to fill guest memory, call
// guest functions and put fakes at guest addresses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/dispatch.h"

enum : guest_addr {
    TEST_GUEST_RAM_SIZE = 64u << 20,
    TEST_GUEST_CONTIGUOUS = 0x80000000,
    TEST_GUEST_IMAGE_LOW = 0x10000, // the title image's area, poisoned
    TEST_GUEST_IMAGE_HIGH = 0x700000,
    TEST_GUEST_STACK_LOW = 0x780000,
    TEST_GUEST_STACK_TOP = 0xF80000,
    TEST_GUEST_HEAP = 0xF80000, // scratch records from alloc()
};

// Every byte of the image area until a test writes it: a forgotten table
// reads as 0xCDCDCDCD, a pointer that faults and a float of -4.3e8.
enum : uint8_t {
    TEST_GUEST_POISON = 0xCD
};

// Callee-saved registers are set to these before a call and checked after.
enum : uint32_t {
    TEST_CANARY_EBX = 0xB0B0B0B0,
    TEST_CANARY_ESI = 0x51515151,
    TEST_CANARY_EDI = 0xD1D1D1D1,
    TEST_CANARY_EBP = 0xEBEBEBEB,
};

struct FakeCall {
    std::vector<uint32_t> args;
    uint32_t ecx, edx; // register arguments, as seen on entry
};

// A host function registered at a guest address for the life of one
// TestGuest, declared with conv and nargs stack arguments (so checked like
// any declared function). It records every call and returns eax (or runs body).
struct FakeFunction {
    guest_addr addr = 0;
    GuestConv conv = GUEST_CONV_CDECL;
    int nargs = 0;
    uint32_t eax = 0;
    std::function<void()> body; // runs instead of setting eax, before the return
    std::vector<FakeCall> calls;
    GuestFunctionRow previous = {}; // the row it replaced, put back at the end
};

class TestGuest {
public:
    TestGuest();
    ~TestGuest();
    TestGuest(const TestGuest&) = delete;
    TestGuest& operator=(const TestGuest&) = delete;

    // ---- memory ----
    void write8(guest_addr a, uint8_t v) { guest_st8(a, v); }
    void write16(guest_addr a, uint16_t v) { guest_st16(a, v); }
    void write32(guest_addr a, uint32_t v) { guest_st32(a, v); }
    void writef32(guest_addr a, float v) { guest_stf32(a, v); }
    void write_bytes(guest_addr a, std::initializer_list<uint8_t> bytes);
    void write_bytes(guest_addr a, const void* data, size_t n) { guest_write(a, data, n); }
    void write_table32(guest_addr a, std::initializer_list<uint32_t> words);
    void write_tablef32(guest_addr a, std::initializer_list<float> values);
    void write_string(guest_addr a, const char* s);
    // Zeroed scratch memory in the heap area, aligned.
    guest_addr alloc(uint32_t size, uint32_t align = 16);

    // ---- calls ----
    // Push the arguments and the return marker, call, check that esp balanced
    // and that ebx, esi, edi and ebp were kept; return eax. A call by
    // GuestEntry goes through the dispatch, where the contract check compares
    // it with the callee's declaration too (a TestGuest turns its reports
    // into test failures).
    uint32_t call(GuestEntry f, GuestConv conv, std::initializer_list<uint32_t> args = {});
    uint32_t call(guest_host_fn f, GuestConv conv, std::initializer_list<uint32_t> args = {});
    uint32_t call_cdecl(GuestEntry f, std::initializer_list<uint32_t> args = {})
    {
        return call(f, GUEST_CONV_CDECL, args);
    }
    uint32_t call_cdecl(guest_host_fn f, std::initializer_list<uint32_t> args = {})
    {
        return call(f, GUEST_CONV_CDECL, args);
    }
    uint32_t call_stdcall(GuestEntry f, std::initializer_list<uint32_t> args = {})
    {
        return call(f, GUEST_CONV_STDCALL, args);
    }
    uint32_t call_stdcall(guest_host_fn f, std::initializer_list<uint32_t> args = {})
    {
        return call(f, GUEST_CONV_STDCALL, args);
    }
    uint32_t call_thiscall(GuestEntry f, uint32_t self, std::initializer_list<uint32_t> args = {});
    uint32_t call_thiscall(guest_host_fn f, uint32_t self, std::initializer_list<uint32_t> args = {});

    // ---- fakes ----
    FakeFunction& fake(GuestEntry at, GuestConv conv = GUEST_CONV_CDECL, int nargs = 0, uint32_t eax = 0);
    FakeFunction& fake(guest_addr at, GuestConv conv = GUEST_CONV_CDECL, int nargs = 0, uint32_t eax = 0)
    {
        return fake(GuestEntry{at}, conv, nargs, eax);
    }

private:
    template <typename F> uint32_t checked_call(F f, GuestConv conv, std::initializer_list<uint32_t> args);
    void* view_ram_ = nullptr;
    void* view_contig_ = nullptr;
    void* mapping_ = nullptr;
    void* gaps_[3] = {};
    uint8_t* saved_base_ = nullptr;
    guest_addr heap_next_ = TEST_GUEST_HEAP;
    std::vector<FakeFunction*> fakes_;
};

// Captures what the code under test writes to standard error.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    // Everything written since the capture began (or since the last take()).
    std::string take();

private:
    int saved_fd_ = -1;
    std::string path_;
    size_t taken_ = 0;
};

// Counts how often needle occurs in text.
int count_occurrences(const std::string& text, const std::string& needle);
