// The title's word-oriented LZ format, in which it packs its pictures and
// scene data: literals are whole 16-bit words, references count and measure
// in words, and a run of zero words has a code of its own.
//
// A flag word announces the next 16 items, bit 15 first. Bit 0: a literal
// word. Bit 1: a reference word r, distance d = r & 0x7FF words, count
// n = r >> 11 (n 0: the count is the next word). d >= 1 copies n words from
// d words back, ascending (so it may repeat what it writes); d = 0 writes n
// zero words; d = 0 with n = 0 ends the stream.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"

enum : uint32_t {
    LZ16_DISTANCE_MASK = 0x7FF,
    LZ16_COUNT_SHIFT = 11,
    // More output than guest memory holds means the stream is not one: the
    // unpacking stops there with a report rather than wrap round the window.
    LZ16_OUTPUT_LIMIT_WORDS = 32u << 20,
};

#define TITLE_LZ_FUNCTIONS(FN) FN(lz16_decompress, CDECL, 2) /* uint32 lz16_decompress(source, destination): 0 */
TITLE_LZ_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_lz_functions;

// The unpacking on guest memory, at most limit words of output; returns the
// number of words written.
uint32_t lz16_unpack(guest_addr source, guest_addr destination, uint32_t limit = LZ16_OUTPUT_LIMIT_WORDS);
