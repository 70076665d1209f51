// One download attempt over WinHTTP into texture.bin.part: a fresh GET, or a
// ranged resume guarded by the entity tag of the response that wrote the part.
#include "tools/download/download.h"

#include <windows.h>
#include <winhttp.h>

#include <stdio.h>
#include <string.h>

static DownloadUrl s_url;
static uint8_t s_block[DOWNLOAD_READ_BLOCK];
static wchar_t s_location[DOWNLOAD_PATH_CHARS];
static wchar_t s_next_path[DOWNLOAD_PATH_CHARS];

// receive_into_part's answer when the response is a redirect to follow:
// s_next_path holds the path to ask for next.
enum {
    DOWNLOAD_HTTP_REDIRECT = -1
};

static int is_redirect(DWORD status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

static int truncate_file(HANDLE file)
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    return SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// The stored entity tag, if it is fit to send; 1 when `out` holds one.
static int read_etag_file(const wchar_t* path, wchar_t* out, size_t cap)
{
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    uint8_t bytes[DOWNLOAD_ETAG_FILE_MAX];
    DWORD got = 0;
    const BOOL ok = ReadFile(file, bytes, sizeof bytes, &got, nullptr);
    CloseHandle(file);
    return ok && download_etag_from_file(bytes, got, out, cap);
}

static void write_etag_file(const wchar_t* path, const wchar_t* tag)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const DWORD bytes = (DWORD)(wcslen(tag) * sizeof(wchar_t));
    DWORD put = 0;
    WriteFile(file, tag, bytes, &put, nullptr);
    CloseHandle(file);
}

// A response header as text; 0 when absent or too long for `cap` characters.
static int query_header(HINTERNET request, DWORD which, wchar_t* out, DWORD cap)
{
    DWORD size = cap * sizeof(wchar_t);
    return WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, out, &size, WINHTTP_NO_HEADER_INDEX);
}

struct DownloadAttempt {
    HINTERNET session, connect;
    HANDLE part;
    uint64_t offset;
};

// Steps after the request is sent: status, range and size checks, etag, body.
static int receive_into_part(HINTERNET request, DownloadAttempt* at)
{
    const DownloadArgs* args = download_args();
    const DownloadPaths* paths = download_paths();

    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return DOWNLOAD_EXIT_FAILED;

    if (status == 206) {
        wchar_t range[256];
        const DownloadRangeCheck check = query_header(request, WINHTTP_QUERY_CONTENT_RANGE, range, 256)
                                             ? download_check_content_range(range, at->offset, args->bytes)
                                             : DOWNLOAD_RANGE_INVALID;
        if (check == DOWNLOAD_RANGE_INVALID) {
            download_set_message(DOWNLOAD_MSG_BAD_RANGE);
            return DOWNLOAD_EXIT_FATAL;
        }
        if (check == DOWNLOAD_RANGE_SHORT)
            return DOWNLOAD_EXIT_FATAL;
    } else if (status == 200) {
        if (at->offset != 0) {
            // The server ignored the range (or the tag no longer matched):
            // this is the whole archive again.
            if (!truncate_file(at->part))
                return DOWNLOAD_EXIT_FAILED;
            download_set_stage(DOWNLOAD_STAGE_RESTARTING);
            download_set_progress(0);
            at->offset = 0;
        }
    } else if (status == 416 && at->offset != 0) {
        if (truncate_file(at->part))
            DeleteFileW(paths->etag);
        return DOWNLOAD_EXIT_FAILED;
    } else if (!s_url.secure && is_redirect(status) &&
               query_header(request, WINHTTP_QUERY_LOCATION, s_location, DOWNLOAD_PATH_CHARS) &&
               download_redirect_path(s_location, s_url.host, s_url.port, s_next_path, DOWNLOAD_PATH_CHARS)) {
        // Plain HTTP follows redirects by hand, and only on its own loopback
        // host: the host's own following would go to any host at all.
        return DOWNLOAD_HTTP_REDIRECT;
    } else {
        download_set_message(DOWNLOAD_MSG_NO_PACK);
        return DOWNLOAD_EXIT_FAILED;
    }

    // Content-Length is optional, but when present it must be exactly the rest.
    wchar_t length[64];
    const int has_length = query_header(request, WINHTTP_QUERY_CONTENT_LENGTH, length, 64);
    if ((has_length && !download_content_length_ok(length, args->bytes - at->offset)) ||
        (!has_length && GetLastError() == ERROR_INSUFFICIENT_BUFFER)) {
        download_set_message(DOWNLOAD_MSG_BAD_SIZE);
        return DOWNLOAD_EXIT_FATAL;
    }

    DeleteFileW(paths->etag);
    wchar_t tag[DOWNLOAD_ETAG_HEADER_MAX / sizeof(wchar_t)];
    if (query_header(request, WINHTTP_QUERY_ETAG, tag, DOWNLOAD_ETAG_HEADER_MAX / sizeof(wchar_t)) && tag[0] == L'"')
        write_etag_file(paths->etag, tag);

    LARGE_INTEGER pos;
    pos.QuadPart = (LONGLONG)at->offset;
    if (!SetFilePointerEx(at->part, pos, nullptr, FILE_BEGIN))
        return DOWNLOAD_EXIT_FAILED;
    while (!download_should_stop()) {
        DWORD got = 0;
        if (!WinHttpReadData(request, s_block, sizeof s_block, &got))
            return DOWNLOAD_EXIT_FAILED;
        if (got == 0)
            break;
        // Never let a server grow the part past the expected archive size.
        if (got > args->bytes - at->offset)
            return DOWNLOAD_EXIT_FATAL;
        DWORD put = 0;
        if (!WriteFile(at->part, s_block, got, &put, nullptr) || put != got) {
            download_set_message(DOWNLOAD_MSG_CACHE_WRITE);
            return DOWNLOAD_EXIT_FATAL;
        }
        at->offset += got;
        download_set_progress(at->offset);
    }
    if (at->offset != args->bytes)
        return DOWNLOAD_EXIT_FAILED;
    return download_should_stop() ? DOWNLOAD_EXIT_FAILED : DOWNLOAD_EXIT_READY;
}

