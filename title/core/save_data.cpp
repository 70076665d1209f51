#include "title/core/save_data.h"

#include "title/core/entries/platform.h"
#include "title/core/guest_locals.h"
#include "title/core/records.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

// One run of image bytes and the live bytes it mirrors (fixed addresses, or
// game-state offsets).
struct ImageField {
    uint32_t offset, bytes;
    guest_addr live;
    bool in_game_state;
};
const ImageField IMAGE_FIELDS[] = {
    {0x00C, 2, 0x676420, false},   // score digit pairs
    {0x00E, 6, 0x676422, false},   // point totals
    {0x014, 16, 0x30, true},       // four game-state words
    {0x024, 1, 0x5F91AA, false},   //
    {0x025, 3, 0x67643F, false},   //
    {0x028, 12, 0x67642A, false},  //
    {0x034, 6, 0x676438, false},   //
    {0x03A, 2, 0x676428, false},   //
    {0x03C, 2, 0x676436, false},   //
    {0x03E, 1, 0x51, true},        //
    {0x03F, 1, 0x67643E, false},   //
    {0x044, 8, 0x676444, false},   // the 64-bit flag set
    {0x4AC, 10, 0x5C9B40, false},  // play counters
    {0x4B6, 590, 0x5C9B4A, false}, // per-fighter counters
    {0x708, 4, 0x6538A0, false},   // option block
    {0x70D, 5, 0x6538A5, false},   //
    {0x712, 2, 0x6538AA, false},   //
    {0x714, 1, SAVE_MUSIC_LEVEL, false},
    {0x715, 1, SAVE_EFFECTS_LEVEL, false},
    {0x716, 2, 0x6538AE, false},  //
    {0x718, 4, 0x6009A8, false},  //
    {0x71C, 4, 0x5E96F8, false},  //
    {0x720, 4, 0x6538BC, false},  //
    {0x724, 32, 0x6538C0, false}, // option words
    {0x744, 8, 0x110, true},      //
    {0x74C, 2, 0x118, true},      //
};

// Extra live copies written on load: (live, image offset).
const struct {
    guest_addr live;
    uint32_t offset, bytes;
} LOAD_COPIES[] = {
    {0x5F9184, 0x014, 16}, {0x5F91AB, 0x70D, 1}, {0x6555B4, 0x708, 1},
    {0x5FC905, 0x709, 1},  {0x5FC904, 0x70A, 1}, {0x5FC8E4, 0x70B, 1},
};
constexpr guest_addr SAVING_SETS = 0x5F91AB; // set from SAVING_SOURCE when saving
constexpr guest_addr SAVING_SOURCE = 0x6538A5;
constexpr uint32_t IMAGE_COPY_OF_03A = 0x704;

// Packed ranking records: image byte i holds live byte PACK[i].
const uint8_t PACK_LONG[23] = {0x0C, 0x0D, 0x0E, 0x0F, 1,    2,    3,    4,    5, 6,    8,   7,
                               0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 9, 0x0A, 0x0B};
const uint8_t PACK_SHORT[8] = {0x0C, 0x0D, 0x0E, 0x0F, 1, 2, 3, 8};
const struct {
    guest_addr live;
    uint32_t image;
    const uint8_t* pack;
    uint32_t packed_bytes, image_stride;
} RANKINGS[] = {
    {RANKING_TABLE_ONE, 0x04C, PACK_LONG, 23, 24},
    {RANKING_TABLE_TWO, 0x22C, PACK_SHORT, 8, 8},
    {RANKING_TABLE_THREE, 0x2CC, PACK_LONG, 23, 24},
};

guest_addr field_live(const ImageField& f) { return f.in_game_state ? game_state() + f.live : f.live; }

void zero_bytes(guest_addr at, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        guest_st8(at + i, 0);
}

void copy_bytes(guest_addr to, guest_addr from, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        guest_st8(to + i, guest_ld8(from + i));
}

