// Parallel rasterisation: the rows of every queued triangle are interleaved
// over the workers and the calling thread (row r belongs to thread r mod c),
// and every thread walks the triangles in submission order, so each pixel
// sees them in the title's order and blending needs no lock.
#include <atomic>
#include <cstdlib>
#include <new>

#include "runtime/core/switches.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_raster_threads.h"

enum : uint32_t {
    RT_MAX_THREADS = 16,
    RT_PARALLEL_AREA = 8192, // below this a flush stays on the calling thread
};

static int32_t rt_count = -1; // c, threads including the calling one
static TriangleSetup* rt_setups;
static const TriangleSetup* rt_published;
static uint32_t rt_published_count;
static std::atomic<uint32_t> rt_remaining;
static RasterStats rt_stats[RT_MAX_THREADS];
static uint32_t rt_parallel_flushes;

uint32_t nv2a_raster_parallel_flushes_for_test(void) { return rt_parallel_flushes; }

int32_t nv2a_raster_first_row(int32_t k, int32_t c, int32_t y_min)
{
    const int64_t r = ((int64_t)c + ((int64_t)k - y_min) % c) % c;
    return (int32_t)(r + y_min);
}

static void rt_worker(uint32_t k)
{
    for (;;) {
        nv2a_rt_wait_wake(k);
        // Workers beyond the current count (a smaller count set later) sit out.
        if ((int32_t)k >= rt_count - 1)
            continue;
        // Counted on the worker's own stack: neighbouring slots share cache
        // lines, and a store per pixel into them would stall every thread.
        RasterStats st = {};
        const int32_t c = rt_count;
        for (uint32_t i = 0; i < rt_published_count; ++i) {
            const TriangleSetup* s = &rt_published[i];
            nv2a_raster_rows(s, nv2a_raster_first_row((int32_t)k, c, s->y_min), c, &st);
        }
        rt_stats[k] = st;
        if (rt_remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
            nv2a_rt_done_signal();
    }
}

static void rt_pool_start(int32_t wanted)
{
    if (wanted <= 0)
        wanted = 1;
    if (wanted > (int32_t)RT_MAX_THREADS)
        wanted = RT_MAX_THREADS;
    // A worker or event that cannot be made lowers the count: a flush waits
    // only for workers that exist.
    const uint32_t made = wanted > 1 ? nv2a_rt_workers_create((uint32_t)wanted - 1, rt_worker) : 0;
    rt_count = (int32_t)(made < (uint32_t)wanted - 1 ? made + 1 : (uint32_t)wanted);
}

static void rt_ensure_pool(void)
{
    if (rt_count >= 1)
        return;
    rt_pool_start(switch_set(SW_RASTER_THREADS) ? (int32_t)switch_int(SW_RASTER_THREADS)
                                                : (int32_t)nv2a_rt_processor_count() - 4);
}

uint32_t nv2a_raster_thread_count(void)
{
    rt_ensure_pool();
    return (uint32_t)rt_count;
}

void nv2a_raster_direct(const TriangleSetup* setups, uint32_t count, uint64_t area, RasterStats* stats)
{
    rt_ensure_pool();
    const int32_t c = rt_count;
    RasterStats own = {};
    if (c > 1 && area >= RT_PARALLEL_AREA) {
        ++rt_parallel_flushes;
        rt_published = setups;
        rt_published_count = count;
        rt_remaining.store((uint32_t)c - 1, std::memory_order_release);
        nv2a_rt_wake_all();
        for (uint32_t i = 0; i < count; ++i)
            nv2a_raster_rows(&setups[i], nv2a_raster_first_row(c - 1, c, setups[i].y_min), c, &own);
        nv2a_rt_done_wait();
        for (int32_t k = 0; k < c - 1; ++k) {
            const RasterStats& w = rt_stats[k];
            own.depth_failures += w.depth_failures;
            own.colour_writes += w.colour_writes;
            own.pixels_written += w.pixels_written;
            own.counted_pixels += w.counted_pixels;
            if ((w.brightest & 0xFFFFFF) > (own.brightest & 0xFFFFFF))
                own.brightest = w.brightest;
        }
    } else {
        for (uint32_t i = 0; i < count; ++i)
            nv2a_raster_rows(&setups[i], setups[i].y_min, 1, &own);
    }
    stats->depth_failures += own.depth_failures;
    stats->colour_writes += own.colour_writes;
    stats->pixels_written += own.pixels_written;
    stats->counted_pixels += own.counted_pixels;
    if ((own.brightest & 0xFFFFFF) > (stats->brightest & 0xFFFFFF))
        stats->brightest = own.brightest;
}

void nv2a_raster_parallel(void)
{
    uint32_t count;
    uint64_t area;
    RasterJob* jobs = nv2a_raster_queue(&count, &area);
    if (!count || !jobs)
        return;
    if (!rt_setups) {
        rt_setups = new (std::nothrow) TriangleSetup[NV2A_RASTER_QUEUE_MAX];
    }
    RasterStats stats = {};
    if (rt_setups) {
        for (uint32_t i = 0; i < count; ++i)
            rt_setups[i] = jobs[i].setup;
        nv2a_raster_direct(rt_setups, count, area, &stats);
    } else {
        // Without the set-up array the jobs' own records serve, one at a time.
        for (uint32_t i = 0; i < count; ++i)
            nv2a_raster_direct(&jobs[i].setup, 1, 0, &stats);
    }
    nv2a_raster_stats_add(&stats);
    nv2a_raster_queue_clear();
}

void nv2a_raster_threads_set_for_test(int32_t c)
{
    rt_count = -1;
    rt_pool_start(c);
}

void nv2a_raster_threads_reset_for_test(void) { rt_count = -1; }
