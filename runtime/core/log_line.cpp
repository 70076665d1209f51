#include "runtime/core/log.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char* const LOG_KEEP_LIST[] = {"[CRASH]", "[FREEZE]", "[BUILD]", "ERROR", "[FATAL]", "[LOG]"};

static void log_copy_limited(char* dst, size_t* len, const char* src, size_t max, size_t min_len)
{
    *len = 0;
    dst[0] = '\0';
    if (!src)
        return;
    size_t n = std::strlen(src);
    if (n > max)
        n = max;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    *len = n >= min_len ? n : 0;
}

void log_scrub_init(LogScrub* s, const char* profile, const char* user)
{
    log_copy_limited(s->profile, &s->profile_len, profile, LOG_PROFILE_MAX, 4);
    log_copy_limited(s->user, &s->user_len, user, LOG_USER_MAX, 2);
}

static int log_starts_with(const char* line, size_t n, const char* prefix)
{
    const size_t p = std::strlen(prefix);
    return n >= p && std::memcmp(line, prefix, p) == 0;
}

int log_line_dropped(const char* line, size_t n)
{
    return (n >= 10 && log_starts_with(line, n, "  [TEXUSE]")) || (n >= 12 && log_starts_with(line, n, "  [GPU]   0x"));
}

static int log_matches_nocase(const char* at, size_t left, const char* text, size_t len)
{
    if (len == 0 || left < len)
        return 0;
    for (size_t i = 0; i < len; i++)
        if (std::tolower((unsigned char)at[i]) != std::tolower((unsigned char)text[i]))
            return 0;
    return 1;
}

static int log_is_sep(char c) { return c == '\\' || c == '/'; }

size_t log_scrub_line(const LogScrub* s, const char* line, size_t n, char* out)
{
    static const char PROFILE_MARK[] = "%USERPROFILE%";
    static const char USER_MARK[] = "%USERNAME%";
    size_t i = 0, o = 0;
    while (i < n && o < LOG_SCRUB_STOP) {
        const size_t left = n - i;
        if (log_matches_nocase(line + i, left, s->profile, s->profile_len)) {
            std::memcpy(out + o, PROFILE_MARK, sizeof PROFILE_MARK - 1);
            o += sizeof PROFILE_MARK - 1;
            i += s->profile_len;
            continue;
        }
        // The user name only as a whole path component: sep name sep.
        if (s->user_len && log_is_sep(line[i]) && left >= s->user_len + 2 &&
            log_matches_nocase(line + i + 1, left - 1, s->user, s->user_len) && log_is_sep(line[i + 1 + s->user_len])) {
            out[o++] = line[i];
            std::memcpy(out + o, USER_MARK, sizeof USER_MARK - 1);
            o += sizeof USER_MARK - 1;
            i += 1 + s->user_len;
            continue;
        }
        out[o++] = line[i++];
    }
    return o;
}

int log_line_kept_after_limit(const char* line, size_t n)
{
    for (const char* k : LOG_KEEP_LIST) {
        const size_t kl = std::strlen(k);
        for (size_t i = 0; i + kl <= n; i++)
            if (std::memcmp(line + i, k, kl) == 0)
                return 1;
    }
    return 0;
}

LogLimitAction log_limit_decide(uint64_t written, int* notice_done, const char* line, size_t n)
{
    if (written <= LOG_LIMIT_BYTES || log_line_kept_after_limit(line, n))
        return LOG_LIMIT_WRITE;
    if (*notice_done)
        return LOG_LIMIT_DROP;
    *notice_done = 1;
    return LOG_LIMIT_NOTICE_THEN_DROP;
}

int log_file_name(char* out, size_t size, const char* folder, int year, int month, int day, int hour, int minute,
                  int second)
{
    const int n = std::snprintf(out, size, "%s\\zeph-%04d%02d%02d-%02d%02d%02d.log", folder, year, month, day, hour,
                                minute, second);
    return n > 0 && (size_t)n < size;
}

size_t log_prune_sort(char (*names)[LOG_PROFILE_MAX], size_t count)
{
    std::qsort(names, count, sizeof names[0],
               [](const void* a, const void* b) { return std::strcmp((const char*)a, (const char*)b); });
    return count > 2 ? count - 2 : 0;
}