// A GET for path, put into the shared slot; null on failure.
static HINTERNET open_request(HINTERNET connect, const wchar_t* path)
{
    HINTERNET request = WinHttpOpenRequest(connect, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, s_url.secure ? WINHTTP_FLAG_SECURE : 0);
    if (!request)
        return nullptr;
    // HTTPS never falls back to HTTP; plain HTTP (loopback only) follows its
    // redirects itself, so that it cannot be led to another host.
    DWORD policy =
        s_url.secure ? WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP : WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy)) {
        WinHttpCloseHandle(request);
        return nullptr;
    }
    download_put_request(request);
    return request;
}

// From the open request on: the part file, headers, send and receive.
static int request_into_part(HINTERNET request, DownloadAttempt* at)
{
    const DownloadArgs* args = download_args();
    const DownloadPaths* paths = download_paths();

    at->part = CreateFileW(paths->part, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    LARGE_INTEGER size;
    if (at->part == INVALID_HANDLE_VALUE || !GetFileSizeEx(at->part, &size)) {
        download_set_message(DOWNLOAD_MSG_CACHE_OPEN);
        return DOWNLOAD_EXIT_FATAL;
    }
    at->offset = (uint64_t)size.QuadPart;

    static wchar_t etag[DOWNLOAD_ETAG_FILE_MAX / 2 + 1];
    const wchar_t* send_tag = nullptr;
    if (at->offset >= args->bytes) {
        // A part this long is not the archive (it failed verification): start over.
        if (!truncate_file(at->part))
            return DOWNLOAD_EXIT_FAILED;
        at->offset = 0;
    }
    if (at->offset == 0) {
        download_set_stage(DOWNLOAD_STAGE_DOWNLOADING);
        download_set_progress(0);
    } else {
        if (read_etag_file(paths->etag, etag, sizeof etag / sizeof etag[0]))
            send_tag = etag;
        download_set_stage(DOWNLOAD_STAGE_RESUMING);
        download_set_progress(at->offset);
        printf("EVENT Resume offset=%llu\n", (unsigned long long)at->offset);
    }
    static wchar_t headers[DOWNLOAD_HEADERS_CHARS];
    if (!download_build_headers(at->offset, send_tag, headers, DOWNLOAD_HEADERS_CHARS))
        return DOWNLOAD_EXIT_FAILED;

    for (int hop = 0;; hop++) {
        if (download_should_stop())
            return DOWNLOAD_EXIT_FAILED;
        if (!WinHttpSendRequest(request, headers, (DWORD)-1L, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(request, nullptr))
            return DOWNLOAD_EXIT_FAILED;
        const int r = receive_into_part(request, at);
        if (r != DOWNLOAD_HTTP_REDIRECT)
            return r;
        if (hop == DOWNLOAD_REDIRECTS) {
            download_set_message(DOWNLOAD_MSG_NO_PACK);
            return DOWNLOAD_EXIT_FAILED;
        }
        // The slot hands each request to exactly one closer; a stop may
        // have taken this one already.
        download_close_request(download_take_request());
        request = open_request(at->connect, s_next_path);
        if (!request)
            return DOWNLOAD_EXIT_FAILED;
    }
}

int download_http(void)
{
    const DownloadUrlStatus url = download_split_url(download_args()->url, &s_url);
    if (url == DOWNLOAD_URL_NOT_HTTPS)
        download_set_message(DOWNLOAD_MSG_HTTPS);
    if (url != DOWNLOAD_URL_OK)
        return DOWNLOAD_EXIT_FATAL;

    // Loopback plain HTTP never goes through a proxy: it must not leave the machine.
    const DWORD access = s_url.secure ? WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY;
    DownloadAttempt at = {nullptr, nullptr, INVALID_HANDLE_VALUE, 0};
    HINTERNET request = nullptr;
    int r = DOWNLOAD_EXIT_FAILED;

    at.session = WinHttpOpen(L"ZephRecomp-Setup/1.0", access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!at.session || !WinHttpSetTimeouts(at.session, 10000, 10000, 10000, 15000))
        goto done;
    at.connect = WinHttpConnect(at.session, s_url.host, s_url.port, 0);
    if (!at.connect)
        goto done;
    request = open_request(at.connect, s_url.path);
    if (!request)
        goto done;
    r = request_into_part(request, &at);

done:
    if (at.part != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(at.part);
        CloseHandle(at.part);
    }
    // Whichever request is in the slot now (a redirect may have replaced the first).
    if (request)
        download_close_request(download_take_request());
    if (at.connect)
        WinHttpCloseHandle(at.connect);
    if (at.session)
        WinHttpCloseHandle(at.session);
    return r;
}
