#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>

#include "tests/kit/test_guest.h"
#include "title/title_addresses.h"

// ---- The window ------------------------------------------------------------

static TestGuest* s_active;
static void fake_slot_release(FakeFunction* f);

// A contract fault of a call through the dispatch fails the running test.
static void contract_failure(const char* message) { ADD_FAILURE() << message; }

static const uint64_t GUEST_SPAN = 1ull << 32;

TestGuest::TestGuest()
{
    if (s_active)
        ADD_FAILURE() << "only one TestGuest may exist at a time";
    s_active = this;
    guest_contract_set_failure_handler(contract_failure);
    title_addresses_install(); // as start-up does
    saved_base_ = guest_base;

    // Find 4 GB of free address space, then map RAM at its start and again at
    // the contiguous window, and keep the gaps reserved so that a wild guest
    // access faults instead of landing in some host allocation.
    uint8_t* base = nullptr;
    for (int attempt = 0; attempt < 8 && !view_contig_; attempt++) {
        base = (uint8_t*)VirtualAlloc(nullptr, GUEST_SPAN, MEM_RESERVE, PAGE_NOACCESS);
        if (!base)
            break;
        VirtualFree(base, 0, MEM_RELEASE);
        if (!mapping_)
            mapping_ =
                CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, TEST_GUEST_RAM_SIZE, nullptr);
        view_ram_ = MapViewOfFileEx(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, TEST_GUEST_RAM_SIZE, base);
        view_contig_ = view_ram_ ? MapViewOfFileEx(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, TEST_GUEST_RAM_SIZE,
                                                   base + TEST_GUEST_CONTIGUOUS)
                                 : nullptr;
        if (!view_contig_ && view_ram_) {
            UnmapViewOfFile(view_ram_);
            view_ram_ = nullptr;
        }
    }
    if (!view_contig_) {
        ADD_FAILURE() << "cannot map the test guest window";
        return;
    }
    gaps_[0] = VirtualAlloc(base + TEST_GUEST_RAM_SIZE, TEST_GUEST_CONTIGUOUS - TEST_GUEST_RAM_SIZE, MEM_RESERVE,
                            PAGE_NOACCESS);
    gaps_[1] = VirtualAlloc(base + TEST_GUEST_CONTIGUOUS + TEST_GUEST_RAM_SIZE,
                            GUEST_SPAN - TEST_GUEST_CONTIGUOUS - TEST_GUEST_RAM_SIZE, MEM_RESERVE, PAGE_NOACCESS);
    guest_base = base;
    guest_fill(TEST_GUEST_IMAGE_LOW, TEST_GUEST_POISON, TEST_GUEST_IMAGE_HIGH - TEST_GUEST_IMAGE_LOW);

    *guest_cpu() = GuestCpuState{};
    guest_cpu()->esp = TEST_GUEST_STACK_TOP - 16;
    dispatch_reset_reports();
}

TestGuest::~TestGuest()
{
    for (auto it = fakes_.rbegin(); it != fakes_.rend(); ++it) {
        dispatch_patch_row((*it)->previous);
        fake_slot_release(*it);
        delete *it;
    }
    for (void* gap : gaps_)
        if (gap)
            VirtualFree(gap, 0, MEM_RELEASE);
    if (view_contig_)
        UnmapViewOfFile(view_contig_);
    if (view_ram_)
        UnmapViewOfFile(view_ram_);
    if (mapping_)
        CloseHandle(mapping_);
    guest_base = saved_base_;
    guest_contract_set_failure_handler(nullptr);
    s_active = nullptr;
}

void TestGuest::write_bytes(guest_addr a, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        guest_st8(a++, b);
}

void TestGuest::write_table32(guest_addr a, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words) {
        guest_st32(a, w);
        a += 4;
    }
}

void TestGuest::write_tablef32(guest_addr a, std::initializer_list<float> values)
{
    for (float v : values) {
        guest_stf32(a, v);
        a += 4;
    }
}

void TestGuest::write_string(guest_addr a, const char* s) { guest_write(a, s, std::strlen(s) + 1); }

guest_addr TestGuest::alloc(uint32_t size, uint32_t align)
{
    const guest_addr a = (heap_next_ + align - 1) & ~(align - 1);
    heap_next_ = a + size;
    EXPECT_LE(heap_next_, TEST_GUEST_RAM_SIZE) << "test guest heap exhausted";
    return a;
}

// ---- Calls -------------------------------------------------------------------

