// SHA-256 of a file through the BCrypt provider, compared with the build's
// expected title digest.
#include "tools/import/import.h"

#include <windows.h>
#include <bcrypt.h>
#include <string.h>

static uint8_t s_hash_buffer[IMPORT_CHUNK_BYTES];

static bool import_hash_handle(HANDLE file, uint8_t digest[32], bool* read_failed)
{
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0));
    ok = ok && BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0));
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(file, s_hash_buffer, IMPORT_CHUNK_BYTES, &got, nullptr)) {
            *read_failed = true;
            break;
        }
        if (got == 0)
            break;
        ok = BCRYPT_SUCCESS(BCryptHashData(hash, s_hash_buffer, got, 0));
    }
    ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, 32, 0));
    if (hash)
        BCryptDestroyHash(hash);
    if (alg)
        BCryptCloseAlgorithmProvider(alg, 0);
    return ok;
}

int import_sha256_file(const wchar_t* path)
{
    uint8_t expected[32];
    if (!import_expected_digest(expected))
        return IMPORT_DIGEST_NOT_CONFIGURED;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return IMPORT_DIGEST_READ_FAILED;
    uint8_t digest[32];
    bool read_failed = false;
    const bool hashed = import_hash_handle(file, digest, &read_failed);
    CloseHandle(file);
    if (read_failed)
        return IMPORT_DIGEST_READ_FAILED;
    return hashed && memcmp(digest, expected, 32) == 0 ? IMPORT_DIGEST_MATCH : IMPORT_DIGEST_DIFFERS;
}
