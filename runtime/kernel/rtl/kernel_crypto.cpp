#include "runtime/kernel/rtl/kernel_crypto.h"

#include <cstddef>
#include <cstring>

#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/diag/kernel_log.h"

// The context sits in guest memory at any alignment, so it is copied in and
// out rather than cast.
static void sha1_load(const uint8_t* p, XcSha1Context* c) { std::memcpy(c, p, sizeof *c); }
static void sha1_store(uint8_t* p, const XcSha1Context* c) { std::memcpy(p, c, sizeof *c); }

static uint32_t rol32(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

static void sha1_compress(uint32_t state[5], const uint8_t* block)
{
    uint32_t w[80];
    for (int t = 0; t < 16; t++)
        w[t] = (uint32_t)block[4 * t] << 24 | (uint32_t)block[4 * t + 1] << 16 | (uint32_t)block[4 * t + 2] << 8 |
               block[4 * t + 3];
    for (int t = 16; t < 80; t++)
        w[t] = rol32(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; t++) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t tmp = rol32(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rol32(b, 30);
        b = a;
        a = tmp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void xc_sha1_transform(uint8_t* context, const uint8_t* block)
{
    if (!context || !block)
        return;
    XcSha1Context c;
    sha1_load(context, &c);
    sha1_compress(c.state, block);
    sha1_store(context, &c);
}

void xc_sha1_init(uint8_t* context)
{
    if (!context)
        return;
    XcSha1Context c = {};
    c.state[0] = 0x67452301;
    c.state[1] = 0xEFCDAB89;
    c.state[2] = 0x98BADCFE;
    c.state[3] = 0x10325476;
    c.state[4] = 0xC3D2E1F0;
    sha1_store(context, &c);
}

static void sha1_update(XcSha1Context* c, const uint8_t* data, uint32_t length)
{
    uint32_t pos = (c->bits_low >> 3) & 63;
    const uint32_t old = c->bits_low;
    c->bits_low += length << 3;
    if (c->bits_low < old)
        c->bits_high++;
    c->bits_high += length >> 29;
    uint32_t i = 0;
    if (pos + length >= 64) {
        i = 64 - pos;
        std::memcpy(c->block + pos, data, i);
        sha1_compress(c->state, c->block);
        for (; i + 63 < length; i += 64)
            sha1_compress(c->state, data + i);
        pos = 0;
    }
    std::memcpy(c->block + pos, data + i, length - i);
}

void xc_sha1_update(uint8_t* context, const uint8_t* data, uint32_t length)
{
    if (!context || !data || length == 0)
        return;
    XcSha1Context c;
    sha1_load(context, &c);
    sha1_update(&c, data, length);
    sha1_store(context, &c);
}

void xc_sha1_final(uint8_t* context, uint8_t* digest)
{
    if (!context)
        return;
    XcSha1Context c;
    sha1_load(context, &c);
    uint8_t count[8];
    for (int k = 0; k < 4; k++) {
        count[k] = (uint8_t)(c.bits_high >> (24 - 8 * k));
        count[4 + k] = (uint8_t)(c.bits_low >> (24 - 8 * k));
    }
    static const uint8_t pad[64] = {0x80};
    const uint32_t pos = (c.bits_low >> 3) & 63;
    sha1_update(&c, pad, pos < 56 ? 56 - pos : 120 - pos);
    sha1_update(&c, count, 8);
    sha1_store(context, &c);
    if (digest)
        for (int k = 0; k < 20; k++)
            digest[k] = (uint8_t)(c.state[k / 4] >> (24 - 8 * (k % 4)));
}

void xc_rc4_key(uint8_t* state, uint32_t key_length, const uint8_t* key)
{
    if (!state || !key || key_length == 0)
        return;
    XcRc4State st;
    for (int k = 0; k < 256; k++)
        st.s[k] = (uint8_t)k;
    uint8_t j = 0;
    for (uint32_t k = 0; k < 256; k++) {
        j = (uint8_t)(j + st.s[k] + key[k % key_length]);
        const uint8_t t = st.s[k];
        st.s[k] = st.s[j];
        st.s[j] = t;
    }
    st.i = 0;
    st.j = 0;
    std::memcpy(state, &st, sizeof st);
}

void xc_rc4_crypt(uint8_t* state, uint32_t length, uint8_t* data)
{
    if (!state || !data)
        return;
    XcRc4State st;
    std::memcpy(&st, state, sizeof st);
    for (uint32_t k = 0; k < length; k++) {
        st.i = (uint8_t)(st.i + 1);
        st.j = (uint8_t)(st.j + st.s[st.i]);
        const uint8_t t = st.s[st.i];
        st.s[st.i] = st.s[st.j];
        st.s[st.j] = t;
        data[k] ^= st.s[(uint8_t)(st.s[st.i] + st.s[st.j])];
    }
    std::memcpy(state, &st, sizeof st);
}

// Clears key material so it does not linger on the host stack.
static void crypto_wipe(void* p, size_t n)
{
    volatile uint8_t* v = (volatile uint8_t*)p;
    while (n--)
        *v++ = 0;
}

void xc_hmac_sha1(const uint8_t* key, uint32_t key_length, const uint8_t* data1, uint32_t length1, const uint8_t* data2,
                  uint32_t length2, uint8_t* digest)
{
    if (!key || !digest)
        return;
    uint8_t block[64] = {};
    XcSha1Context c;
    if (key_length > 64) {
        xc_sha1_init((uint8_t*)&c);
        xc_sha1_update((uint8_t*)&c, key, key_length);
        xc_sha1_final((uint8_t*)&c, block);
    } else {
        std::memcpy(block, key, key_length);
    }
    uint8_t ipad[64], opad[64], inner[20];
    for (int k = 0; k < 64; k++) {
        ipad[k] = block[k] ^ 0x36;
        opad[k] = block[k] ^ 0x5C;
    }
    xc_sha1_init((uint8_t*)&c);
    xc_sha1_update((uint8_t*)&c, ipad, 64);
    xc_sha1_update((uint8_t*)&c, data1, length1);
    xc_sha1_update((uint8_t*)&c, data2, length2);
    xc_sha1_final((uint8_t*)&c, inner);
    xc_sha1_init((uint8_t*)&c);
    xc_sha1_update((uint8_t*)&c, opad, 64);
    xc_sha1_update((uint8_t*)&c, inner, 20);
    xc_sha1_final((uint8_t*)&c, digest);
    crypto_wipe(block, sizeof block);
    crypto_wipe(ipad, sizeof ipad);
    crypto_wipe(opad, sizeof opad);
    crypto_wipe(inner, sizeof inner);
    crypto_wipe(&c, sizeof c);
}

uint32_t xbox_XcPKEncPublic(uint32_t, uint32_t, uint32_t)
{
    kernel_log(KLOG_WARN, "CRYPTO", "XcPKEncPublic: stubbed (no Xbox Live)");
    return 0;
}

uint32_t xbox_XcPKDecPrivate(uint32_t, uint32_t, uint32_t)
{
    kernel_log(KLOG_WARN, "CRYPTO", "XcPKDecPrivate: stubbed (no Xbox Live)");
    return 0;
}

uint32_t xbox_XcModExp(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
{
    kernel_log(KLOG_WARN, "CRYPTO", "XcModExp: stubbed");
    return 0;
}

static uint8_t* crypto_view(guest_addr a) { return a ? guest_ptr(a) : nullptr; }

void kernel_bridge_sha1_init()
{
    xc_sha1_init(crypto_view(bridge_arg32(0)));
    kernel_result(0);
}

void kernel_bridge_sha1_update()
{
    xc_sha1_update(crypto_view(bridge_arg32(0)), crypto_view(bridge_arg32(1)), bridge_arg32(2));
    kernel_result(0);
}

void kernel_bridge_sha1_final()
{
    xc_sha1_final(crypto_view(bridge_arg32(0)), crypto_view(bridge_arg32(1)));
    kernel_result(0);
}

void kernel_bridge_rc4_key()
{
    xc_rc4_key(crypto_view(bridge_arg32(0)), bridge_arg32(1), crypto_view(bridge_arg32(2)));
    kernel_result(0);
}

void kernel_bridge_rc4_crypt()
{
    xc_rc4_crypt(crypto_view(bridge_arg32(0)), bridge_arg32(1), crypto_view(bridge_arg32(2)));
    kernel_result(0);
}

void kernel_bridge_XcPKEncPublic()
{
    kernel_result(xbox_XcPKEncPublic(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}
void kernel_bridge_XcPKDecPrivate()
{
    kernel_result(xbox_XcPKDecPrivate(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}
void kernel_bridge_crypto_answer_one() { kernel_result(1); }

void kernel_bridge_XcModExp()
{
    kernel_result(xbox_XcModExp(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(3), bridge_arg32(4)));
}

void kernel_bridge_crypto_ignore_args2() { kernel_result(0); }