template <typename F> uint32_t TestGuest::checked_call(F f, GuestConv conv, std::initializer_list<uint32_t> args)
{
    GuestCpuState* c = guest_cpu();
    c->ebx = TEST_CANARY_EBX;
    c->esi = TEST_CANARY_ESI;
    c->edi = TEST_CANARY_EDI;
    c->ebp = c->ebp_copy = TEST_CANARY_EBP;
    const uint32_t esp_before = c->esp;
    // Watch the raw stack: the call helpers would silently repair imbalance.
    const uint32_t n =
        conv == GUEST_CONV_FASTCALL ? (args.size() > 2 ? (uint32_t)args.size() - 2 : 0) : (uint32_t)args.size();
    const bool callee_pops = guest_conv_callee_pops(conv);
    uint32_t eax;
    std::string err;
    {
        StderrCapture capture;
        eax = guest_call(f, conv, args);
        err = capture.take();
    }
    std::fputs(err.c_str(), stderr); // pass on what the call printed
    EXPECT_EQ(err.find("stack not balanced"), std::string::npos)
        << "callee left esp unbalanced (" << n << " argument words, " << (callee_pops ? "callee pops" : "caller pops")
        << ")";
    EXPECT_EQ(c->esp, esp_before);
    EXPECT_EQ(c->ebx, (uint32_t)TEST_CANARY_EBX) << "ebx not kept";
    EXPECT_EQ(c->esi, (uint32_t)TEST_CANARY_ESI) << "esi not kept";
    EXPECT_EQ(c->edi, (uint32_t)TEST_CANARY_EDI) << "edi not kept";
    EXPECT_EQ(c->ebp, (uint32_t)TEST_CANARY_EBP) << "ebp not kept";
    return eax;
}

uint32_t TestGuest::call(GuestEntry f, GuestConv conv, std::initializer_list<uint32_t> args)
{
    return checked_call(f, conv, args);
}

uint32_t TestGuest::call(guest_host_fn f, GuestConv conv, std::initializer_list<uint32_t> args)
{
    return checked_call(f, conv, args);
}

uint32_t TestGuest::call_thiscall(GuestEntry f, uint32_t self, std::initializer_list<uint32_t> args)
{
    guest_cpu()->ecx = self;
    return checked_call(f, GUEST_CONV_THISCALL, args);
}

uint32_t TestGuest::call_thiscall(guest_host_fn f, uint32_t self, std::initializer_list<uint32_t> args)
{
    guest_cpu()->ecx = self;
    return checked_call(f, GUEST_CONV_THISCALL, args);
}

// ---- Fakes -------------------------------------------------------------------
// A fixed pool of host trampolines, one per live fake: a registered guest
// function is a plain void(void), so each needs its own address.

enum {
    FAKE_SLOTS = 128
};
static FakeFunction* s_fake_slot[FAKE_SLOTS];

// A slot is free again once its guest is gone.
static void fake_slot_release(FakeFunction* f)
{
    for (FakeFunction*& slot : s_fake_slot)
        if (slot == f)
            slot = nullptr;
}

static void fake_run(int slot)
{
    FakeFunction* f = s_fake_slot[slot];
    GuestCpuState* c = guest_cpu();
    FakeCall call;
    call.ecx = c->ecx;
    call.edx = c->edx;
    for (int i = 0; i < f->nargs; i++)
        call.args.push_back(guest_arg32(i));
    f->calls.push_back(std::move(call));
    if (f->body)
        f->body();
    else
        c->eax = f->eax;
    guest_cpu()->esp += guest_return_bytes(f->conv, (uint32_t)f->nargs);
}

template <int I> static void fake_trampoline() { fake_run(I); }

template <int... I> static constexpr auto make_trampolines(std::integer_sequence<int, I...>)
{
    return std::array<guest_host_fn, sizeof...(I)>{fake_trampoline<I>...};
}

static const auto FAKE_TRAMPOLINES = make_trampolines(std::make_integer_sequence<int, FAKE_SLOTS>{});

FakeFunction& TestGuest::fake(GuestEntry at, GuestConv conv, int nargs, uint32_t eax)
{
    int slot = 0;
    while (slot < FAKE_SLOTS && s_fake_slot[slot])
        slot++;
    if (slot == FAKE_SLOTS) {
        ADD_FAILURE() << "too many fakes";
        slot = FAKE_SLOTS - 1;
    }
    FakeFunction* f = new FakeFunction;
    f->addr = at.addr;
    f->conv = conv;
    f->nargs = nargs;
    f->eax = eax;
    s_fake_slot[slot] = f;
    f->previous = dispatch_patch_row(GuestFunctionRow{at.addr, FAKE_TRAMPOLINES[slot], conv, (uint16_t)nargs, "fake"});
    fakes_.push_back(f);
    return *f;
}

// ---- Standard error capture ----------------------------------------------------

StderrCapture::StderrCapture()
{
    char dir[MAX_PATH], file[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    GetTempFileNameA(dir, "err", 0, file);
    path_ = file;
    std::fflush(stderr);
    saved_fd_ = _dup(2);
    const int fd = _open(file, _O_WRONLY | _O_TRUNC | _O_BINARY);
    _dup2(fd, 2);
    _close(fd);
}

StderrCapture::~StderrCapture()
{
    std::fflush(stderr);
    _dup2(saved_fd_, 2);
    _close(saved_fd_);
    DeleteFileA(path_.c_str());
}

std::string StderrCapture::take()
{
    std::fflush(stderr);
    std::string all;
    if (FILE* f = std::fopen(path_.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            all.append(buf, n);
        std::fclose(f);
    }
    std::string fresh = taken_ < all.size() ? all.substr(taken_) : std::string();
    taken_ = all.size();
    return fresh;
}

int count_occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        n++;
    return n;
}
