// SHA-1, HMAC-SHA1 and RC4 against published vectors, and the crypto
// exports through the kernel call path.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/rtl/kernel_crypto.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "tests/kit/test_guest.h"
#include "tests/kernel/kernel_test_util.h"

static std::string hex(const uint8_t* p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

static std::string sha1_of(const std::string& msg, size_t chunk)
{
    XcSha1Context c;
    xc_sha1_init((uint8_t*)&c);
    for (size_t i = 0; i < msg.size(); i += chunk)
        xc_sha1_update((uint8_t*)&c, (const uint8_t*)msg.data() + i,
                       (uint32_t)(msg.size() - i < chunk ? msg.size() - i : chunk));
    uint8_t d[20];
    xc_sha1_final((uint8_t*)&c, d);
    return hex(d, 20);
}

TEST(KernelCrypto, sha1_published_digests_in_any_split)
{
    static const struct {
        std::string msg;
        const char* digest;
    } cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases)
        for (size_t chunk : {1, 2, 3, 63, 64, 65, 4096})
            if (c.msg.size() < 100 || chunk >= 63)
                EXPECT_EQ(sha1_of(c.msg, chunk), c.digest) << c.msg.size() << " bytes in chunks of " << chunk;
}

TEST(KernelCrypto, sha1_zero_length_and_null_change_nothing)
{
    XcSha1Context c, before;
    xc_sha1_init((uint8_t*)&c);
    xc_sha1_update((uint8_t*)&c, (const uint8_t*)"ab", 2);
    before = c;
    xc_sha1_update((uint8_t*)&c, (const uint8_t*)"x", 0);
    xc_sha1_update((uint8_t*)&c, nullptr, 5);
    EXPECT_EQ(memcmp(&c, &before, sizeof c), 0);
    xc_sha1_update(nullptr, (const uint8_t*)"x", 1); // no crash
    xc_sha1_init(nullptr);
}

TEST(KernelCrypto, hmac_rfc2202_vectors_and_long_keys)
{
    uint8_t out[20];
    const uint8_t key1[20] = {0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
                              0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b};
    xc_hmac_sha1(key1, 20, (const uint8_t*)"Hi There", 8, nullptr, 0, out);
    EXPECT_EQ(hex(out, 20), "b617318655057264e28bc0b6fb378c8ef146be00");
    // The two data parts are one message.
    xc_hmac_sha1((const uint8_t*)"Jefe", 4, (const uint8_t*)"what do ya want ", 16, (const uint8_t*)"for nothing?", 12,
                 out);
    EXPECT_EQ(hex(out, 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    // An 80-byte key is replaced by its digest.
    std::vector<uint8_t> big(80, 0xaa);
    const char* m = "Test Using Larger Than Block-Size Key - Hash Key First";
    xc_hmac_sha1(big.data(), 80, (const uint8_t*)m, (uint32_t)strlen(m), nullptr, 0, out);
    EXPECT_EQ(hex(out, 20), "aa4ae5e15272d00e95705637ce8a3b55ed402112");

    std::vector<uint8_t> key100(100);
    for (int i = 0; i < 100; i++)
        key100[i] = (uint8_t)(i * 7 + 1);
    XcSha1Context c;
    uint8_t kd[20], a[20], b[20];
    xc_sha1_init((uint8_t*)&c);
    xc_sha1_update((uint8_t*)&c, key100.data(), 100);
    xc_sha1_final((uint8_t*)&c, kd);
    xc_hmac_sha1(key100.data(), 100, (const uint8_t*)"data", 4, nullptr, 0, a);
    xc_hmac_sha1(kd, 20, (const uint8_t*)"da", 2, (const uint8_t*)"ta", 2, b);
    EXPECT_EQ(hex(a, 20), hex(b, 20));

    memset(out, 0x11, 20);
    xc_hmac_sha1(nullptr, 4, (const uint8_t*)"x", 1, nullptr, 0, out);
    EXPECT_EQ(out[0], 0x11) << "no key: nothing written";
}

TEST(KernelCrypto, rc4_published_streams)
{
    static const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
    };
    for (const auto& c : cases) {
        XcRc4State st;
        xc_rc4_key((uint8_t*)&st, (uint32_t)strlen(c.key), (const uint8_t*)c.key);
        std::string data = c.plain;
        // In two pieces: the indexes carry over in the state.
        xc_rc4_crypt((uint8_t*)&st, 3, (uint8_t*)data.data());
        xc_rc4_crypt((uint8_t*)&st, (uint32_t)data.size() - 3, (uint8_t*)data.data() + 3);
        EXPECT_EQ(hex((const uint8_t*)data.data(), data.size()), c.cipher) << c.key;
    }
    XcRc4State st;
    memset(&st, 0x42, sizeof st);
    xc_rc4_key((uint8_t*)&st, 0, (const uint8_t*)"k");
    for (uint8_t b : st.s)
        ASSERT_EQ(b, 0x42) << "key length 0 leaves the state untouched";
    EXPECT_EQ(st.i, 0x42);
}

class KernelCryptoCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        kernel_thunk_reset_for_test();
        kernel_seams_install(nullptr);
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
    }
    void TearDown() override
    {
        kernel_seams_install(nullptr);
        kernel_thunk_reset_for_test();
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
    }
    static uint32_t call_ordinal(uint32_t ordinal, const std::vector<uint32_t>& args)
    {
        return kernel_test_call_ordinal(ordinal, args);
    }
    TestGuest g;
};

