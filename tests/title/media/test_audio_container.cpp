// The container demultiplexer on fake byte rings: the header accepted only
// whole, payloads delivered to their sinks (in pieces where a sink's room
// wraps), chunks held back while a sink is full, the second pass after a
// counter of -1, end chunks with and without the continue flag, and headers
// or chunks that do not fit the record ending the container.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/title/media/test_audio_kit.h"
#include "title/media/audio_container.h"

namespace {

enum : guest_addr {
    OPS_TABLE = 0x2E1000,
    OP_LOCK = 0x20F000,
    OP_UNLOCK = 0x20F010,
    OP_COMMIT = 0x20F020,
    OP_AVAILABLE = 0x20F030,
    SIGNATURE = 0x2E1100,
    SOURCE = 0x400000, // ring records (their +0 the table), data areas behind
    SINK0 = 0x400010,
    SINK1 = 0x400020,
};

struct Ring {
    guest_addr base;
    uint32_t cap, read = 0, write = 0, lock_limit = 0xFFFFFFFF;
};

// Linear fake rings: side 1 the bytes between read and write, side 0 the
// room after write (at most lock_limit bytes per lock).
class FakeRings {
public:
    explicit FakeRings(TitleGuest& g) : g_(g)
    {
        g.write_table32((guest_addr)OPS_TABLE + SB_OP_LOCK, {OP_LOCK, OP_UNLOCK, OP_COMMIT, OP_AVAILABLE});
        g.fake(OP_LOCK, GUEST_CONV_CDECL, 4).body = [this] {
            Ring& r = rings_.at(guest_arg32(0));
            const uint32_t side = guest_arg32(1), max = guest_arg32(2);
            const guest_addr region = guest_arg32(3);
            uint32_t at = side ? r.read : r.write;
            uint32_t len = side ? r.write - r.read : std::min(r.cap - r.write, r.lock_limit);
            guest_st32(region, r.base + at);
            guest_st32(region + 4, std::min(len, max));
            locks++;
        };
        g.fake(OP_UNLOCK, GUEST_CONV_CDECL, 3);
        g.fake(OP_COMMIT, GUEST_CONV_CDECL, 3).body = [this] {
            Ring& r = rings_.at(guest_arg32(0));
            const uint32_t len = guest_ld32(guest_arg32(2) + 4);
            (guest_arg32(1) ? r.write : r.read) += len;
        };
        g.fake(OP_AVAILABLE, GUEST_CONV_CDECL, 2).body = [this] {
            Ring& r = rings_.at(guest_arg32(0));
            guest_cpu()->eax = guest_arg32(1) ? r.write - r.read : r.cap - r.write;
        };
    }
    Ring& add(guest_addr record, guest_addr base, uint32_t cap)
    {
        g_.write32(record, OPS_TABLE);
        rings_[record] = Ring{base, cap};
        return rings_[record];
    }
    Ring& operator[](guest_addr record) { return rings_.at(record); }
    void append(guest_addr record, const std::vector<uint8_t>& bytes)
    {
        Ring& r = rings_.at(record);
        g_.write_bytes(r.base + r.write, bytes.data(), bytes.size());
        r.write += (uint32_t)bytes.size();
    }
    std::vector<uint8_t> data(guest_addr record)
    {
        Ring& r = rings_.at(record);
        std::vector<uint8_t> d(r.write - r.read);
        guest_read(d.data(), r.base + r.read, d.size());
        return d;
    }
    int locks = 0;

private:
    TitleGuest& g_;
    std::map<guest_addr, Ring> rings_;
};

const char* SIGNATURE_TEXT = "(c)ZD";

std::vector<uint8_t> header(uint32_t segments, int8_t second, int8_t streams, uint32_t size = 0x17F8)
{
    AudioBytes a;
    a.str("AIXF").be32(size).u8(0x11).u8(0x22).be16(300).be32(0xABCD).zeros(8).be16(segments).zeros(6);
    for (uint32_t i = 0; i < segments; i++)
        a.be32(0x800 * (i + 1)).be32(0x100 + i).be32(7).be32(8);
    a.u8((uint8_t)second).zeros(7);
    for (int i = 0; i < second; i++)
        a.be16(1).be16(2).be16(3).be16(4);
    a.u8((uint8_t)streams).zeros(7);
    for (int i = 0; i < streams; i++)
        a.be32(44100 + i).u8(2).zeros(3);
    a.pad_to(size + 8 - 5);
    a.str(SIGNATURE_TEXT);
    a.pad_to(0x1800);
    return a.b;
}

std::vector<uint8_t> chunk(uint8_t index, uint32_t payload, uint32_t counter, uint32_t extra = 0, uint8_t fill = 0x5A)
{
    AudioBytes a;
    a.str("AIXP").be32(8 + payload + extra).u8(index).u8(0).be16(payload).be32(counter);
    for (uint32_t i = 0; i < payload + extra; i++)
        a.u8(i < payload ? (uint8_t)(fill + i) : 0xEE);
    return a.b;
}

std::vector<uint8_t> end_chunk()
{
    AudioBytes a;
    a.str("AIXE").be32(8).zeros(8);
    return a.b;
}

guest_addr open_demux(TitleGuest& g, FakeRings& rings, int8_t sinks)
{
    guest_fill(AIX_POOL, 0, (uint32_t)AIX_SIZE * AIX_POOL_COUNT);
    g.write_string(SIGNATURE, SIGNATURE_TEXT);
    g.write32(AIX_SIGNATURE_POINTER, SIGNATURE);
    rings.add(SOURCE, 0x410000, 0x10000);
    rings.add(SINK0, 0x420000, 0x1000);
    rings.add(SINK1, 0x430000, 0x1000);
    guest_st32(AUDIO_BUSY_COUNT, 0);
    const guest_addr d = aix_demux_at(1);
    g.write8(d + AXD_IN_USE, 1);
    g.write8(d + AXD_STATE, AIX_STATE_HEADER);
    g.write8(d + AXD_SINKS, (uint8_t)sinks);
    g.write32(d + AXD_SOURCE, SOURCE);
    g.write32(d + AXD_SINK, SINK0);
    g.write32(d + AXD_SINK + 4, SINK1);
    return d;
}

std::vector<uint8_t> payload_bytes(uint32_t n, uint8_t fill)
{
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; i++)
        v[i] = (uint8_t)(fill + i);
    return v;
}

} // namespace

