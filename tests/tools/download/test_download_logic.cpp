// Command line, response checks, request headers and the retry schedule.
#include "tools/download/download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

static const wchar_t* const DIGEST = L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

static int parse(std::vector<std::wstring> words, DownloadArgs* out)
{
    std::vector<const wchar_t*> argv{L"zeph_texture_download.exe"};
    for (const auto& w : words)
        argv.push_back(w.c_str());
    return download_parse_args((int)argv.size(), argv.data(), out);
}

TEST(download_args, accepts_pairs_in_any_order_and_later_pairs_win)
{
    static DownloadArgs a;
    ASSERT_EQ(parse({L"--bytes", L"7", L"--sha256", DIGEST, L"--cache", L"C:\\c", L"--url", L"https://x/a", L"--parent",
                     L"42", L"--bytes", L"18446744073709551615", L"--local", L"C:\\l.bin", L"--cancel", L"C:\\stop"},
                    &a),
              0);
    EXPECT_STREQ(a.url, L"https://x/a");
    EXPECT_STREQ(a.cache, L"C:\\c");
    EXPECT_STREQ(a.local, L"C:\\l.bin");
    EXPECT_STREQ(a.cancel, L"C:\\stop");
    EXPECT_EQ(a.bytes, UINT64_MAX);
    EXPECT_EQ(a.parent, 42u);
}

TEST(download_args, rejects_bad_command_lines)
{
    const std::wstring upper_digest = L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    const std::wstring d63 = std::wstring(DIGEST).substr(0, 63);
    const std::wstring non_hex = L"g" + std::wstring(DIGEST).substr(1);
    const std::wstring long_url = L"https://x/" + std::wstring(DOWNLOAD_PATH_CHARS, L'a');
    struct Case {
        const char* what;
        std::vector<std::wstring> words;
        int code;
    };
    const std::vector<Case> cases = {
        {"valid", {L"--url", L"u", L"--cache", L"c", L"--sha256", DIGEST, L"--bytes", L"1"}, 0},
        {"digest in capitals", {L"--url", L"u", L"--cache", L"c", L"--sha256", upper_digest, L"--bytes", L"1"}, 0},
        {"no arguments", {}, 6},
        {"size 0", {L"--url", L"u", L"--cache", L"c", L"--sha256", DIGEST, L"--bytes", L"0"}, 6},
        {"size not a number", {L"--url", L"u", L"--cache", L"c", L"--sha256", DIGEST, L"--bytes", L"12k"}, 6},
        {"size negative", {L"--url", L"u", L"--cache", L"c", L"--sha256", DIGEST, L"--bytes", L"-1"}, 6},
        {"size overflows",
         {L"--url", L"u", L"--cache", L"c", L"--sha256", DIGEST, L"--bytes", L"18446744073709551616"},
         6},
        {"63-digit digest", {L"--url", L"u", L"--cache", L"c", L"--sha256", d63, L"--bytes", L"1"}, 6},
        {"65-digit digest", {L"--url", L"u", L"--cache", L"c", L"--sha256", upper_digest + L"0", L"--bytes", L"1"}, 6},
        {"non-hex digest", {L"--url", L"u", L"--cache", L"c", L"--sha256", non_hex, L"--bytes", L"1"}, 6},
        {"trailing option", {L"--url", L"u", L"--cache", L"c", L"--sha256", DIGEST, L"--bytes", L"1", L"--parent"}, 6},
        {"unknown option",
         {L"--url", L"u", L"--cache", L"c", L"--sha256", DIGEST, L"--bytes", L"1", L"--fast", L"1"},
         6},
        {"empty url", {L"--url", L"", L"--cache", L"c", L"--sha256", DIGEST, L"--bytes", L"1"}, 6},
        {"no cache", {L"--url", L"u", L"--sha256", DIGEST, L"--bytes", L"1"}, 6},
        {"url too long", {L"--url", long_url, L"--cache", L"c", L"--sha256", DIGEST, L"--bytes", L"1"}, 6},
        {"parent too large",
         {L"--url", L"u", L"--cache", L"c", L"--sha256", DIGEST, L"--bytes", L"1", L"--parent", L"4294967296"},
         6},
    };
    static DownloadArgs a;
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.words, &a), c.code) << c.what;
}

