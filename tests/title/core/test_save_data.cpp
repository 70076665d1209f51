// The save data image, its checksums and the save file's body.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/save_data.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

const char HEADER[12] = {'Z', 'D', '2', 'S', 'A', 'V', 'E', 0, 'x', 'y', 'z', 'w'};

// A toy signature: 20 bytes that depend on every byte of the body.
std::vector<uint8_t> toy_signature(guest_addr buf, uint32_t n)
{
    std::vector<uint8_t> sig(SAVE_SIGNATURE_BYTES, 0);
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < n; i++) {
        h = (h ^ guest_ld8(buf + i)) * 16777619u;
        sig[i % SAVE_SIGNATURE_BYTES] ^= (uint8_t)(h >> 24);
    }
    return sig;
}

// The save file behind the save-data screens' routines, in host memory.
struct SaveRig {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr gs = 0;
    std::vector<uint8_t> file;
    size_t pos = 0;
    uint32_t write_result = 0;
    SaveRig()
    {
        gs = g.game_state_block();
        fakes.add({TITLE_SERVICE(save_media_file_copy, CDECL, 0), TITLE_SERVICE(sound_music_level_set, CDECL, 1),
                   TITLE_SERVICE(sound_music_stream_volume_set, CDECL, 1),
                   TITLE_SERVICE(sound_effects_level_post, CDECL, 1), TITLE_SERVICE(sound_pause_set, CDECL, 1)});
        g.write_bytes(SAVE_HEADER, HEADER, sizeof HEADER);
        g.fake(gfn::save_data_read, GUEST_CONV_CDECL, 2).body = [this] {
            const guest_addr to = guest_arg32(0);
            const uint32_t n = guest_arg32(1);
            guest_cpu()->eax = read(to, n) ? 0 : 1;
        };
        g.fake(gfn::save_data_write, GUEST_CONV_CDECL, 2).body = [this] {
            for (uint32_t i = 0; i < guest_arg32(1); i++)
                file.push_back(guest_ld8(guest_arg32(0) + i));
            guest_cpu()->eax = write_result;
        };
        g.fake(gfn::save_signature_write, GUEST_CONV_CDECL, 2).body = [this] {
            const std::vector<uint8_t> sig = toy_signature(guest_arg32(0), guest_arg32(1));
            file.insert(file.end(), sig.begin(), sig.end());
            guest_cpu()->eax = 0;
        };
        g.fake(gfn::save_signature_verify, GUEST_CONV_CDECL, 2).body = [this] {
            const std::vector<uint8_t> sig = toy_signature(guest_arg32(0), guest_arg32(1));
            const bool same = pos + sig.size() <= file.size() && std::equal(sig.begin(), sig.end(), file.begin() + pos);
            pos += sig.size();
            guest_cpu()->eax = same ? 0 : 1;
        };
        clear_image();
    }
    bool read(guest_addr to, uint32_t n)
    {
        if (pos + n > file.size())
            return false;
        for (uint32_t i = 0; i < n; i++)
            guest_st8(to + i, file[pos++]);
        return true;
    }
    void clear_image()
    {
        for (uint32_t i = 0; i < SAVE_IMAGE_BYTES; i++)
            g.write8(SAVE_IMAGE + i, 0);
    }
    uint32_t save() { return g.call_cdecl(GuestEntry{save_image_write_decl.addr}); }
    uint32_t load()
    {
        pos = 0;
        return g.call_cdecl(GuestEntry{save_image_read_decl.addr});
    }
    // The file's body with its signature made again (as a file a tool wrote).
    void resign()
    {
        file.resize(SAVE_BODY_BYTES);
        const guest_addr tmp = g.alloc(SAVE_BODY_BYTES);
        g.write_bytes(tmp, file.data(), file.size());
        const std::vector<uint8_t> sig = toy_signature(tmp, SAVE_BODY_BYTES);
        file.insert(file.end(), sig.begin(), sig.end());
    }
    void checksums_in_file(uint16_t a, uint16_t b)
    {
        file[SAVE_BODY_CHECKSUM_A] = (uint8_t)a;
        file[SAVE_BODY_CHECKSUM_A + 1] = (uint8_t)(a >> 8);
        file[SAVE_BODY_CHECKSUM_B] = (uint8_t)b;
        file[SAVE_BODY_CHECKSUM_B + 1] = (uint8_t)(b >> 8);
    }
};

