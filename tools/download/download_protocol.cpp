// What the tool accepts from the server and from its own etag file, and the
// request headers it sends.
#include "tools/download/download.h"

#include <stdio.h>
#include <string.h>

// Reads one run of decimal digits; no sign, no spaces, no overflow.
static const wchar_t* read_u64(const wchar_t* p, uint64_t* out)
{
    if (*p < L'0' || *p > L'9')
        return nullptr;
    uint64_t v = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        const uint64_t d = (uint64_t)(*p - L'0');
        if (v > (UINT64_MAX - d) / 10)
            return nullptr;
        v = v * 10 + d;
    }
    *out = v;
    return p;
}

DownloadRangeCheck download_check_content_range(const wchar_t* header, uint64_t offset, uint64_t expected)
{
    // "bytes FIRST-LAST/TOTAL" and nothing else: anything looser could let a
    // confused server's bytes land at the wrong place in the part file.
    static const wchar_t unit[] = L"bytes ";
    if (wcsncmp(header, unit, wcslen(unit)) != 0)
        return DOWNLOAD_RANGE_INVALID;
    uint64_t first = 0, last = 0, total = 0;
    const wchar_t* p = read_u64(header + wcslen(unit), &first);
    if (!p || *p != L'-')
        return DOWNLOAD_RANGE_INVALID;
    p = read_u64(p + 1, &last);
    if (!p || *p != L'/')
        return DOWNLOAD_RANGE_INVALID;
    p = read_u64(p + 1, &total);
    if (!p || *p != 0)
        return DOWNLOAD_RANGE_INVALID;
    if (first != offset || total != expected || first > last || last >= total)
        return DOWNLOAD_RANGE_INVALID;
    if (last + 1 != expected)
        return DOWNLOAD_RANGE_SHORT;
    return DOWNLOAD_RANGE_OK;
}

int download_content_length_ok(const wchar_t* header, uint64_t remaining)
{
    uint64_t v = 0;
    const wchar_t* p = read_u64(header, &v);
    return p && *p == 0 && v == remaining;
}

int download_etag_from_file(const uint8_t* bytes, size_t n, wchar_t* out, size_t cap)
{
    // Stored as UTF-16LE, no byte-order mark, no terminator. A tag that could
    // break the header block (line breaks) or is not a strong quoted tag is
    // not sent: without If-Range the digest still catches a changed file.
    if (n == 0 || n % 2 != 0 || n / 2 >= cap)
        return 0;
    const size_t chars = n / 2;
    for (size_t i = 0; i < chars; ++i) {
        const wchar_t c = (wchar_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (c == L'\r' || c == L'\n')
            return 0;
        out[i] = c;
    }
    out[chars] = 0;
    return out[0] == L'"';
}

int download_build_headers(uint64_t offset, const wchar_t* etag, wchar_t* out, size_t cap)
{
    int n = swprintf(out, cap, L"Accept-Encoding: identity\r\n");
    if (n < 0)
        return 0;
    size_t used = (size_t)n;
    if (offset > 0) {
        n = swprintf(out + used, cap - used, L"Range: bytes=%llu-\r\n", (unsigned long long)offset);
        if (n < 0)
            return 0;
        used += (size_t)n;
        if (etag) {
            n = swprintf(out + used, cap - used, L"If-Range: %ls\r\n", etag);
            if (n < 0)
                return 0;
        }
    }
    return 1;
}

const char* download_stage_word(uint32_t stage)
{
    static const char* const words[] = {"CHECKING", "WAITING", "DOWNLOADING", "RESUMING", "VERIFYING", "RESTARTING"};
    return stage < sizeof words / sizeof words[0] ? words[stage] : "CHECKING";
}

// ---- Redirects of a plain-HTTP (loopback) download

static wchar_t lower_ascii(wchar_t c) { return c >= L'A' && c <= L'Z' ? (wchar_t)(c + 32) : c; }

static int same_host(const wchar_t* a, size_t n, const wchar_t* host)
{
    if (wcslen(host) != n)
        return 0;
    for (size_t i = 0; i < n; i++)
        if (lower_ascii(a[i]) != lower_ascii(host[i]))
            return 0;
    return 1;
}

// Appends src up to its fragment as it goes on the request line: visible
// ASCII only, so no header can be smuggled in after it.
static int append_visible(const wchar_t* src, wchar_t* out, size_t at, size_t cap)
{
    for (; *src && *src != L'#'; src++) {
        if (*src < 0x21 || *src > 0x7E || at + 1 >= cap)
            return 0;
        out[at++] = *src;
    }
    out[at] = 0;
    return 1;
}

int download_redirect_path(const wchar_t* location, const wchar_t* host, uint16_t port, wchar_t* out, size_t cap)
{
    if (!location || !host || !out || cap < 2)
        return 0;
    if (location[0] == L'/' && location[1] != L'/')
        return append_visible(location, out, 0, cap);

    static const wchar_t scheme[] = L"http://";
    for (size_t i = 0; scheme[i]; i++)
        if (lower_ascii(location[i]) != scheme[i])
            return 0;
    const wchar_t* authority = location + wcslen(scheme);
    const wchar_t* end = authority;
    while (*end && *end != L'/' && *end != L'?' && *end != L'#')
        end++;
    // The host ends at the port's colon, past a bracketed address.
    const wchar_t* scan = authority;
    if (*scan == L'[') {
        while (scan < end && *scan != L']')
            scan++;
        if (scan == end)
            return 0;
    }
    const wchar_t* colon = nullptr;
    for (; scan < end; scan++) {
        if (*scan == L'@')
            return 0; // credentials
        if (*scan == L':' && !colon)
            colon = scan;
    }
    uint32_t to_port = 80;
    if (colon) {
        if (colon + 1 == end || end - colon > 6)
            return 0;
        to_port = 0;
        for (const wchar_t* d = colon + 1; d < end; d++) {
            if (*d < L'0' || *d > L'9')
                return 0;
            to_port = to_port * 10 + (uint32_t)(*d - L'0');
        }
    }
    const wchar_t* host_end = colon ? colon : end;
    if (host_end == authority || !same_host(authority, (size_t)(host_end - authority), host) || to_port != port)
        return 0;
    if (*end == L'/')
        return append_visible(end, out, 0, cap);
    // "http://host" or "http://host?q": the root, then the query.
    out[0] = L'/';
    return append_visible(end, out, 1, cap);
}