TEST(download_args, cache_paths_and_their_limit)
{
    static DownloadPaths p;
    ASSERT_TRUE(download_form_paths(L"C:\\cache", &p));
    EXPECT_STREQ(p.part, L"C:\\cache\\texture.bin.part");
    EXPECT_STREQ(p.bin, L"C:\\cache\\texture.bin");
    EXPECT_STREQ(p.etag, L"C:\\cache\\texture.bin.etag");
    // The longest name must still fit with its terminator.
    const size_t fits = DOWNLOAD_PATH_CHARS - 1 - wcslen(L"\\texture.bin.etag");
    EXPECT_TRUE(download_form_paths(std::wstring(fits, L'c').c_str(), &p));
    EXPECT_FALSE(download_form_paths(std::wstring(fits + 1, L'c').c_str(), &p));
}

TEST(download_args, one_lock_name_whatever_the_letter_case)
{
    wchar_t lower[DOWNLOAD_MUTEX_CHARS], upper[DOWNLOAD_MUTEX_CHARS];
    download_mutex_name(DIGEST, lower, DOWNLOAD_MUTEX_CHARS);
    download_mutex_name(L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", upper,
                        DOWNLOAD_MUTEX_CHARS);
    EXPECT_EQ(std::wstring(L"Local\\ZephRecompTextureDownload_") + DIGEST, lower);
    EXPECT_STREQ(lower, upper);
}

TEST(download_args, digest_compares_without_regard_to_case)
{
    const uint8_t bytes[] = {0x0a, 0xbc, 0xff};
    char hex[7];
    download_hex_lower(bytes, 3, hex);
    EXPECT_STREQ(hex, "0abcff");
    EXPECT_TRUE(download_digest_equal("0abcff", L"0ABCff"));
    EXPECT_FALSE(download_digest_equal("0abcff", L"0abcfe"));
    EXPECT_FALSE(download_digest_equal("0abcff", L"0abcf"));
    EXPECT_FALSE(download_digest_equal("0abcff", L"0abcff0"));
}

TEST(download_protocol, content_range_must_be_exactly_the_rest)
{
    struct Case {
        const wchar_t* header;
        uint64_t offset, expected;
        DownloadRangeCheck want;
    };
    static const Case cases[] = {
        {L"bytes 1000-1999/2000", 1000, 2000, DOWNLOAD_RANGE_OK},
        {L"bytes 0-1999/2000", 0, 2000, DOWNLOAD_RANGE_OK},
        {L"bytes 1000-1499/2000", 1000, 2000, DOWNLOAD_RANGE_SHORT},
        {L"bytes 0-1999/2000", 1000, 2000, DOWNLOAD_RANGE_INVALID},    // wrong start
        {L"bytes 1000-1999/3000", 1000, 2000, DOWNLOAD_RANGE_INVALID}, // wrong total
        {L"bytes 1000-999/2000", 1000, 2000, DOWNLOAD_RANGE_INVALID},  // last before first
        {L"bytes 1000-2000/2000", 1000, 2000, DOWNLOAD_RANGE_INVALID}, // last past the end
        {L"bytes 1000-1999/*", 1000, 2000, DOWNLOAD_RANGE_INVALID},
        {L"bytes 1000-1999/2000x", 1000, 2000, DOWNLOAD_RANGE_INVALID},
        {L"bytes 1000--1/2000", 1000, 2000, DOWNLOAD_RANGE_INVALID},
        {L"bytes -1000-1999/2000", 1000, 2000, DOWNLOAD_RANGE_INVALID},
        {L"bytes 1000-99999999999999999999/2000", 1000, 2000, DOWNLOAD_RANGE_INVALID},
        {L"items 1000-1999/2000", 1000, 2000, DOWNLOAD_RANGE_INVALID},
        {L"", 1000, 2000, DOWNLOAD_RANGE_INVALID},
    };
    for (const auto& c : cases)
        EXPECT_EQ(download_check_content_range(c.header, c.offset, c.expected), c.want)
            << "header '" << std::string(c.header, c.header + wcslen(c.header)) << "'";
}

TEST(download_protocol, content_length_must_be_exactly_the_rest)
{
    EXPECT_TRUE(download_content_length_ok(L"1000", 1000));
    EXPECT_TRUE(download_content_length_ok(L"18446744073709551615", UINT64_MAX));
    for (const wchar_t* bad : {L"1001", L"999", L"", L"1000 ", L"+1000", L"-1000", L"1e3", L"18446744073709551616"})
        EXPECT_FALSE(download_content_length_ok(bad, 1000));
}

