// Shared set-up of the push-buffer harnesses. Input: the contiguous-memory
// offset the command bytes are loaded at (a little-endian word), a count
// byte, that many PUT words, then the command bytes (cut at the window's
// end). A PUT word with bit 30 set gives the PUT value in its low 28 bits;
// otherwise its low 16 bits move the PUT forward from the previous one (the
// first from the loaded bytes), so that most walks cover the commands
// rather than megabytes of zeros. Bit 31 is left to the harness. The walkers run with execution on, into a checking
// method stub.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Resets the window and the walkers, loads the bytes; fills puts. Returns
// false when the input is too short to hold its header.
bool fuzz_pushbuf_setup(const uint8_t* data, size_t size, std::vector<uint32_t>* puts);
// The PUT value of the next PUT word (see above), bit 31 dropped.
uint32_t fuzz_pushbuf_put(uint32_t word);