void rankings_move(bool to_image)
{
    for (const auto& t : RANKINGS)
        for (uint32_t k = 0; k < SAVE_RANKING_RECORDS; k++) {
            const guest_addr live = t.live + RANKING_RECORD_BYTES * k;
            const guest_addr image = SAVE_IMAGE + t.image + t.image_stride * k;
            for (uint32_t i = 0; i < t.packed_bytes; i++) {
                if (to_image)
                    guest_st8(image + i, guest_ld8(live + t.pack[i]));
                else
                    guest_st8(live + t.pack[i], guest_ld8(image + i));
            }
        }
}

// The rest of kind 1's distribution from the ranking tables on.
void apply_rankings_and_levels()
{
    rankings_move(false);
    guest_st8(SAVE_LOADED_FLAG, 1);
    guest_call_cdecl(gfn::sound_music_level_set, {(uint32_t)guest_ld8(SAVE_IMAGE + SAVE_IMAGE_MUSIC_LEVEL) * 8});
    guest_call_cdecl(gfn::sound_music_stream_volume_set, {(uint32_t)guest_ld8(SAVE_MUSIC_LEVEL) * 8});
    guest_call_cdecl(gfn::sound_effects_level_post, {(uint32_t)((int32_t)(int8_t)guest_ld8(SAVE_EFFECTS_LEVEL) * 35)});
    guest_call_cdecl(gfn::sound_pause_set, {guest_ld8(SAVE_PAUSE_OPTION) != 0 ? 1u : 0u});
}

bool file_read(guest_addr to, uint32_t n) { return guest_call_cdecl(gfn::save_data_read, {to, n}) == 0; }

bool image_checksums_are(uint32_t a, uint32_t b) { return save_checksum_bytes() == a && save_checksum_words() == b; }

// Header comparison as zero-terminated strings, inside the 12 bytes.
bool header_matches(guest_addr buffer)
{
    for (uint32_t i = 0; i < SAVE_HEADER_BYTES; i++) {
        const uint8_t a = guest_ld8(buffer + i), b = guest_ld8(SAVE_HEADER + i);
        if (a != b)
            return false;
        if (a == 0)
            return true;
    }
    return true;
}

bool image_read()
{
    GuestLocals body(SAVE_BODY_BYTES);
    const guest_addr buf = body.at(0);
    zero_bytes(buf, SAVE_BODY_BYTES);
    if (!file_read(buf, SAVE_HEADER_BYTES) || !header_matches(buf))
        return false;
    if (!file_read(buf + SAVE_BODY_CHECKSUM_A, 4) || !file_read(buf + SAVE_BODY_CHECKSUM_B, 4))
        return false;
    if (!file_read(SAVE_IMAGE, SAVE_IMAGE_BYTES))
        return false;
    copy_bytes(buf + SAVE_BODY_COPY_1, SAVE_IMAGE, SAVE_IMAGE_BYTES);
    const uint32_t a = guest_ld32(buf + SAVE_BODY_CHECKSUM_A), b = guest_ld32(buf + SAVE_BODY_CHECKSUM_B);
    // The title read the second copy over a first copy that passed, unchecked;
    // here a good first copy stays and the second is only read for the
    // signature, and a second copy is taken only when it passes.
    const bool first_good = image_checksums_are(a, b);
    if (!file_read(buf + SAVE_BODY_COPY_2, SAVE_IMAGE_BYTES))
        return false;
    if (!first_good) {
        copy_bytes(SAVE_IMAGE, buf + SAVE_BODY_COPY_2, SAVE_IMAGE_BYTES);
        if (!image_checksums_are(a, b))
            return false;
    }
    if (guest_call_cdecl(gfn::save_signature_verify, {buf, SAVE_BODY_BYTES}) != 0)
        return false;
    // The file ends after the signature.
    GuestLocals extra(4);
    if (file_read(extra.at(0), 1))
        return false;
    save_data_apply(SAVE_KIND_IMAGE);
    return true;
}

