// Parallel rasterisation: the surface rows are cut into bands of four, and
// the workers and the calling thread take bands one at a time; a band's
// owner walks the triangles in submission order over its rows, so each pixel
// sees them in the title's order and blending needs no lock. Taking bands as
// they come (rather than a fixed share of rows each) keeps every thread busy
// when the system holds one of them back, and the flush ends when the last
// band is drawn, without waiting for a worker that never got to start.
#include <atomic>
#include <climits>
#include <cstdlib>

#include "runtime/core/switches.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_raster_threads.h"

enum : uint32_t {
    RT_MAX_THREADS = 16,
    RT_PARALLEL_AREA = 8192, // below this a flush stays on the calling thread
    RT_BAND_ROWS = 4,
    RT_CHUNK = 512, // jobs handed to the workers ahead of a large flush
    RT_MAX_BANDS = (NV2A_RASTER_H + RT_BAND_ROWS - 1) / RT_BAND_ROWS,
};

static int32_t rt_count = -1; // c, threads including the calling one
// The published set-up records: `rt_stride` bytes apart (the queue's jobs
// are read in place, not copied into an array first).
static const uint8_t* rt_published;
static size_t rt_stride;
static uint32_t rt_published_count;
static uint32_t rt_parallel_flushes;
// The published triangles' row ranges, compact so a band finds its
// triangles without reading the set-up records.
static int32_t rt_row_first[NV2A_RASTER_QUEUE_MAX], rt_row_end[NV2A_RASTER_QUEUE_MAX];
static int32_t rt_band_base;
// Flush number << 32 | band count << 16 | next band: a thread claims a band
// with one compare-and-swap, and only while its flush still has bands, so
// a worker that wakes late never touches a finished flush's records.
// Each on a line of its own: every band writes them.
alignas(64) static std::atomic<uint64_t> rt_claim;
alignas(64) static std::atomic<uint32_t> rt_bands_done;
// Each band's statistics, merged in band order: the same answer whichever
// thread drew the band.
alignas(64) static RasterStats rt_band_stats[RT_MAX_BANDS];

uint32_t nv2a_raster_parallel_flushes_for_test(void) { return rt_parallel_flushes; }

int32_t nv2a_raster_first_row(int32_t k, int32_t c, int32_t y_min)
{
    const int64_t r = ((int64_t)c + ((int64_t)k - y_min) % c) % c;
    return (int32_t)(r + y_min);
}

// Takes bands of the current flush until none is left.
static void rt_take_bands(void)
{
    uint64_t v = rt_claim.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t b = (uint32_t)v & 0xFFFF, n = (uint32_t)(v >> 16) & 0xFFFF;
        if (b >= n)
            return;
        if (!rt_claim.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        const int32_t y0 = rt_band_base + (int32_t)(b * RT_BAND_ROWS), y1 = y0 + (int32_t)RT_BAND_ROWS;
        // Counted on the stack: neighbouring records share cache lines, and
        // a store per pixel into them would stall every thread.
        RasterStats band = {};
        for (uint32_t i = 0; i < rt_published_count; ++i)
            if (rt_row_first[i] < y1 && rt_row_end[i] > y0)
                nv2a_raster_rows_until(reinterpret_cast<const TriangleSetup*>(rt_published + i * rt_stride),
                                       rt_row_first[i] > y0 ? rt_row_first[i] : y0, 1, y1, &band);
        rt_band_stats[b] = band;
        if (rt_bands_done.fetch_add(1, std::memory_order_acq_rel) + 1 == n)
            nv2a_rt_done_signal();
        v = rt_claim.load(std::memory_order_acquire);
    }
}

static void rt_worker(uint32_t k)
{
    for (;;) {
        nv2a_rt_wait_wake(k);
        // Workers beyond the current count (a smaller count set later) sit out.
        if ((int32_t)k < rt_count - 1)
            rt_take_bands();
    }
}

