// Command line, cache file names, digest text and the single-instance name.
#include "tools/download/download.h"

#include <string.h>

static int copy_value(const wchar_t* value, wchar_t* out, size_t cap)
{
    const size_t n = wcslen(value);
    if (n >= cap)
        return 0;
    memcpy(out, value, (n + 1) * sizeof(wchar_t));
    return 1;
}

// Unsigned decimal, digits only; no sign, no spaces, no overflow.
static int parse_u64(const wchar_t* text, uint64_t* out)
{
    if (!*text)
        return 0;
    uint64_t v = 0;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p < L'0' || *p > L'9')
            return 0;
        const uint64_t d = (uint64_t)(*p - L'0');
        if (v > (UINT64_MAX - d) / 10)
            return 0;
        v = v * 10 + d;
    }
    *out = v;
    return 1;
}

static int is_hex_digit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

int download_parse_args(int argc, const wchar_t* const* argv, DownloadArgs* out)
{
    memset(out, 0, sizeof *out);
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return DOWNLOAD_EXIT_BAD_ARGS;
        const wchar_t* opt = argv[i];
        const wchar_t* val = argv[i + 1];
        int ok = 0;
        if (!wcscmp(opt, L"--url")) {
            ok = copy_value(val, out->url, DOWNLOAD_PATH_CHARS);
        } else if (!wcscmp(opt, L"--cache")) {
            ok = copy_value(val, out->cache, DOWNLOAD_PATH_CHARS);
        } else if (!wcscmp(opt, L"--local")) {
            ok = copy_value(val, out->local, DOWNLOAD_PATH_CHARS);
        } else if (!wcscmp(opt, L"--cancel")) {
            ok = copy_value(val, out->cancel, DOWNLOAD_PATH_CHARS);
        } else if (!wcscmp(opt, L"--sha256")) {
            ok = copy_value(val, out->sha256, DOWNLOAD_DIGEST_CHARS + 1);
        } else if (!wcscmp(opt, L"--bytes")) {
            ok = parse_u64(val, &out->bytes);
        } else if (!wcscmp(opt, L"--parent")) {
            uint64_t pid = 0;
            ok = parse_u64(val, &pid) && pid <= UINT32_MAX;
            out->parent = (uint32_t)pid;
        }
        if (!ok)
            return DOWNLOAD_EXIT_BAD_ARGS;
    }
    if (!out->url[0] || !out->cache[0] || out->bytes == 0)
        return DOWNLOAD_EXIT_BAD_ARGS;
    if (wcslen(out->sha256) != DOWNLOAD_DIGEST_CHARS)
        return DOWNLOAD_EXIT_BAD_ARGS;
    for (int i = 0; i < DOWNLOAD_DIGEST_CHARS; ++i) {
        if (!is_hex_digit(out->sha256[i]))
            return DOWNLOAD_EXIT_BAD_ARGS;
    }
    return 0;
}

static int join(const wchar_t* folder, const wchar_t* name, wchar_t* out)
{
    const size_t a = wcslen(folder), b = wcslen(name);
    if (a + 1 + b >= DOWNLOAD_PATH_CHARS)
        return 0;
    memcpy(out, folder, a * sizeof(wchar_t));
    out[a] = L'\\';
    memcpy(out + a + 1, name, (b + 1) * sizeof(wchar_t));
    return 1;
}

int download_form_paths(const wchar_t* cache, DownloadPaths* out)
{
    return join(cache, L"texture.bin.part", out->part) && join(cache, L"texture.bin", out->bin) &&
           join(cache, L"texture.bin.etag", out->etag);
}

void download_mutex_name(const wchar_t* sha256, wchar_t* out, size_t cap)
{
    static const wchar_t prefix[] = L"Local\\ZephRecompTextureDownload_";
    size_t n = 0;
    for (const wchar_t* p = prefix; *p && n + 1 < cap; ++p)
        out[n++] = *p;
    for (const wchar_t* p = sha256; *p && n + 1 < cap; ++p)
        out[n++] = (*p >= L'A' && *p <= L'Z') ? (wchar_t)(*p - L'A' + L'a') : *p;
    if (cap)
        out[n] = 0;
}

void download_hex_lower(const uint8_t* bytes, size_t n, char* out)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * n] = 0;
}

int download_digest_equal(const char* lower_hex, const wchar_t* expected)
{
    size_t i = 0;
    for (; lower_hex[i] && expected[i]; ++i) {
        wchar_t e = expected[i];
        if (e >= L'A' && e <= L'Z')
            e = (wchar_t)(e - L'A' + L'a');
        if ((wchar_t)lower_hex[i] != e)
            return 0;
    }
    return lower_hex[i] == 0 && expected[i] == 0;
}