bool image_write()
{
    GuestLocals body(SAVE_BODY_BYTES);
    const guest_addr buf = body.at(0);
    zero_bytes(buf, SAVE_BODY_BYTES);
    guest_call_cdecl(gfn::save_media_file_copy);
    copy_bytes(buf, SAVE_HEADER, SAVE_HEADER_BYTES);
    save_data_collect(SAVE_KIND_IMAGE);
    const uint32_t a = save_checksum_bytes(), b = save_checksum_words();
    guest_st16(SAVE_IMAGE + SAVE_IMAGE_CHECKSUM_A, (uint16_t)a);
    guest_st16(SAVE_IMAGE + SAVE_IMAGE_CHECKSUM_B, (uint16_t)b);
    guest_st32(buf + SAVE_BODY_CHECKSUM_A, a);
    guest_st32(buf + SAVE_BODY_CHECKSUM_B, b);
    copy_bytes(buf + SAVE_BODY_COPY_1, SAVE_IMAGE, SAVE_IMAGE_BYTES);
    copy_bytes(buf + SAVE_BODY_COPY_2, SAVE_IMAGE, SAVE_IMAGE_BYTES);
    if (guest_call_cdecl(gfn::save_data_write, {buf, SAVE_BODY_BYTES}) != 0)
        return false;
    return guest_call_cdecl(gfn::save_signature_write, {buf, SAVE_BODY_BYTES}) == 0;
}

} // namespace

uint32_t save_checksum_bytes()
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < SAVE_CHECKSUMMED_BYTES; i++)
        sum += guest_ld8(SAVE_IMAGE + i);
    return sum & 0xFFFF;
}

uint32_t save_checksum_words()
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < SAVE_CHECKSUMMED_BYTES; i += 2)
        sum += guest_ld16(SAVE_IMAGE + i);
    return sum & 0xFFFF;
}

void save_data_collect(uint8_t kind)
{
    if (kind != SAVE_KIND_IMAGE)
        return;
    if (guest_ld16(SAVE_IMAGE) == 0) {
        // The identification field comes from a routine that writes nothing:
        // zeros.
        GuestLocals id(16);
        zero_bytes(id.at(0), SAVE_IMAGE_ID_BYTES);
        guest_call_cdecl(gfn::sys_return_zero, {id.at(0)});
        copy_bytes(SAVE_IMAGE, id.at(0), SAVE_IMAGE_ID_BYTES);
    }
    for (const ImageField& f : IMAGE_FIELDS) {
        if (f.live == SAVE_MUSIC_LEVEL)
            guest_st8(SAVING_SETS, guest_ld8(SAVING_SOURCE));
        copy_bytes(SAVE_IMAGE + f.offset, field_live(f), f.bytes);
    }
    guest_st16(SAVE_IMAGE + IMAGE_COPY_OF_03A, guest_ld16(SAVE_IMAGE + 0x03A));
    rankings_move(true);
    guest_st16(SAVE_IMAGE + SAVE_IMAGE_CHECKSUM_B, (uint16_t)save_checksum_words());
    guest_st16(SAVE_IMAGE + SAVE_IMAGE_CHECKSUM_A, (uint16_t)save_checksum_bytes());
}

void save_data_apply(uint8_t kind)
{
    if (kind == SAVE_KIND_DEFAULTS) {
        copy_bytes(SAVE_DEFAULTS_TARGET, SAVE_DEFAULTS_SOURCE, 14);
        guest_st8(SAVE_DEFAULTS_TARGET + 14, guest_ld8(SAVE_DEFAULTS_LAST));
        return;
    }
    if (kind != SAVE_KIND_IMAGE)
        return;
    for (const ImageField& f : IMAGE_FIELDS)
        copy_bytes(field_live(f), SAVE_IMAGE + f.offset, f.bytes);
    for (const auto& c : LOAD_COPIES)
        copy_bytes(c.live, SAVE_IMAGE + c.offset, c.bytes);
    apply_rankings_and_levels();
}

GUEST_FUNCTION(save_image_read) { guest_cpu()->eax = image_read() ? 0 : 0xFFFFFFFF; }

GUEST_FUNCTION(save_image_write) { guest_cpu()->eax = image_write() ? 0 : 0xFFFFFFFF; }

GUEST_FUNCTION(save_image_apply_rankings) { apply_rankings_and_levels(); }

GUEST_MODULE_LIST(title_core_save_data_functions, "title/core/save_data", TITLE_SAVE_DATA_FUNCTIONS);
