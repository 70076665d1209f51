// Splits the download URL and decides, before any connection, whether it may
// be fetched at all.
#include "tools/download/download.h"

#include <windows.h>
#include <winhttp.h>

#include <string.h>

static wchar_t s_extra[DOWNLOAD_PATH_CHARS];

DownloadUrlStatus download_split_url(const wchar_t* url, DownloadUrl* out)
{
    wchar_t scheme[16];
    URL_COMPONENTS uc;
    memset(&uc, 0, sizeof uc);
    uc.dwStructSize = sizeof uc;
    uc.lpszScheme = scheme;
    uc.dwSchemeLength = sizeof scheme / sizeof scheme[0];
    uc.lpszHostName = out->host;
    uc.dwHostNameLength = sizeof out->host / sizeof out->host[0];
    uc.lpszUrlPath = out->path;
    uc.dwUrlPathLength = DOWNLOAD_PATH_CHARS;
    uc.lpszExtraInfo = s_extra;
    uc.dwExtraInfoLength = DOWNLOAD_PATH_CHARS;
    // Credentials are only located, never copied: any at all reject the URL.
    uc.dwUserNameLength = (DWORD)-1;
    uc.dwPasswordLength = (DWORD)-1;
    if (!WinHttpCrackUrl(url, 0, 0, &uc))
        return DOWNLOAD_URL_BAD;
    if ((uc.lpszUserName && uc.dwUserNameLength) || (uc.lpszPassword && uc.dwPasswordLength))
        return DOWNLOAD_URL_BAD;

    // Plain HTTP only ever reaches this machine; everything else goes over TLS.
    if (uc.nScheme == INTERNET_SCHEME_HTTPS) {
        out->secure = 1;
    } else if (uc.nScheme == INTERNET_SCHEME_HTTP &&
               (!wcscmp(out->host, L"127.0.0.1") || !wcscmp(out->host, L"localhost"))) {
        out->secure = 0;
    } else {
        return DOWNLOAD_URL_NOT_HTTPS;
    }
    out->port = uc.nPort;

    const size_t path_len = wcslen(out->path), extra_len = wcslen(s_extra);
    if (path_len + extra_len >= DOWNLOAD_PATH_CHARS)
        return DOWNLOAD_URL_BAD;
    memcpy(out->path + path_len, s_extra, (extra_len + 1) * sizeof(wchar_t));
    return DOWNLOAD_URL_OK;
}
