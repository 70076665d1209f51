// The kernel's small crypto library: SHA-1, HMAC-SHA1 and RC4 on contexts
// that live in guest memory, and stand-ins for the public-key exports, which
// serve online features this system does not have.
#pragma once

#include <cstdint>

// SHA-1 context, laid out as the title allocates it in guest memory.
struct XcSha1Context {
    uint32_t state[5];
    uint32_t bits_low;
    uint32_t bits_high;
    uint8_t block[64];
};
static_assert(sizeof(XcSha1Context) == 92);

// RC4 state: the permutation, then the two indexes.
struct XcRc4State {
    uint8_t s[256];
    uint8_t i;
    uint8_t j;
};
static_assert(sizeof(XcRc4State) == 258);

enum : uint32_t {
    XC_SHA1_DIGEST_BYTES = 20
};

// Each does nothing when the context (or, for update, the data) is null or
// the length is 0. Contexts may be unaligned: they are reached byte-wise.
void xc_sha1_init(uint8_t* context);
void xc_sha1_update(uint8_t* context, const uint8_t* data, uint32_t length);
void xc_sha1_final(uint8_t* context, uint8_t* digest);
void xc_sha1_transform(uint8_t* context, const uint8_t* block);

void xc_rc4_key(uint8_t* state, uint32_t key_length, const uint8_t* key);
void xc_rc4_crypt(uint8_t* state, uint32_t length, uint8_t* data);

// HMAC-SHA1 over data1 followed by data2 (either may be null or empty).
void xc_hmac_sha1(const uint8_t* key, uint32_t key_length, const uint8_t* data1, uint32_t length1, const uint8_t* data2,
                  uint32_t length2, uint8_t* digest);

// Typed forms of the stubbed exports.
uint32_t xbox_XcPKEncPublic(uint32_t key, uint32_t input, uint32_t output);
uint32_t xbox_XcPKDecPrivate(uint32_t key, uint32_t input, uint32_t output);
uint32_t xbox_XcModExp(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