static std::vector<uint8_t> utf16(const std::wstring& text)
{
    std::vector<uint8_t> bytes;
    for (wchar_t c : text) {
        bytes.push_back((uint8_t)(c & 0xFF));
        bytes.push_back((uint8_t)(c >> 8));
    }
    return bytes;
}

TEST(download_protocol, only_a_clean_quoted_etag_is_sent_back)
{
    wchar_t out[DOWNLOAD_ETAG_FILE_MAX / 2 + 1];
    std::vector<uint8_t> good = utf16(L"\"v1-\u00e9\"");
    ASSERT_TRUE(download_etag_from_file(good.data(), good.size(), out, 2048));
    EXPECT_STREQ(out, L"\"v1-\u00e9\"");
    std::vector<uint8_t> odd = good;
    odd.push_back('x');
    const std::vector<std::vector<uint8_t>> bad = {
        odd, utf16(L"\"v1\"\nX-Evil: 1"), utf16(L"\"v1\r\""), utf16(L"W/\"v1\""), utf16(L"v1"), {},
    };
    for (const auto& b : bad)
        EXPECT_FALSE(download_etag_from_file(b.data(), b.size(), out, 2048));
    // The longest tag the file may hold still fits.
    std::vector<uint8_t> longest = utf16(L"\"" + std::wstring(DOWNLOAD_ETAG_FILE_MAX / 2 - 1, L'a'));
    EXPECT_TRUE(download_etag_from_file(longest.data(), longest.size(), out, 2048));
}

TEST(download_protocol, request_headers)
{
    wchar_t h[DOWNLOAD_HEADERS_CHARS];
    ASSERT_TRUE(download_build_headers(0, L"\"v1\"", h, DOWNLOAD_HEADERS_CHARS));
    EXPECT_STREQ(h, L"Accept-Encoding: identity\r\n");
    ASSERT_TRUE(download_build_headers(1000, nullptr, h, DOWNLOAD_HEADERS_CHARS));
    EXPECT_STREQ(h, L"Accept-Encoding: identity\r\nRange: bytes=1000-\r\n");
    ASSERT_TRUE(download_build_headers(UINT64_MAX, L"\"v1\"", h, DOWNLOAD_HEADERS_CHARS));
    EXPECT_STREQ(h, L"Accept-Encoding: identity\r\nRange: bytes=18446744073709551615-\r\n"
                    L"If-Range: \"v1\"\r\n");
    // The longest stored tag fits with room to spare.
    const std::wstring tag = L"\"" + std::wstring(2046, L'a');
    EXPECT_TRUE(download_build_headers(UINT64_MAX, tag.c_str(), h, DOWNLOAD_HEADERS_CHARS));
    EXPECT_EQ(download_stage_word(DOWNLOAD_STAGE_RESTARTING), std::string("RESTARTING"));
}