TEST(audio_container, header_accepted_only_whole)
{
    TitleGuest g;
    FakeRings rings(g);
    const guest_addr d = open_demux(g, rings, 2);
    const std::vector<uint8_t> h = header(3, 2, 2);
    rings.append(SOURCE, std::vector<uint8_t>(h.begin(), h.begin() + 0x1000));
    g.call_cdecl(gfn::aix_demux_run);
    EXPECT_EQ(guest_ld8(d + AXD_STATE), AIX_STATE_HEADER);
    EXPECT_EQ(rings[SOURCE].read, 0u) << "a partial header stays in the source";
    rings.append(SOURCE, std::vector<uint8_t>(h.begin() + 0x1000, h.end()));
    g.call_cdecl(gfn::aix_demux_run);
    EXPECT_EQ(guest_ld8(d + AXD_STATE), AIX_STATE_DATA);
    EXPECT_EQ(rings[SOURCE].read, 0x1800u);
    EXPECT_EQ(guest_ld32(d + AXD_CONSUMED), 0x1800u);
    EXPECT_EQ(g.call_cdecl(gfn::aix_stream_count_get, {d}), 2u);
    EXPECT_EQ(g.call_cdecl(gfn::aix_segment_count_get, {d}), 3u);
    const guest_addr out = g.alloc(8);
    g.call_cdecl(gfn::aix_segment_get, {d, 2, out, out + 4});
    EXPECT_EQ(guest_ld32(out), 0x1800u);
    EXPECT_EQ(guest_ld32(out + 4), 0x102u);
    g.call_cdecl(gfn::aix_segment_get, {d, 1, 0, out + 4});
    EXPECT_EQ(guest_ld32(out + 4), 0x101u);
    const guest_addr hdr = d + AXD_HEADER;
    EXPECT_EQ(guest_ld8(hdr + AH_BYTE_B), 0x22u);
    EXPECT_EQ(guest_ld32(hdr + AH_VALUE), 0xABCDu);
    EXPECT_EQ(guest_ldf32(hdr + AH_FLOAT), 300.0f);
    EXPECT_EQ(guest_ld32(hdr + AH_SECOND_COUNT), 2u);
    EXPECT_EQ(guest_ld16(hdr + AH_SECOND + 8 + 6), 4u);
    EXPECT_EQ(guest_ld32(hdr + AH_STREAM + 16 + 4), 44101u);
    EXPECT_EQ(guest_ld8(hdr + AH_STREAM + 16), 2u);
}

