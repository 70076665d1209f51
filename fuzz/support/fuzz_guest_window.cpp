#include "fuzz/support/fuzz_expect.h"
#include "fuzz/support/fuzz_guest_window.h"

#include "runtime/kernel/memory/memory_window.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

static int s_ram_fd = -1;

static void fuzz_map_view(uint64_t guest, uint32_t size)
{
    void* want = guest_base + guest;
    void* got = mmap(want, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, s_ram_fd, 0);
    if (got != want) {
        std::perror("fuzz guest window: view");
        std::abort();
    }
}

void fuzz_guest_window_init(void)
{
    if (guest_base)
        return;
    void* base = mmap(nullptr, 1ull << 32, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    s_ram_fd = memfd_create("fuzz-guest-ram", 0);
    if (base == MAP_FAILED || s_ram_fd < 0 || ftruncate(s_ram_fd, FUZZ_RAM_SIZE) != 0) {
        std::perror("fuzz guest window: reserve");
        std::abort();
    }
    guest_base = (uint8_t*)base;
    for (uint32_t n = 0; n <= FUZZ_MIRROR_COUNT; n++)
        fuzz_map_view((uint64_t)n * FUZZ_RAM_SIZE, FUZZ_RAM_SIZE);
    fuzz_map_view(FUZZ_CONTIG_BASE, FUZZ_RAM_SIZE);
    fuzz_map_view(FUZZ_TILED_BASE, FUZZ_RAM_SIZE);
}

void fuzz_guest_window_clear(void)
{
    if (fallocate(s_ram_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, FUZZ_RAM_SIZE) != 0) {
        std::perror("fuzz guest window: clear");
        std::abort();
    }
}

uint8_t* guest_ram_view(void) { return guest_base; }
size_t guest_ram_size(void) { return guest_base ? FUZZ_RAM_SIZE : 0; }
uint8_t* memlayout_mirror_host(int n)
{
    return guest_base && n >= 1 && n <= (int)FUZZ_MIRROR_COUNT ? guest_base + (uint64_t)n * FUZZ_RAM_SIZE : nullptr;
}

int guest_window_contains(guest_addr a)
{
    const uint64_t end = (uint64_t)a + 4;
    if (a >= 0x10000 && end <= FUZZ_RAM_SIZE)
        return 1;
    return a >= FUZZ_CONTIG_BASE && end <= (uint64_t)FUZZ_CONTIG_BASE + FUZZ_RAM_SIZE;
}