static void rt_pool_start(int32_t wanted)
{
    if (wanted <= 0)
        wanted = 1;
    if (wanted > (int32_t)RT_MAX_THREADS)
        wanted = RT_MAX_THREADS;
    // A worker that cannot be made lowers the count.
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

// Publishes `count` records to the bands and wakes the workers; returns the
// band count.
static uint32_t rt_publish(const uint8_t* records, size_t stride, uint32_t count)
{
    int32_t first = INT32_MAX, end = INT32_MIN;
    for (uint32_t i = 0; i < count; ++i) {
        const TriangleSetup* s = reinterpret_cast<const TriangleSetup*>(records + i * stride);
        rt_row_first[i] = s->y_min;
        rt_row_end[i] = s->y_max;
        first = s->y_min < first ? s->y_min : first;
        end = s->y_max > end ? s->y_max : end;
    }
    rt_published = records;
    rt_stride = stride;
    rt_published_count = count;
    rt_band_base = first;
    uint32_t bands = end > first ? (uint32_t)(end - first + (int32_t)RT_BAND_ROWS - 1) / RT_BAND_ROWS : 0;
    if (bands > RT_MAX_BANDS) // rows lie within the depth buffer's height
        bands = RT_MAX_BANDS;
    rt_bands_done.store(0, std::memory_order_relaxed);
    const uint64_t flush = (rt_claim.load(std::memory_order_relaxed) >> 32) + 1;
    rt_claim.store(flush << 32 | (uint64_t)bands << 16, std::memory_order_release);
    nv2a_rt_wake_all();
    return bands;
}

// Waits for the published bands and adds their statistics, in band order.
static void rt_finish(uint32_t bands, RasterStats* own)
{
    if (bands)
        nv2a_rt_done_wait();
    for (uint32_t b = 0; b < bands; ++b) {
        const RasterStats& w = rt_band_stats[b];
        own->depth_failures += w.depth_failures;
        own->colour_writes += w.colour_writes;
        own->pixels_written += w.pixels_written;
        own->counted_pixels += w.counted_pixels;
        if ((w.brightest & 0xFFFFFF) > (own->brightest & 0xFFFFFF))
            own->brightest = w.brightest;
    }
}

static void rt_stats_add(RasterStats* to, const RasterStats& from)
{
    to->depth_failures += from.depth_failures;
    to->colour_writes += from.colour_writes;
    to->pixels_written += from.pixels_written;
    to->counted_pixels += from.counted_pixels;
    if ((from.brightest & 0xFFFFFF) > (to->brightest & 0xFFFFFF))
        to->brightest = from.brightest;
}

static void rt_direct(const uint8_t* records, size_t stride, uint32_t count, uint64_t area, RasterStats* stats)
{
    rt_ensure_pool();
    RasterStats own = {};
    if (rt_count > 1 && area >= RT_PARALLEL_AREA) {
        ++rt_parallel_flushes;
        const uint32_t bands = rt_publish(records, stride, count);
        rt_take_bands();
        rt_finish(bands, &own);
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            const TriangleSetup* s = reinterpret_cast<const TriangleSetup*>(records + i * stride);
            nv2a_raster_rows(s, s->y_min, 1, &own);
        }
    }
    rt_stats_add(stats, own);
}

void nv2a_raster_direct(const TriangleSetup* setups, uint32_t count, uint64_t area, RasterStats* stats)
{
    rt_direct(reinterpret_cast<const uint8_t*>(setups), sizeof(TriangleSetup), count, area, stats);
}

// Queued jobs [0, rt_launched) have gone to the workers ahead of the flush,
// RT_CHUNK at a time, while the set-up goes on filling the queue behind them;
// rt_inflight_bands is the chunk still being drawn (0: none) and
// rt_early_stats what finished chunks counted. A chunk starts only once the
// previous one is done, so every pixel still sees the triangles in order.
alignas(64) static uint32_t rt_launched, rt_inflight_bands, rt_chunks;
static bool rt_inflight;
static RasterStats rt_early_stats;

static void rt_inflight_finish(void)
{
    if (!rt_inflight)
        return;
    rt_finish(rt_inflight_bands, &rt_early_stats);
    rt_inflight = false;
}

void nv2a_raster_launch_wait(void) { rt_inflight_finish(); }
uint32_t nv2a_raster_chunks_for_test(void) { return rt_chunks; }

void nv2a_raster_launch(void)
{
    uint32_t count;
    uint64_t area;
    RasterJob* jobs = nv2a_raster_queue(&count, &area);
    // Only when the whole flush will be parallel anyway: the queued area
    // only grows until the flush.
    if (!jobs || count - rt_launched < RT_CHUNK || area < RT_PARALLEL_AREA || rt_count <= 1)
        return;
    if (rt_inflight) {
        // The workers write the done count: looked at every 64th job only.
        if (((count - rt_launched) & 63) || rt_bands_done.load(std::memory_order_acquire) != rt_inflight_bands)
            return; // still drawing: the set-up goes on, the next chunk grows
        rt_inflight_finish();
    }
    if (!rt_launched)
        ++rt_parallel_flushes;
    rt_inflight_bands =
        rt_publish(reinterpret_cast<const uint8_t*>(&jobs[rt_launched].setup), sizeof(RasterJob), count - rt_launched);
    rt_inflight = true;
    rt_launched = count;
    ++rt_chunks;
}

void nv2a_raster_parallel(void)
{
    uint32_t count;
    uint64_t area;
    RasterJob* jobs = nv2a_raster_queue(&count, &area);
    rt_inflight_finish();
    RasterStats stats = rt_early_stats;
    rt_early_stats = RasterStats{};
    if (count > rt_launched && jobs) {
        if (rt_launched) {
            // The rest of a flush that has already gone parallel.
            RasterStats own = {};
            const uint32_t bands = rt_publish(reinterpret_cast<const uint8_t*>(&jobs[rt_launched].setup),
                                              sizeof(RasterJob), count - rt_launched);
            rt_take_bands();
            rt_finish(bands, &own);
            rt_stats_add(&stats, own);
        } else {
            rt_direct(reinterpret_cast<const uint8_t*>(&jobs[0].setup), sizeof(RasterJob), count, area, &stats);
        }
    }
    rt_launched = 0;
    if (!count)
        return;
    nv2a_raster_stats_add(&stats);
    nv2a_raster_queue_clear();
}

void nv2a_raster_threads_set_for_test(int32_t c)
{
    rt_inflight_finish();
    rt_count = -1;
    rt_pool_start(c);
}

void nv2a_raster_threads_reset_for_test(void)
{
    rt_inflight_finish();
    rt_early_stats = RasterStats{};
    rt_launched = 0;
    rt_count = -1;
}