TEST_F(KernelCryptoCalls, sha1_rc4_and_stubs_on_guest_memory)
{
    const guest_addr ctx = g.alloc(128) + 1; // unaligned on purpose
    const guest_addr data = g.alloc(16), digest = g.alloc(32);
    g.write_string(data, "abc");
    EXPECT_EQ(call_ordinal(335, {ctx}), 0u);
    EXPECT_EQ(call_ordinal(336, {ctx, data, 1}), 0u);
    EXPECT_EQ(call_ordinal(336, {ctx, data + 1, 2}), 0u);
    EXPECT_EQ(call_ordinal(337, {ctx, digest}), 0u);
    EXPECT_EQ(hex(guest_ptr(digest), 20), "a9993e364706816aba3e25717850c26c9cd0d89d");

    const guest_addr st = g.alloc(260), key = g.alloc(16), text = g.alloc(16);
    g.write_string(key, "Key");
    g.write_string(text, "Plaintext");
    EXPECT_EQ(call_ordinal(338, {st, 3, key}), 0u);
    EXPECT_EQ(call_ordinal(339, {st, 9, text}), 0u);
    EXPECT_EQ(hex(guest_ptr(text), 9), "bbf316e8d940af0ad3");

    // HMAC through the seam that start-up installs.
    KernelSeams s = {};
    s.hmac = xc_hmac_sha1;
    kernel_seams_install(&s);
    g.write_string(key, "Jefe");
    const guest_addr msg = g.alloc(64);
    g.write_string(msg, "what do ya want for nothing?");
    EXPECT_EQ(call_ordinal(340, {key, 4, msg, 28, 0, 0, digest}), 0u);
    EXPECT_EQ(hex(guest_ptr(digest), 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");

    const guest_addr area = g.alloc(64);
    guest_fill(area, 0x5A, 64);
    StderrCapture err;
    EXPECT_EQ(call_ordinal(345, {area, area + 8, area + 16, area + 24, 16}), 0u);
    EXPECT_EQ(call_ordinal(341, {area, area, area}), 0u);
    EXPECT_EQ(call_ordinal(342, {area, area, area}), 0u);
    EXPECT_EQ(call_ordinal(344, {0, 0, 0}), 1u);
    EXPECT_EQ(call_ordinal(351, {area, 1}), 0u);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(guest_ld8(area + i), 0x5A) << "no guest memory written";
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, " WARN  [CRYPTO] XcModExp: stubbed\n"), 1) << out;
    EXPECT_EQ(count_occurrences(out, "XcPKEncPublic: stubbed (no Xbox Live)\n"), 1);
    EXPECT_EQ(count_occurrences(out, "XcPKDecPrivate: stubbed (no Xbox Live)\n"), 1);
}