TEST(audio_container, headers_refused)
{
    TitleGuest g;
    static const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        uint8_t state_after;
    } cases[] = {
        {"33 segments", header(33, 0, 1), AIX_STATE_HEADER},
        {"5 second-table entries", header(1, 5, 1), AIX_STATE_HEADER},
        {"33 streams", header(1, 0, 33), AIX_STATE_HEADER},
        {"another magic",
         [] {
             auto h = header(1, 0, 1);
             h[3] = 'G';
             return h;
         }(),
         AIX_STATE_HEADER},
        {"signature differs",
         [] {
             auto h = header(1, 0, 1);
             h[0x17FF] = '!';
             return h;
         }(),
         AIX_STATE_HEADER},
        {"header chunk of another length", header(1, 0, 1, 0x1000), AIX_STATE_ENDED},
    };
    for (const auto& c : cases) {
        FakeRings rings(g);
        const guest_addr d = open_demux(g, rings, 1);
        rings.append(SOURCE, c.bytes);
        rings.append(SOURCE, std::vector<uint8_t>(0x1000, 0));
        g.call_cdecl(gfn::aix_demux_run);
        EXPECT_EQ(guest_ld8(d + AXD_STATE), c.state_after) << c.what;
        EXPECT_EQ(rings[SOURCE].read, 0u) << c.what;
    }
}

