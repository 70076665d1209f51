// The download tool's portable input handling: the Content-Range and
// Content-Length checks, the stored ETag and the request headers built from
// it, the command line (URL, cache folder, digest, sizes) with the cache
// paths and the instance name, and the Location of a redirect. Input: a selector byte, eight bytes of
// numbers, then UTF-16LE text (NUL-separated arguments for the command line).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "fuzz/support/fuzz_expect.h"
#include "tools/download/download.h"

static bool fuzz_terminated(const wchar_t* s, size_t cap) { return wcsnlen(s, cap) < cap; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    const uint8_t selector = data[0];
    uint32_t a, b;
    std::memcpy(&a, data + 1, 4);
    std::memcpy(&b, data + 5, 4);
    const uint8_t* rest = data + 9;
    const size_t rest_size = size - 9;
    std::vector<wchar_t> text;
    for (size_t i = 0; i + 1 < rest_size; i += 2)
        text.push_back((wchar_t)(rest[i] | rest[i + 1] << 8));
    text.push_back(0);

    switch (selector % 5) {
    case 0: {
        // Small numbers so that matching ranges are reachable.
        const uint64_t offset = a % 4096, expected = b % 8192;
        const DownloadRangeCheck r = download_check_content_range(text.data(), offset, expected);
        fuzz_expect(r != DOWNLOAD_RANGE_OK || offset < expected, "range accepted past the archive's end");
        download_content_length_ok(text.data(), expected - offset);
        break;
    }
    case 1: {
        static wchar_t etag[DOWNLOAD_ETAG_FILE_MAX / 2 + 1];
        const size_t cap = 1 + a % (sizeof etag / sizeof etag[0]);
        if (download_etag_from_file(rest, rest_size, etag, cap)) {
            fuzz_expect(fuzz_terminated(etag, cap) && etag[0] == L'"', "stored tag accepted unterminated or unquoted");
            fuzz_expect(!std::wcschr(etag, L'\r') && !std::wcschr(etag, L'\n'), "stored tag with a line break");
        }
        wchar_t headers[DOWNLOAD_HEADERS_CHARS];
        const size_t hcap = 1 + b % DOWNLOAD_HEADERS_CHARS;
        if (download_build_headers(a, etag[0] ? etag : nullptr, headers, hcap))
            fuzz_expect(fuzz_terminated(headers, hcap), "header block unterminated");
        etag[0] = 0;
        break;
    }
    case 2: {
        std::vector<const wchar_t*> argv{L"zeph_texture_download"};
        for (size_t i = 0; i + 1 < text.size(); i++)
            if (i == 0 || text[i - 1] == 0)
                argv.push_back(&text[i]);
        static DownloadArgs args;
        if (download_parse_args((int)argv.size(), argv.data(), &args) == 0) {
            fuzz_expect(args.url[0] && args.cache[0] && args.bytes && std::wcslen(args.sha256) == DOWNLOAD_DIGEST_CHARS,
                        "incomplete arguments accepted");
            static DownloadPaths paths;
            if (download_form_paths(args.cache, &paths))
                fuzz_expect(fuzz_terminated(paths.part, DOWNLOAD_PATH_CHARS) &&
                                fuzz_terminated(paths.etag, DOWNLOAD_PATH_CHARS),
                            "cache path unterminated");
        }
        break;
    }
    case 3: {
        // The next request line's path: on the same host and port only, and
        // nothing there but visible ASCII.
        static wchar_t path[DOWNLOAD_PATH_CHARS];
        const size_t cap = a % (DOWNLOAD_PATH_CHARS + 1);
        const wchar_t* host = (b & 1) ? L"127.0.0.1" : L"localhost";
        if (download_redirect_path(text.data(), host, (uint16_t)(b >> 16), path, cap)) {
            fuzz_expect(fuzz_terminated(path, cap) && path[0] == L'/', "redirect path unterminated or relative");
            for (const wchar_t* c = path; *c; c++)
                fuzz_expect(*c > 0x20 && *c < 0x7F && *c != L'#', "redirect path holds 0x%X", (unsigned)*c);
        }
        break;
    }
    default: {
        wchar_t name[DOWNLOAD_MUTEX_CHARS];
        const size_t cap = a % (DOWNLOAD_MUTEX_CHARS + 1);
        download_mutex_name(text.data(), name, cap);
        fuzz_expect(cap == 0 || fuzz_terminated(name, cap), "instance name unterminated");
        char hex[2 * 32 + 1];
        download_hex_lower(rest, rest_size < 32 ? rest_size : 32, hex);
        download_digest_equal(hex, text.data());
        break;
    }
    }
    return 0;
}
