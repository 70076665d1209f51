// Guest memory access: the only place that adds the guest base to a guest
// address. Every load and store is safe for unaligned addresses and compiles
// to a single move.
#pragma once

#include <cstdint>
#include <cstring>

typedef uint32_t guest_addr;

// Host address of guest address 0: the start of the 4 GB guest window.
// Written once during start-up, before any guest code or device thread runs.
extern uint8_t* guest_base;

inline uint8_t* guest_ptr(guest_addr a) { return guest_base + a; }

template <typename T> inline T guest_load(guest_addr a)
{
    T v;
    std::memcpy(&v, guest_base + a, sizeof(T));
    return v;
}

template <typename T> inline void guest_store(guest_addr a, T v) { std::memcpy(guest_base + a, &v, sizeof(T)); }

inline uint8_t guest_ld8(guest_addr a) { return guest_base[a]; }
inline uint16_t guest_ld16(guest_addr a) { return guest_load<uint16_t>(a); }
inline uint32_t guest_ld32(guest_addr a) { return guest_load<uint32_t>(a); }
inline uint64_t guest_ld64(guest_addr a) { return guest_load<uint64_t>(a); }
inline float guest_ldf32(guest_addr a) { return guest_load<float>(a); }
inline double guest_ldf64(guest_addr a) { return guest_load<double>(a); }

inline void guest_st8(guest_addr a, uint8_t v) { guest_base[a] = v; }
inline void guest_st16(guest_addr a, uint16_t v) { guest_store<uint16_t>(a, v); }
inline void guest_st32(guest_addr a, uint32_t v) { guest_store<uint32_t>(a, v); }
inline void guest_st64(guest_addr a, uint64_t v) { guest_store<uint64_t>(a, v); }
inline void guest_stf32(guest_addr a, float v) { guest_store<float>(a, v); }
inline void guest_stf64(guest_addr a, double v) { guest_store<double>(a, v); }

// Bulk copies between host buffers and guest memory (rep movs, loaders).
inline void guest_read(void* dst, guest_addr src, size_t n) { std::memcpy(dst, guest_base + src, n); }
inline void guest_write(guest_addr dst, const void* src, size_t n) { std::memcpy(guest_base + dst, src, n); }
inline void guest_copy(guest_addr dst, guest_addr src, size_t n)
{
    std::memmove(guest_base + dst, guest_base + src, n);
}
inline void guest_fill(guest_addr dst, uint8_t v, size_t n) { std::memset(guest_base + dst, v, n); }
