// zeph_texture_download: fetches the hi-res texture pack archive for the
// installer, resumable and verified by size and SHA-256.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

// Exit codes: the installer's only view of the result besides the last line.
enum DownloadExit {
    DOWNLOAD_EXIT_READY = 0,
    DOWNLOAD_EXIT_FAILED = 1, // worth retrying; the attempts ran out
    DOWNLOAD_EXIT_STOPPED = 2,
    DOWNLOAD_EXIT_FATAL = 3,   // retrying cannot mend it
    DOWNLOAD_EXIT_CORRUPT = 4, // the downloaded archive failed verification
    DOWNLOAD_EXIT_LOCAL_MISMATCH = 5,
    DOWNLOAD_EXIT_BAD_ARGS = 6,
};

enum DownloadStage {
    DOWNLOAD_STAGE_CHECKING = 0,
    DOWNLOAD_STAGE_WAITING = 1,
    DOWNLOAD_STAGE_DOWNLOADING = 2,
    DOWNLOAD_STAGE_RESUMING = 3,
    DOWNLOAD_STAGE_VERIFYING = 4,
    DOWNLOAD_STAGE_RESTARTING = 5,
};

enum {
    DOWNLOAD_PATH_CHARS = 32768, // every path and URL buffer, terminator included
    DOWNLOAD_DIGEST_CHARS = 64,
    DOWNLOAD_READ_BLOCK = 65536,
    DOWNLOAD_HASH_BLOCK = 1 << 20,
    DOWNLOAD_ATTEMPTS = 4,
    DOWNLOAD_ETAG_FILE_MAX = 4094,   // bytes read back from texture.bin.etag
    DOWNLOAD_ETAG_HEADER_MAX = 4096, // bytes of the ETag header kept
    DOWNLOAD_HEADERS_CHARS = 2300,
    DOWNLOAD_MUTEX_CHARS = 128,
    DOWNLOAD_REDIRECTS = 10, // hops of a plain-HTTP download followed in one attempt
};

// Texts of the final "ERROR" line.
#define DOWNLOAD_MSG_DEFAULT        "Download failed. Saved progress can be resumed by running Setup again."
#define DOWNLOAD_MSG_STOPPED        "Download stopped. Saved progress will be resumed next time."
#define DOWNLOAD_MSG_LOCAL_MISMATCH "The texture archive beside Setup does not match the required texture pack."
#define DOWNLOAD_MSG_CACHE_CREATE   "The texture download cache could not be created."
#define DOWNLOAD_MSG_HTTPS          "An HTTPS download URL is required."
#define DOWNLOAD_MSG_CACHE_OPEN     "The download cache could not be written. Check free disk space and permissions."
#define DOWNLOAD_MSG_BAD_RANGE      "The server returned an invalid download range. Saved data was not appended."
#define DOWNLOAD_MSG_NO_PACK        "The server did not provide the texture pack. Retry to resume the saved download."
#define DOWNLOAD_MSG_BAD_SIZE       "The server returned an unexpected texture pack size."
#define DOWNLOAD_MSG_CACHE_WRITE    "The download cache could not be written. Check free disk space."
#define DOWNLOAD_MSG_CORRUPT \
    "The downloaded texture pack failed checksum verification. Retry will start a fresh download."

// The command line, parsed.
struct DownloadArgs {
    wchar_t url[DOWNLOAD_PATH_CHARS];
    wchar_t cache[DOWNLOAD_PATH_CHARS];
    wchar_t local[DOWNLOAD_PATH_CHARS];
    wchar_t cancel[DOWNLOAD_PATH_CHARS];
    wchar_t sha256[DOWNLOAD_DIGEST_CHARS + 1];
    uint64_t bytes;
    uint32_t parent;
};

// The cache files, formed from the cache folder.
struct DownloadPaths {
    wchar_t part[DOWNLOAD_PATH_CHARS];
    wchar_t bin[DOWNLOAD_PATH_CHARS];
    wchar_t etag[DOWNLOAD_PATH_CHARS];
};

// ---- download_args.cpp: command line and names (no platform calls)

