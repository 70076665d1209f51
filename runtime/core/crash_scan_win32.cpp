// The pad-report scanner: counts the copies of an idle game-pad input report
// in guest memory, to see where the title and the USB model keep them.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/core/crash.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/mlog.h"

MLOG_MODULE("  [SCAN] ");

enum : uint32_t {
    SCAN_RAM_LOW = 0x10000,
    SCAN_CONTIGUOUS = 0x80000000,
    SCAN_CONTIGUOUS_SIZE = 0x04000000,
    SCAN_PERIOD_MS = 250,
};
enum {
    SCAN_LISTED = 16,
    SCAN_TEXT_LIMIT = 1900
};
static const uint64_t SCAN_HASH_START = 0x14650FB0739D0383ull;
static const uint64_t SCAN_HASH_PRIME = 0x100000001B3ull;
enum {
    SCAN_RECORD = 20
};

// One pass's records: their count, hash and the first ones as text.
struct DiagScanTally {
    int count;
    uint64_t hash;
    char text[2048];
    size_t used;
};

void diag_scan_init(DiagScan* s) { *s = {}; }

static void diag_scan_tally_begin(DiagScanTally* t)
{
    *t = {};
    t->hash = SCAN_HASH_START;
}

// An idle report: 00 14 b 00 and sixteen zero bytes, the low nibble of the
// digital-button byte b clear (no direction held).
static bool diag_scan_is_record(const uint8_t* p)
{
    static const uint8_t zeros[16] = {};
    return p[0] == 0x00 && p[1] == 0x14 && (p[2] & 0x0F) == 0 && p[3] == 0x00 && std::memcmp(p + 4, zeros, 16) == 0;
}

// Adds the records lying wholly inside size host bytes that hold guest
// addresses from base.
static void diag_scan_window(const uint8_t* host, guest_addr base, size_t size, DiagScanTally* t)
{
    if (!host || size < SCAN_RECORD)
        return;
    const size_t last = size - SCAN_RECORD;
    // Every record has the length byte 0x14 second: look for that, then check.
    for (size_t i = 1; i <= last + 1;) {
        const void* hit = std::memchr(host + i, 0x14, last + 2 - i);
        if (!hit)
            break;
        const size_t at = (size_t)((const uint8_t*)hit - host) - 1;
        i = at + 2;
        if (!diag_scan_is_record(host + at))
            continue;
        const uint64_t k = (uint64_t)base + at;
        const uint8_t b = host[at + 2];
        t->count++;
        t->hash = (t->hash ^ (31 * k + b)) * SCAN_HASH_PRIME;
        if (t->count <= SCAN_LISTED && t->used < SCAN_TEXT_LIMIT) {
            const int n = std::snprintf(t->text + t->used, sizeof t->text - t->used, " %08zX:%02X", (size_t)k, b);
            if (n > 0)
                t->used = std::min(t->used + (size_t)n, sizeof t->text - 1);
        }
    }
}

int diag_scan_pass(DiagScan* s, uint32_t ram_size)
{
    if (!guest_base || ram_size <= SCAN_RAM_LOW)
        return 0;
    DiagScanTally t;
    diag_scan_tally_begin(&t);
    diag_scan_window(guest_ptr(SCAN_RAM_LOW), SCAN_RAM_LOW, ram_size - SCAN_RAM_LOW, &t);
    // The contiguous window views the same RAM; never past what is mapped.
    const uint32_t contiguous = ram_size < SCAN_CONTIGUOUS_SIZE ? ram_size : (uint32_t)SCAN_CONTIGUOUS_SIZE;
    diag_scan_window(guest_ptr(SCAN_CONTIGUOUS), SCAN_CONTIGUOUS, contiguous, &t);
    if (t.hash == s->last_hash)
        return 0;
    s->last_hash = t.hash;
    LOG_INFO("%d report copies:%s", t.count, t.text);
    std::fflush(stderr);
    return 1;
}

static DiagScan scan_state;
static uint32_t scan_ram_size;

static DWORD WINAPI diag_scan_thread(void*)
{
    for (;;) {
        diag_scan_pass(&scan_state, scan_ram_size);
        Sleep(SCAN_PERIOD_MS);
    }
}

void diag_scan_start(uint32_t ram_size)
{
    static LONG started = 0;
    if (InterlockedExchange(&started, 1))
        return;
    diag_scan_init(&scan_state);
    scan_ram_size = ram_size;
    HANDLE t = CreateThread(nullptr, 0, diag_scan_thread, nullptr, 0, nullptr);
    if (t)
        CloseHandle(t);
}