// Live variables of the image, a few of each kind: (address or game-state
// offset, bytes, image offset).
struct LiveField {
    guest_addr live;
    bool in_game_state;
    uint32_t bytes, image;
};
const LiveField LIVE_FIELDS[] = {
    {0x676420, false, 2, 0x00C},  {0x676422, false, 6, 0x00E},
    {0x30, true, 16, 0x014},      {0x5F91AA, false, 1, 0x024},
    {0x67642A, false, 12, 0x028}, {0x676428, false, 2, 0x03A},
    {0x51, true, 1, 0x03E},       {0x676444, false, 8, 0x044},
    {0x5C9B40, false, 10, 0x4AC}, {0x5C9D22, false, 118, 0x4B6 + 4 * 118},
    {0x6538A0, false, 4, 0x708},  {0x6538A5, false, 5, 0x70D},
    {0x5F9210, false, 1, 0x714},  {0x602228, false, 1, 0x715},
    {0x5E96F8, false, 4, 0x71C},  {0x6538C0, false, 32, 0x724},
    {0x110, true, 8, 0x744},      {0x118, true, 2, 0x74C},
};

guest_addr live_at(const SaveRig& r, const LiveField& f) { return f.in_game_state ? r.gs + f.live : f.live; }

uint8_t pattern(uint32_t image_offset, uint32_t i) { return (uint8_t)(image_offset * 7 + i * 13 + 1); }

void fill_live(SaveRig& r)
{
    for (const LiveField& f : LIVE_FIELDS)
        for (uint32_t i = 0; i < f.bytes; i++)
            r.g.write8(live_at(r, f) + i, pattern(f.image, i));
    r.g.write8(0x5F9210, 15); // music level
    for (guest_addr t : {RANKING_TABLE_ONE, RANKING_TABLE_TWO, RANKING_TABLE_THREE})
        for (uint32_t i = 0; i < 21 * RANKING_RECORD_BYTES; i++)
            r.g.write8(t + i, (uint8_t)(t + i * 3));
}

} // namespace

TEST(title_save_data, checksums)
{
    static const struct {
        uint32_t offset;
        uint8_t value;
        uint32_t a, b;
    } cases[] = {
        {0, 0, 0, 0}, {0x010, 1, 1, 1}, {0x011, 1, 1, 0x100}, {0x74F, 0xFF, 0xFF, 0xFF00}, {0x750, 0xFF, 0, 0}};
    for (const auto& c : cases) {
        SaveRig r;
        r.g.write8(SAVE_IMAGE + c.offset, c.value);
        uint32_t a = 9, b = 9;
        r.g.run_host([&] {
            a = save_checksum_bytes();
            b = save_checksum_words();
        });
        EXPECT_EQ(a, c.a) << c.offset;
        EXPECT_EQ(b, c.b) << c.offset;
    }
    // Sums wrap at 65536.
    SaveRig r;
    for (uint32_t i = 0; i < SAVE_CHECKSUMMED_BYTES; i++)
        r.g.write8(SAVE_IMAGE + i, 0xFF);
    uint32_t a = 0, b = 0;
    r.g.run_host([&] {
        a = save_checksum_bytes();
        b = save_checksum_words();
    });
    EXPECT_EQ(a, (0x750u * 0xFF) & 0xFFFF);
    EXPECT_EQ(b, (936u * 0xFFFF) & 0xFFFF);
}

TEST(title_save_data, image_layout)
{
    SaveRig r;
    fill_live(r);
    r.g.run_host([] { save_data_collect(SAVE_KIND_IMAGE); });
    for (const LiveField& f : LIVE_FIELDS)
        for (uint32_t i = 0; i < f.bytes; i++)
            ASSERT_EQ(guest_ld8(SAVE_IMAGE + f.image + i), guest_ld8(live_at(r, f) + i))
                << std::hex << f.image << " " << i;
    EXPECT_EQ(guest_ld16(SAVE_IMAGE + 0x704), guest_ld16(SAVE_IMAGE + 0x03A));
    EXPECT_EQ(guest_ld8(0x5F91AB), guest_ld8(0x6538A5)) << "set from the option byte when saving";
    EXPECT_EQ(guest_ld16(SAVE_IMAGE), 0u) << "identification field: zeros";
    // Ranking record 19 of tables one and two, packed.
    const guest_addr live1 = RANKING_TABLE_ONE + 24 * 19, img1 = SAVE_IMAGE + 0x04C + 24 * 19;
    const uint8_t from[23] = {0xC,  0xD,  0xE,  0xF,  1,    2,    3,    4,    5, 6,   8,  7,
                              0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 9, 0xA, 0xB};
    for (uint32_t i = 0; i < 23; i++)
        EXPECT_EQ(guest_ld8(img1 + i), guest_ld8(live1 + from[i])) << i;
    EXPECT_EQ(guest_ld8(img1 + 23), 0u) << "never written";
    const guest_addr live2 = RANKING_TABLE_TWO + 24 * 19, img2 = SAVE_IMAGE + 0x22C + 8 * 19;
    EXPECT_EQ(guest_ld32(img2), guest_ld32(live2 + 0xC));
    EXPECT_EQ(guest_ld8(img2 + 7), guest_ld8(live2 + 8));
    uint32_t a = 0, b = 0;
    r.g.run_host([&] {
        a = save_checksum_bytes();
        b = save_checksum_words();
    });
    EXPECT_EQ(guest_ld16(SAVE_IMAGE + SAVE_IMAGE_CHECKSUM_A), a);
    EXPECT_EQ(guest_ld16(SAVE_IMAGE + SAVE_IMAGE_CHECKSUM_B), b);
}