// 0 when the arguments are complete and valid, else DOWNLOAD_EXIT_BAD_ARGS.
int download_parse_args(int argc, const wchar_t* const* argv, DownloadArgs* out);
// 1 when every cache file path fits its buffer.
int download_form_paths(const wchar_t* cache, DownloadPaths* out);
// The single-instance mutex name for a digest. The digest is lower-cased so
// that one pack typed in two letter cases still names one lock.
void download_mutex_name(const wchar_t* sha256, wchar_t* out, size_t cap);
void download_hex_lower(const uint8_t* bytes, size_t n, char* out);
int download_digest_equal(const char* lower_hex, const wchar_t* expected);

// ---- download_protocol.cpp: response checks and request headers

enum DownloadRangeCheck {
    DOWNLOAD_RANGE_OK = 0,
    DOWNLOAD_RANGE_INVALID = 1, // malformed or not what was asked for
    DOWNLOAD_RANGE_SHORT = 2,   // valid, but stops before the end of the archive
};
DownloadRangeCheck download_check_content_range(const wchar_t* header, uint64_t offset, uint64_t expected);
// 1 when the Content-Length text is exactly the decimal of `remaining`.
int download_content_length_ok(const wchar_t* header, uint64_t remaining);
// Validates the bytes of texture.bin.etag; on success copies the tag as text
// (terminated) into out and returns 1.
int download_etag_from_file(const uint8_t* bytes, size_t n, wchar_t* out, size_t cap);
// The request header block; etag may be null. 1 when it fits.
int download_build_headers(uint64_t offset, const wchar_t* etag, wchar_t* out, size_t cap);
const char* download_stage_word(uint32_t stage);
// The path to ask for after a redirect of a plain-HTTP download: 1 when
// location stays on the same host and port (an absolute path, or an http URL
// naming that host; the host compared without regard to case) and its path
// and query fit in cap; 0 for every other target, which is not followed.
int download_redirect_path(const wchar_t* location, const wchar_t* host, uint16_t port, wchar_t* out, size_t cap);

// ---- download_retry.cpp: the attempt loop

struct DownloadRetryOps {
    int (*attempt)(void* ctx); // 0 done, 1 retry, 3 give up
    int (*should_stop)(void* ctx);
    void (*sleep_ms)(void* ctx, uint32_t ms);
    void* ctx;
};
// Runs up to four attempts with waits of 1, 2, 4 and 8 s after failures;
// returns the last attempt's result (1 when none ran).
int download_retry(const DownloadRetryOps* ops);

// ---- download_state_win32.cpp: state shared by the main thread and the worker

DownloadArgs* download_args(void);
DownloadPaths* download_paths(void);
// Opens the watched process; 0 when it cannot be opened.
int download_watch_parent(uint32_t pid);
void download_close_parent(void);
int download_should_stop(void);
void download_set_stage(uint32_t stage);
uint32_t download_stage(void);
void download_set_progress(uint64_t bytes);
void download_add_progress(uint64_t bytes);
uint64_t download_progress(void);
void download_set_message(const char* text);
const char* download_message(void);
void download_set_used_local(int used);
int download_used_local(void);
// The request handle slot: exchanged atomically so exactly one thread closes it.
void download_put_request(void* request);
void* download_take_request(void);
// Resets the run state (for tests that run the job more than once).
void download_reset_state(void);

// ---- download_verify_win32.cpp

// 1 when the file has the expected size and SHA-256 digest.
int download_sha256_hex(const wchar_t* path);

// ---- download_url_win32.cpp

enum DownloadUrlStatus {
    DOWNLOAD_URL_OK = 0,
    DOWNLOAD_URL_BAD = 1,       // cannot be split, or carries credentials
    DOWNLOAD_URL_NOT_HTTPS = 2, // plain HTTP to anything but the loopback host
};
struct DownloadUrl {
    wchar_t host[1024];
    wchar_t path[DOWNLOAD_PATH_CHARS]; // path and query
    uint16_t port;
    int secure;
};
DownloadUrlStatus download_split_url(const wchar_t* url, DownloadUrl* out);

// ---- download_http_win32.cpp

// One attempt into texture.bin.part: 0 complete, 1 retry, 3 give up.
int download_http(void);
// Closes a request handle taken from the slot.
void download_close_request(void* request);

// ---- download_worker_win32.cpp

int download_worker_run(void);
int download_make_folders(const wchar_t* path);

// ---- download_main_win32.cpp

int download_main(int argc, wchar_t** argv);
