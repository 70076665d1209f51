// SHA-256 of an archive through BCrypt, read in 1 MiB blocks so the pack is
// never held in memory and a stop is seen between blocks.
#include "tools/download/download.h"

#include <windows.h>
#include <bcrypt.h>

#include <stdlib.h>

// Hashes the open file to its end, reporting progress; 0 on a stop or error.
static int hash_file(HANDLE file, char* hex_out, uint64_t* hashed_out)
{
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    uint8_t* buffer = nullptr;
    int ok = 0;
    uint64_t hashed = 0;

    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        goto done;
    if (BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) != 0)
        goto done;
    buffer = (uint8_t*)malloc(DOWNLOAD_HASH_BLOCK);
    if (!buffer)
        goto done;
    download_set_stage(DOWNLOAD_STAGE_VERIFYING);
    download_set_progress(0);
    for (;;) {
        if (download_should_stop())
            goto done;
        DWORD got = 0;
        if (!ReadFile(file, buffer, DOWNLOAD_HASH_BLOCK, &got, nullptr))
            goto done;
        if (got == 0)
            break;
        if (BCryptHashData(hash, buffer, got, 0) != 0)
            goto done;
        hashed += got;
        download_add_progress(got);
    }
    {
        uint8_t digest[32];
        if (BCryptFinishHash(hash, digest, sizeof digest, 0) != 0)
            goto done;
        download_hex_lower(digest, sizeof digest, hex_out);
    }
    *hashed_out = hashed;
    ok = 1;
done:
    free(buffer);
    if (hash)
        BCryptDestroyHash(hash);
    if (alg)
        BCryptCloseAlgorithmProvider(alg, 0);
    return ok;
}

int download_sha256_hex(const wchar_t* path)
{
    const DownloadArgs* args = download_args();
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    int ok = 0;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && (uint64_t)size.QuadPart == args->bytes) {
        char hex[2 * 32 + 1];
        uint64_t hashed = 0;
        ok = hash_file(file, hex, &hashed) && hashed == args->bytes && download_digest_equal(hex, args->sha256);
    }
    CloseHandle(file);
    return ok;
}