TEST(audio_container, chunks_reach_their_sinks)
{
    TitleGuest g;
    static const struct {
        const char* what;
        int8_t streams;
        std::vector<std::vector<uint8_t>> chunks;
        uint32_t sink1_room, sink_lock_limit;
        uint8_t continue_flag;
        int runs;
        uint32_t sink0_bytes, sink1_bytes, source_left;
        uint8_t state_after;
    } cases[] = {
        {"one chunk per stream",
         2,
         {chunk(0, 40, 1), chunk(1, 24, 2, 8)},
         0x1000,
         0xFFFFFFFF,
         0,
         1,
         40,
         24,
         0,
         AIX_STATE_DATA},
        {"one chunk a run", 1, {chunk(0, 40, 1), chunk(1, 24, 2)}, 0x1000, 0xFFFFFFFF, 0, 1, 40, 0, 40, AIX_STATE_DATA},
        {"counter -1 runs a second pass",
         1,
         {chunk(0, 40, 0xFFFFFFFF), chunk(1, 24, 2)},
         0x1000,
         0xFFFFFFFF,
         0,
         1,
         40,
         24,
         0,
         AIX_STATE_DATA},
        {"full sink holds the chunk back",
         2,
         {chunk(1, 24, 1), chunk(0, 40, 2)},
         20,
         0xFFFFFFFF,
         0,
         2,
         0,
         0,
         40 + 56,
         AIX_STATE_DATA},
        {"sink room in pieces", 2, {chunk(0, 40, 1)}, 0x1000, 7, 0, 1, 40, 0, 0, AIX_STATE_DATA},
        {"end chunk, continue flag clear",
         2,
         {chunk(0, 40, 1), end_chunk(), chunk(1, 24, 2)},
         0x1000,
         0xFFFFFFFF,
         0,
         2,
         40,
         0,
         40,
         AIX_STATE_ENDED},
        {"end chunk, continue flag set",
         2,
         {chunk(0, 40, 1), end_chunk(), chunk(1, 24, 2)},
         0x1000,
         0xFFFFFFFF,
         1,
         2,
         40,
         24,
         0,
         AIX_STATE_DATA},
        {"end chunk last, continue flag set",
         2,
         {chunk(0, 40, 1), end_chunk()},
         0x1000,
         0xFFFFFFFF,
         1,
         2,
         40,
         0,
         0,
         AIX_STATE_ENDED},
        {"stream without a sink", 2, {chunk(2, 40, 1)}, 0x1000, 0xFFFFFFFF, 0, 1, 0, 0, 56, AIX_STATE_ENDED},
        {"chunk shorter than its payload",
         2,
         {[] {
             auto c = chunk(0, 40, 1);
             c[7] = 8 + 30;
             c.resize(16 + 30);
             return c;
         }()},
         0x1000,
         0xFFFFFFFF,
         0,
         1,
         0,
         0,
         46,
         AIX_STATE_ENDED},
        {"incomplete chunk waits",
         2,
         {[] {
             auto c = chunk(0, 40, 1);
             c.resize(30);
             return c;
         }()},
         0x1000,
         0xFFFFFFFF,
         0,
         1,
         0,
         0,
         30,
         AIX_STATE_DATA},
    };
    for (const auto& c : cases) {
        FakeRings rings(g);
        const guest_addr d = open_demux(g, rings, 2);
        rings.append(SOURCE, header(1, 0, c.streams));
        g.call_cdecl(gfn::aix_demux_run);
        ASSERT_EQ(guest_ld8(d + AXD_STATE), AIX_STATE_DATA) << c.what;
        rings[SINK1].cap = c.sink1_room;
        rings[SINK0].lock_limit = c.sink_lock_limit;
        g.write8(d + AXD_CONTINUE, c.continue_flag);
        for (const auto& ch : c.chunks)
            rings.append(SOURCE, ch);
        const int locks_before = rings.locks;
        for (int i = 0; i < c.runs; i++)
            g.call_cdecl(gfn::aix_demux_run);
        EXPECT_EQ(rings.data(SINK0), payload_bytes(c.sink0_bytes, 0x5A)) << c.what;
        EXPECT_EQ(rings.data(SINK1), payload_bytes(c.sink1_bytes, 0x5A)) << c.what;
        EXPECT_EQ(rings[SOURCE].write - rings[SOURCE].read, c.source_left) << c.what;
        // Data chunks count as consumed; an end chunk is given back uncounted.
        const uint32_t ends = c.what[0] == 'e' ? 16 : 0;
        EXPECT_EQ(guest_ld32(d + AXD_CONSUMED), rings[SOURCE].read - ends) << c.what;
        EXPECT_EQ(guest_ld8(d + AXD_STATE), c.state_after) << c.what;
        if (c.sink_lock_limit == 7)
            EXPECT_GE(rings.locks - locks_before, 1 + 6) << c.what << ": 40 bytes in pieces of 7";
        EXPECT_EQ(guest_ld32(AUDIO_BUSY_COUNT), 0u) << c.what << ": busy count balanced";
    }
}

TEST(audio_container, data_step_results)
{
    TitleGuest g;
    static const struct {
        int8_t streams;
        std::vector<std::vector<uint8_t>> chunks;
        uint32_t result;
    } cases[] = {
        {0, {chunk(0, 4, 9)}, AIX_NOTHING_DELIVERED},
        {2, {}, AIX_NOTHING_DELIVERED},
        {2, {chunk(0, 4, 9), chunk(1, 4, 12)}, 12},
        {2, {chunk(0, 4, 9)}, 9},
    };
    for (const auto& c : cases) {
        FakeRings rings(g);
        const guest_addr d = open_demux(g, rings, 2);
        rings.append(SOURCE, header(1, 0, c.streams));
        g.call_cdecl(gfn::aix_header_step, {d});
        for (const auto& ch : c.chunks)
            rings.append(SOURCE, ch);
        EXPECT_EQ(g.call_cdecl(gfn::audio_aix_parse, {d}), c.result) << (int)c.streams;
    }
}