TEST(title_save_data, round_trip)
{
    SaveRig r;
    fill_live(r);
    ASSERT_EQ(r.save(), 0u);
    ASSERT_EQ(r.file.size(), (size_t)SAVE_BODY_BYTES + SAVE_SIGNATURE_BYTES);
    EXPECT_EQ(std::vector<uint8_t>(r.file.begin(), r.file.begin() + 12), std::vector<uint8_t>(HEADER, HEADER + 12));
    EXPECT_EQ(r.fakes.count("save_media_file_copy"), 1u);
    EXPECT_TRUE(std::equal(r.file.begin() + SAVE_BODY_COPY_1, r.file.begin() + SAVE_BODY_COPY_2,
                           r.file.begin() + SAVE_BODY_COPY_2));
    // Keep what was saved, scramble the live side, load.
    std::vector<uint8_t> saved_live;
    for (const LiveField& f : LIVE_FIELDS)
        for (uint32_t i = 0; i < f.bytes; i++)
            saved_live.push_back(guest_ld8(live_at(r, f) + i));
    const uint8_t rank_byte0 = guest_ld8(RANKING_TABLE_ONE), rank_byte_c = guest_ld8(RANKING_TABLE_ONE + 0xC);
    for (const LiveField& f : LIVE_FIELDS)
        for (uint32_t i = 0; i < f.bytes; i++)
            r.g.write8(live_at(r, f) + i, 0xEE);
    r.g.write8(RANKING_TABLE_ONE, 0x55);
    r.g.write8(RANKING_TABLE_ONE + 0xC, 0x55);
    r.g.write8(SAVE_LOADED_FLAG, 0);
    r.clear_image();
    EXPECT_EQ(r.load(), 0u);
    size_t n = 0;
    for (const LiveField& f : LIVE_FIELDS)
        for (uint32_t i = 0; i < f.bytes; i++)
            ASSERT_EQ(guest_ld8(live_at(r, f) + i), saved_live[n++]) << std::hex << f.image << " " << i;
    EXPECT_EQ(guest_ld8(RANKING_TABLE_ONE + 0xC), rank_byte_c);
    EXPECT_EQ(guest_ld8(RANKING_TABLE_ONE), 0x55u) << "live byte 0 is not saved";
    EXPECT_NE(rank_byte0, 0x55u);
    EXPECT_EQ(guest_ld8(SAVE_LOADED_FLAG), 1u);
    EXPECT_EQ(guest_ld32(0x5F9184), guest_ld32(r.gs + 0x30)) << "extra copies on load";
    EXPECT_EQ(guest_ld8(0x5FC904), guest_ld8(SAVE_IMAGE + 0x70A));
    EXPECT_EQ(r.fakes["sound_music_level_set"].call(0).args[0], 120u) << "music level 15";
    EXPECT_EQ(r.fakes["sound_music_stream_volume_set"].call(0).args[0], 120u);
    EXPECT_EQ(r.fakes["sound_effects_level_post"].call(0).args[0], (uint32_t)((int8_t)pattern(0x715, 0) * 35));
}