// A plain-HTTP download follows a redirect only on its own host and port.
TEST(download_protocol, redirects_stay_on_the_loopback_host)
{
    static const struct {
        const wchar_t* location;
        const wchar_t* path; // null: not followed
    } cases[] = {
        {L"/next.bin", L"/next.bin"},
        {L"/a/b?x=1#frag", L"/a/b?x=1"},
        {L"http://127.0.0.1:8080/t", L"/t"},
        {L"HTTP://127.0.0.1:8080/t?q", L"/t?q"},
        {L"http://127.0.0.1:8080", L"/"},
        {L"http://127.0.0.1:8080?q=2", L"/?q=2"},
        {L"http://127.0.0.1:8081/t", nullptr}, // another port
        {L"http://127.0.0.1/t", nullptr},      // port 80 is another port
        {L"http://localhost:8080/t", nullptr}, // another name, even for this machine
        {L"http://127.0.0.2:8080/t", nullptr},
        {L"http://evil.example:8080/t", nullptr},
        {L"http://127.0.0.1.evil:8080/t", nullptr},
        {L"http://u:p@127.0.0.1:8080/t", nullptr}, // credentials
        {L"http://evil@127.0.0.1:8080/t", nullptr},
        {L"http://127.0.0.1:08080x/t", nullptr},
        {L"http://127.0.0.1:/t", nullptr},
        {L"http://127.0.0.1:4294975376/t", nullptr}, // wraps to 8080 in 32 bits
        {L"https://127.0.0.1:8080/t", nullptr},      // another scheme needs another session
        {L"//127.0.0.1:8080/t", nullptr},
        {L"next.bin", nullptr},
        {L"/a b", nullptr},
        {L"/a\r\nX-Evil: 1", nullptr},
        {L"/\u00e9", nullptr},
        {L"", nullptr},
    };
    for (const auto& c : cases) {
        wchar_t out[64] = L"unchanged";
        const int r = download_redirect_path(c.location, L"127.0.0.1", 8080, out, 64);
        EXPECT_EQ(r, c.path ? 1 : 0) << c.location;
        if (c.path && r)
            EXPECT_STREQ(out, c.path) << c.location;
    }
    wchar_t out[64];
    EXPECT_EQ(download_redirect_path(L"http://LocalHost:80/x", L"localhost", 80, out, 64), 1);
    EXPECT_STREQ(out, L"/x");
    EXPECT_EQ(download_redirect_path(L"http://[::1]:80/x", L"[::1]", 80, out, 64), 1);
    EXPECT_EQ(download_redirect_path(L"http://[::1:80/x", L"[::1", 80, out, 64), 0) << "unclosed bracket";
    // A path too long for the buffer is not cut.
    EXPECT_EQ(download_redirect_path(L"/12345678", L"127.0.0.1", 80, out, 9), 0);
    EXPECT_EQ(download_redirect_path(L"/1234567", L"127.0.0.1", 80, out, 9), 1);
    EXPECT_EQ(download_redirect_path(L"http://127.0.0.1?1234567", L"127.0.0.1", 80, out, 9), 0);
}

// A scripted attempt sequence on a fake clock.
struct RetryScript {
    std::vector<int> results; // one per attempt
    size_t attempts = 0;
    uint64_t now_ms = 0;
    uint64_t stop_at_ms = UINT64_MAX;
    std::vector<uint64_t> attempt_times;
};

static int script_attempt(void* ctx)
{
    auto* s = (RetryScript*)ctx;
    s->attempt_times.push_back(s->now_ms);
    return s->results[s->attempts++];
}
static int script_should_stop(void* ctx) { return ((RetryScript*)ctx)->now_ms >= ((RetryScript*)ctx)->stop_at_ms; }
static void script_sleep(void* ctx, uint32_t ms) { ((RetryScript*)ctx)->now_ms += ms; }

static int run_script(RetryScript* s)
{
    const DownloadRetryOps ops = {script_attempt, script_should_stop, script_sleep, s};
    return download_retry(&ops);
}

TEST(download_retry, waits_1_2_4_and_8_seconds)
{
    RetryScript s;
    s.results = {1, 1, 1, 1};
    EXPECT_EQ(run_script(&s), 1);
    EXPECT_EQ(s.attempt_times, (std::vector<uint64_t>{0, 1000, 3000, 7000}));
    EXPECT_EQ(s.now_ms, 15000u); // the wait follows the fourth failure too
}

TEST(download_retry, success_or_a_fatal_failure_ends_the_attempts)
{
    RetryScript ok;
    ok.results = {1, 0, 1, 1};
    EXPECT_EQ(run_script(&ok), 0);
    EXPECT_EQ(ok.attempt_times, (std::vector<uint64_t>{0, 1000}));
    RetryScript fatal;
    fatal.results = {1, 1, 3, 1};
    EXPECT_EQ(run_script(&fatal), 3);
    EXPECT_EQ(fatal.attempts, 3u);
    EXPECT_EQ(fatal.now_ms, 3000u);
}

TEST(download_retry, a_stop_ends_the_wait_early)
{
    RetryScript s;
    s.results = {1, 1, 1, 1};
    s.stop_at_ms = 1500;
    EXPECT_EQ(run_script(&s), 1);
    EXPECT_EQ(s.attempts, 2u);
    EXPECT_EQ(s.now_ms, 1500u);
    RetryScript at_start;
    at_start.stop_at_ms = 0;
    EXPECT_EQ(run_script(&at_start), 1);
    EXPECT_EQ(at_start.attempts, 0u);
}
