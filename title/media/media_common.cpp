// Host-side helpers of the media modules.
#include "title/media/media_common.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "runtime/kernel/rtl/kernel_format.h"
#include "title/media/media_records.h"

enum : uint32_t {
    MEDIA_FORMAT_TEXT_MAX = 512,
};

void media_report(const char* what, uint32_t a, uint32_t b)
{
    std::fprintf(stderr, "[TITLE] media: %s (0x%X, 0x%X)\n", what, a, b);
}

uint32_t media_text_length(guest_addr src, uint32_t max)
{
    uint32_t n = 0;
    while (n < max && guest_ld8(src + n) != 0)
        n++;
    return n;
}

uint32_t media_text_copy(guest_addr dst, guest_addr src, uint32_t max_chars)
{
    const uint32_t n = media_text_length(src, max_chars);
    for (uint32_t i = 0; i < n; i++)
        guest_st8(dst + i, guest_ld8(src + i));
    guest_st8(dst + n, 0);
    return n;
}

uint32_t media_text_append(guest_addr dst, guest_addr src, uint32_t max_chars)
{
    const uint32_t have = media_text_length(dst, max_chars);
    return have + media_text_copy(dst + have, src, max_chars - have);
}

uint32_t media_format(guest_addr dst, uint32_t bytes, guest_addr format, guest_addr cursor)
{
    if (bytes == 0)
        return 0;
    char fmt[MEDIA_FORMAT_TEXT_MAX];
    uint32_t n = 0;
    while (n + 1 < sizeof fmt && guest_ld8(format + n) != 0) {
        fmt[n] = (char)guest_ld8(format + n);
        n++;
    }
    fmt[n] = 0;
    char out[MEDIA_FORMAT_TEXT_MAX];
    const uint32_t bound = bytes < sizeof out ? bytes : (uint32_t)sizeof out;
    uint32_t count = kernel_format_guest_args(out, bound, fmt, cursor);
    if (count >= bound)
        count = bound - 1;
    out[count] = 0;
    guest_write(dst, out, count + 1);
    return count;
}

uint32_t media_format_args(guest_addr dst, uint32_t bytes, guest_addr format, std::initializer_list<uint32_t> args)
{
    MediaScratch s(4 * (uint32_t)args.size() + 4);
    uint32_t i = 0;
    for (uint32_t v : args)
        guest_st32(s.at(4 * i++), v);
    return media_format(dst, bytes, format, s.at());
}

// ---- The recursive lock ---------------------------------------------------------------

namespace {

struct HostLock {
    std::mutex m;
    std::condition_variable cv;
    std::thread::id owner;
    uint32_t levels = 0;
};

HostLock& host_lock()
{
    static HostLock l;
    return l;
}

thread_local uint32_t stashed_levels = 0;
thread_local uint32_t stashed_depth = 0;

} // namespace

void media_host_lock_acquire()
{
    HostLock& l = host_lock();
    std::unique_lock<std::mutex> g(l.m);
    const std::thread::id me = std::this_thread::get_id();
    if (l.levels && l.owner == me) {
        l.levels++;
        return;
    }
    l.cv.wait(g, [&] { return l.levels == 0; });
    l.owner = me;
    l.levels = 1;
}

bool media_host_lock_release()
{
    HostLock& l = host_lock();
    std::lock_guard<std::mutex> g(l.m);
    if (l.levels == 0 || l.owner != std::this_thread::get_id())
        return false;
    if (--l.levels == 0) {
        l.owner = std::thread::id();
        l.cv.notify_one();
    }
    return true;
}

bool media_host_lock_owned()
{
    HostLock& l = host_lock();
    std::lock_guard<std::mutex> g(l.m);
    return l.levels != 0 && l.owner == std::this_thread::get_id();
}

uint32_t media_host_lock_levels()
{
    HostLock& l = host_lock();
    std::lock_guard<std::mutex> g(l.m);
    return l.levels != 0 && l.owner == std::this_thread::get_id() ? l.levels : 0;
}

void media_host_lock_stash()
{
    HostLock& l = host_lock();
    std::lock_guard<std::mutex> g(l.m);
    if (l.levels == 0 || l.owner != std::this_thread::get_id())
        return;
    // The depth word counts the owner's levels of the media lock; another
    // thread taking the lock meanwhile starts from 0.
    stashed_levels += l.levels;
    stashed_depth += guest_ld32(MEDIA_LOCK_DEPTH);
    guest_st32(MEDIA_LOCK_DEPTH, 0);
    l.levels = 0;
    l.owner = std::thread::id();
    l.cv.notify_one();
}

void media_host_lock_restore()
{
    if (stashed_levels == 0)
        return;
    const uint32_t levels = stashed_levels, depth = stashed_depth;
    stashed_levels = stashed_depth = 0;
    media_host_lock_acquire();
    HostLock& l = host_lock();
    {
        std::lock_guard<std::mutex> g(l.m);
        l.levels += levels - 1;
    }
    guest_st32(MEDIA_LOCK_DEPTH, guest_ld32(MEDIA_LOCK_DEPTH) + depth);
}

bool media_host_lock_acquire_within(uint32_t ms)
{
    HostLock& l = host_lock();
    std::unique_lock<std::mutex> g(l.m);
    const std::thread::id me = std::this_thread::get_id();
    if (l.levels && l.owner == me) {
        l.levels++;
        return true;
    }
    if (!l.cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return l.levels == 0; }))
        return false;
    l.owner = me;
    l.levels = 1;
    return true;
}

void media_host_lock_reset_for_test()
{
    HostLock& l = host_lock();
    std::lock_guard<std::mutex> g(l.m);
    l.levels = 0;
    l.owner = std::thread::id();
    stashed_levels = stashed_depth = 0;
    l.cv.notify_all();
}
