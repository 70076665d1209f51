// Small synthetic sound banks for the tests: a wave bank image with RIFF
// wave images, instruments with their regions and envelopes, and scripts of
// event bytes, written into guest memory.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/kit/test_guest.h"
#include "title/sound/sound_player.h"

struct BankRegion {
    uint8_t wave, envelope, low, high, root, byte5, pan, byte7;
};

struct BankWave {
    uint32_t bytes;      // whole RIFF image, >= 0x74
    uint32_t fmt_length; // the word at +0x30 (60 puts a second tag at +0x70)
};

struct BankImage {
    guest_addr at = 0;
    uint32_t size = 0;
    std::vector<uint32_t> wave_offsets;
    uint32_t envelopes = 0; // offset of the envelope table
};

// Writes the title's five chunk-tag strings.
inline void bank_write_tag_strings(TestGuest& g)
{
    g.write_string(SOUND_TAG_RIFF, "RIFF");
    g.write_string(SOUND_TAG_WAVE, "WAVE");
    g.write_string(SOUND_TAG_FMT, "fmt ");
    g.write_string(SOUND_TAG_FACT, "fact");
    g.write_string(SOUND_TAG_DATA, "data");
}

// Image: N, offsets, M, instruments, a spare word, envelopes, region lists,
// then the waves. Each instrument is a list of regions (empty: offset 0).
inline BankImage bank_build_image(TestGuest& g, const std::vector<BankWave>& waves,
                                  const std::vector<std::vector<BankRegion>>& instruments, uint32_t envelope_count = 2)
{
    BankImage img;
    const uint32_t n = (uint32_t)waves.size(), m = (uint32_t)instruments.size();
    img.envelopes = 12 + 4 * n + 8 * m;
    uint32_t pos = img.envelopes + 40 * envelope_count;
    std::vector<uint32_t> region_offsets;
    for (const auto& regions : instruments) {
        region_offsets.push_back(regions.empty() ? 0 : pos);
        pos += regions.empty() ? 0 : 4 + 8 * (uint32_t)regions.size();
    }
    for (const BankWave& w : waves) {
        pos = (pos + 15) & ~15u;
        img.wave_offsets.push_back(pos);
        pos += w.bytes;
    }
    img.size = pos;
    img.at = g.alloc(img.size + 16);
    g.write32(img.at, n);
    for (uint32_t i = 0; i < n; i++)
        g.write32(img.at + 4 + 4 * i, img.wave_offsets[i]);
    g.write32(img.at + 4 + 4 * n, m);
    for (uint32_t i = 0; i < m; i++) {
        g.write32(img.at + 8 + 4 * n + 8 * i, region_offsets[i]);
        if (region_offsets[i] == 0)
            continue;
        const guest_addr list = img.at + region_offsets[i];
        g.write32(list, (uint32_t)instruments[i].size());
        for (size_t r = 0; r < instruments[i].size(); r++) {
            const BankRegion& x = instruments[i][r];
            g.write_bytes(list + 4 + 8 * (uint32_t)r,
                          {x.wave, x.envelope, x.low, x.high, x.root, x.byte5, x.pan, x.byte7});
        }
    }
    for (uint32_t e = 0; e < envelope_count; e++)
        g.write32(img.at + img.envelopes + 40 * e, 0xE0 + e);
    for (uint32_t i = 0; i < n; i++) {
        const guest_addr w = img.at + img.wave_offsets[i];
        g.write_string(w, "XXXX"); // whatever the bank held is overwritten
        g.write32(w + 4, waves[i].bytes - 8);
        g.write32(w + 0x30, waves[i].fmt_length);
    }
    return img;
}

// Script: the header with one entry per sound, then each sound's events.
inline guest_addr bank_build_script(TestGuest& g, const std::vector<std::vector<uint8_t>>& sounds,
                                    std::vector<uint32_t>* offsets = nullptr)
{
    uint32_t pos = 0x10 + 4 * (uint32_t)sounds.size();
    std::vector<uint32_t> offs;
    for (const auto& s : sounds) {
        offs.push_back(pos);
        pos += (uint32_t)s.size();
    }
    const guest_addr script = g.alloc(pos + 16);
    g.write16(script + SCRIPT_SOUND_COUNT, (uint16_t)sounds.size());
    for (size_t i = 0; i < sounds.size(); i++) {
        g.write16(script + SCRIPT_SOUNDS + 4 * (uint32_t)i, (uint16_t)offs[i]);
        g.write8(script + SCRIPT_SOUNDS + 4 * (uint32_t)i + 3, (uint8_t)(0x40 + i)); // tag
        g.write_bytes(script + offs[i], sounds[i].data(), sounds[i].size());
    }
    if (offsets)
        *offsets = offs;
    return script;
}