TEST(title_save_data, damaged_files)
{
    enum Damage {
        NONE,
        APPENDED,
        SHORT,
        HEADER_TAIL,
        HEADER_TEXT,
        SIGNATURE,
        COPY_UNSIGNED,
        FIRST_COPY,
        SECOND_COPY,
        BOTH_COPIES
    };
    static const struct {
        const char* what;
        Damage damage;
        uint32_t eax;
    } cases[] = {
        {"intact", NONE, 0},
        {"one byte appended", APPENDED, 0xFFFFFFFF},
        {"cut short", SHORT, 0xFFFFFFFF},
        {"header differs after its zero", HEADER_TAIL, 0},
        {"header differs", HEADER_TEXT, 0xFFFFFFFF},
        {"signature", SIGNATURE, 0xFFFFFFFF},
        {"a copy damaged: the signature no longer holds", COPY_UNSIGNED, 0xFFFFFFFF},
        {"first copy damaged, second good", FIRST_COPY, 0},
        {"second copy damaged, first good", SECOND_COPY, 0},
        {"both copies damaged", BOTH_COPIES, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SaveRig r;
        fill_live(r);
        ASSERT_EQ(r.save(), 0u);
        const uint8_t good = r.file[SAVE_BODY_COPY_1 + 0x24];
        switch (c.damage) {
        case NONE:
            break;
        case APPENDED:
            r.file.push_back(0);
            break;
        case SHORT:
            r.file.resize(r.file.size() - 1);
            break;
        case HEADER_TAIL:
            r.file[10] ^= 1, r.resign();
            break;
        case HEADER_TEXT:
            r.file[1] ^= 1, r.resign();
            break;
        case SIGNATURE:
            r.file.back() ^= 1;
            break;
        case COPY_UNSIGNED:
            r.file[SAVE_BODY_COPY_2 + 0x24] ^= 0x40;
            break;
        case FIRST_COPY:
            r.file[SAVE_BODY_COPY_1 + 0x24] ^= 0x40, r.resign();
            break;
        case SECOND_COPY:
            r.file[SAVE_BODY_COPY_2 + 0x24] ^= 0x40, r.resign();
            break;
        case BOTH_COPIES:
            r.file[SAVE_BODY_COPY_1 + 0x24] ^= 0x40;
            r.file[SAVE_BODY_COPY_2 + 0x24] ^= 0x40;
            r.resign();
            break;
        }
        r.g.write8(0x5F91AA, 0x99);
        EXPECT_EQ(r.load(), c.eax) << c.what;
        // A load applies a copy that passed its checksums, never a damaged one.
        EXPECT_EQ(guest_ld8(0x5F91AA), c.eax == 0 ? good : 0x99) << c.what;
    }
}

TEST(title_save_data, write_failure_writes_no_signature)
{
    SaveRig r;
    r.write_result = 5;
    EXPECT_EQ(r.save(), 0xFFFFFFFFu);
    EXPECT_EQ(r.file.size(), (size_t)SAVE_BODY_BYTES);
}

TEST(title_save_data, other_kinds)
{
    SaveRig r;
    for (uint32_t i = 0; i < 14; i++)
        r.g.write8(SAVE_DEFAULTS_SOURCE + i, (uint8_t)(0x40 + i));
    r.g.write8(SAVE_DEFAULTS_LAST, 0x7F);
    r.g.write8(SAVE_DEFAULTS_TARGET + 15, 0xAA);
    WriteSet ws({{SAVE_DEFAULTS_TARGET, 16}, {SAVE_IMAGE, SAVE_IMAGE_BYTES}});
    for (uint32_t i = 0; i < 14; i++)
        ws.expect(SAVE_DEFAULTS_TARGET + i, 1, 0x40 + i);
    ws.expect(SAVE_DEFAULTS_TARGET + 14, 1, 0x7F);
    r.g.run_host([] {
        save_data_apply(SAVE_KIND_DEFAULTS);
        save_data_apply(2);
        save_data_collect(4);
        save_data_collect(0);
    });
    EXPECT_TRUE(ws.check());
    EXPECT_EQ(r.fakes.order().size(), 0u);
}

TEST(title_save_data, ranking_loop_entry)
{
    SaveRig r;
    for (uint32_t i = 0; i < 8; i++)
        r.g.write8(SAVE_IMAGE + 0x22C + 8 * 3 + i, (uint8_t)(0x10 + i));
    for (uint32_t i = 0; i < RANKING_RECORD_BYTES; i++)
        r.g.write8(RANKING_TABLE_TWO + 24 * 3 + i, 0xEE);
    r.g.write8(SAVE_IMAGE + SAVE_IMAGE_MUSIC_LEVEL, 2);
    r.g.call_cdecl(GuestEntry{save_image_apply_rankings_decl.addr});
    const guest_addr live = RANKING_TABLE_TWO + 24 * 3;
    EXPECT_EQ(guest_ld32(live + 0xC), 0x13121110u);
    EXPECT_EQ(guest_ld8(live + 1), 0x14u);
    EXPECT_EQ(guest_ld8(live + 3), 0x16u);
    EXPECT_EQ(guest_ld8(live + 8), 0x17u);
    EXPECT_EQ(guest_ld8(live + 0), 0xEEu) << "not saved, kept";
    EXPECT_EQ(guest_ld8(live + 4), 0xEEu);
    EXPECT_EQ(guest_ld8(SAVE_LOADED_FLAG), 1u);
    EXPECT_EQ(r.fakes["sound_music_level_set"].call(0).args[0], 16u);
    EXPECT_EQ(trace_of(r.fakes.order(), {"sound_music_level_set", "sound_music_stream_volume_set",
                                         "sound_effects_level_post", "sound_pause_set"}),
              (std::vector<std::string>{"sound_music_level_set", "sound_music_stream_volume_set",
                                        "sound_effects_level_post", "sound_pause_set"}));
}
