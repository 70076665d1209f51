#include "runtime/kernel/io/kernel_missing.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/io/kernel_paths.h"

MLOG_MODULE("  [FILE] ");

// Host side.
void missing_lock();
void missing_unlock();

// The table (600 KB) stays outside the state: a reset clears it in place.
static MissingFileRecord missing_table[MISSING_TABLE_SIZE];

struct MissingFilesState {
    StateAtomic<int32_t> mode_cached = -1;
    StateAtomic<int32_t> high;
    StateAtomic<int32_t> low;
    StateAtomic<int32_t> other;
    StateAtomic<int32_t> probes;
    StateAtomic<int32_t> game_opens;
    StateAtomic<int32_t> repeats;
    StateAtomic<int32_t> past_table;
    StateAtomic<int32_t> full_said;
    StateAtomic<int32_t> summary_done;
    StateAtomic<int32_t> list_done;
};
static MissingFilesState s_missing;
static std::atomic<int32_t> missing_registered;

void missing_files_reset_for_test()
{
    memset(missing_table, 0, sizeof missing_table);
    s_missing = MissingFilesState{};
}

int32_t missing_files_mode()
{
    int32_t m = s_missing.mode_cached.load();
    if (m >= 0)
        return m;
    char v[16];
    const int set = switch_text(SW_MISSING_FILES, v, sizeof v);
    m = MISSING_MODE_GAME;
    if (set && strcmp(v, "0") == 0)
        m = MISSING_MODE_OFF;
    else if (set && strcmp(v, "all") == 0)
        m = MISSING_MODE_ALL;
    s_missing.mode_cached = m;
    return m;
}

int missing_files_all_mode() { return missing_files_mode() == MISSING_MODE_ALL; }

uint32_t missing_files_key(const char* path, char key[MISSING_PATH_CHARS])
{
    uint32_t h = 0x811C9DC5u;
    size_t i = 0;
    for (; path && path[i] && i < MISSING_PATH_CHARS - 1; i++) {
        key[i] = (char)tolower((unsigned char)path[i]);
        h = (h ^ (uint8_t)key[i]) * 16777619u;
    }
    key[i] = 0;
    return h;
}

MissingFileRecord* missing_files_find(const char* key, uint32_t hash)
{
    uint32_t i = hash & (MISSING_TABLE_SIZE - 1);
    for (uint32_t step = 0; step < MISSING_TABLE_SIZE; step++, i = (i + 1) & (MISSING_TABLE_SIZE - 1)) {
        MissingFileRecord* r = &missing_table[i];
        if (r->state == MISSING_FREE || (r->hash == hash && strcmp(r->key, key) == 0))
            return r;
    }
    return nullptr;
}

const char* missing_files_kind_name(int32_t kind)
{
    static const char* const names[] = {"unknown", "game", "hdd", "user", "device"};
    return (kind >= 1 && kind <= 4) ? names[kind] : names[0];
}

static void missing_copy(char* dst, const char* src, size_t capacity)
{
    size_t n = strlen(src);
    if (n >= capacity)
        n = capacity - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

void missing_files_record(const char* p, uint32_t status, uint32_t access, uint32_t disposition, uint32_t options,
                          int probe)
{
    const int32_t mode = missing_files_mode();
    if (mode == MISSING_MODE_OFF || !p)
        return;
    // Only a read-only open of a file that was not there counts as a miss.
    if (!p[0] || (status != 0xC0000034u && status != 0xC000003Au) || disposition != 1 || (access & 0x50010116u) != 0 ||
        (options & 0x1u) != 0)
        return;
    const bool console = p[0] == '\\' || (isalpha((unsigned char)p[0]) && p[1] == ':');
    int32_t kind;
    if (mode == MISSING_MODE_GAME) {
        if (probe || !console)
            return;
        kind = path_classify(p);
    } else {
        kind = console ? path_classify(p) : PATH_KIND_UNKNOWN;
    }
    const bool game_miss = !probe && kind == PATH_KIND_GAME;
    if (mode == MISSING_MODE_GAME && !game_miss)
        return;
    if (game_miss)
        s_missing.game_opens++;

    char key[MISSING_PATH_CHARS];
    const uint32_t hash = missing_files_key(p, key);
    missing_lock();
    MissingFileRecord* r = missing_files_find(key, hash);
    if (!r) {
        missing_unlock();
        s_missing.past_table++;
        if (s_missing.full_said.exchange(1) == 0) {
            LOG_WARN("missing-file table full (%d paths): further misses are counted, not named",
                     (int)MISSING_TABLE_SIZE);
            fflush(stderr);
        }
        return;
    }
    if (r->state != MISSING_FREE) {
        r->count++;
        missing_unlock();
        return;
    }
    r->state = MISSING_FILLING;
    r->hash = hash;
    r->count = 1;
    memcpy(r->key, key, sizeof key);
    missing_copy(r->console_path, p, MISSING_PATH_CHARS);
    r->kind = kind;
    r->host_path[0] = 0;
    missing_unlock();

    if (missing_registered.exchange(1) == 0) {
        kernel_exit_hook_add(path_missing_files_summary);
        missing_files_register_process_exit();
    }

    char host[MISSING_HOST_CHARS] = "?";
    if (kind >= PATH_KIND_GAME && kind <= PATH_KIND_USER) {
        const wchar_t* w = path_thread_buffer();
        size_t i = 0;
        for (; w[i] && i < MISSING_HOST_CHARS - 1; i++)
            host[i] = (char)(w[i] & 0xFF);
        host[i] = 0;
    }
    int32_t state;
    if (probe)
        state = MISSING_PROBE;
    else if (!game_miss)
        state = MISSING_OTHER;
    else
        state = file_parent_dir_exists(path_thread_buffer()) ? MISSING_HIGH : MISSING_LOW;
    missing_lock();
    memcpy(r->host_path, host, sizeof host);
    r->state = state;
    missing_unlock();

    switch (state) {
    case MISSING_HIGH:
        s_missing.high++;
        LOG_WARN("missing %s -> %s", r->console_path, host);
        break;
    case MISSING_LOW:
        s_missing.low++;
        if (mode == MISSING_MODE_ALL)
            LOG_WARN("not found (no such directory) %s -> %s", r->console_path, host);
        break;
    case MISSING_PROBE:
        s_missing.probes++;
        LOG_WARN("not found (%s, probe) %s -> %s", missing_files_kind_name(kind), r->console_path, host);
        break;
    default:
        s_missing.other++;
        LOG_WARN("not found (%s) %s -> %s", missing_files_kind_name(kind), r->console_path, host);
        break;
    }
    fflush(stderr);
}

int missing_files_is_repeat(const char* p)
{
    if (!p || missing_files_mode() != MISSING_MODE_GAME || s_missing.high.load() == 0)
        return 0;
    char key[MISSING_PATH_CHARS];
    const uint32_t hash = missing_files_key(p, key);
    missing_lock();
    const MissingFileRecord* r = missing_files_find(key, hash);
    const bool repeat = r && r->state == MISSING_HIGH;
    missing_unlock();
    if (!repeat)
        return 0;
    s_missing.repeats++;
    return 1;
}

void missing_files_counts(int32_t* game_missing, int32_t* absent_folder, int32_t* failed_game_opens)
{
    if (game_missing)
        *game_missing = s_missing.high;
    if (absent_folder)
        *absent_folder = s_missing.low;
    if (failed_game_opens)
        *failed_game_opens = s_missing.game_opens;
}

static void missing_write_list()
{
    char name[1024];
    if (!switch_text(SW_MISSING_FILES_LIST, name, sizeof name) || !name[0] || s_missing.list_done.exchange(1) != 0)
        return;
    FILE* f = fopen(name, "w");
    if (!f) {
        LOG_ERROR("RECOMP_MISSING_FILES_LIST: cannot write %s", name);
        fflush(stderr);
        return;
    }
    static const char* const levels[] = {"", "", "high", "low", "other", "probe"};
    missing_lock();
    for (const MissingFileRecord& r : missing_table)
        if (r.state >= MISSING_HIGH && r.state <= MISSING_PROBE)
            fprintf(f, "%s %ld %s %s\n", levels[r.state], (long)r.count, r.console_path, r.host_path);
    missing_unlock();
    fclose(f);
}

void path_missing_files_summary(const char* reason)
{
    const int32_t mode = missing_files_mode();
    if (mode == MISSING_MODE_OFF)
        return;
    missing_write_list();
    const long high = s_missing.high, low = s_missing.low, other = s_missing.other, probes = s_missing.probes,
               opens = s_missing.game_opens, repeats = s_missing.repeats, past = s_missing.past_table;
    if (mode == MISSING_MODE_GAME && high == 0)
        return;
    if (mode == MISSING_MODE_ALL && high + low + other + probes + past == 0)
        return;
    if (s_missing.summary_done.exchange(1) != 0)
        return;
    char tail[160] = "";
    size_t n = 0;
    auto add = [&](const char* fmt, long v, const char* extra) {
        if (n < sizeof tail - 1)
            n += (size_t)snprintf(tail + n, sizeof tail - n, fmt, v, extra);
        if (n > sizeof tail - 1)
            n = sizeof tail - 1;
    };
    if (repeats)
        add(", %ld repeat%s not printed", repeats, repeats == 1 ? "" : "s");
    if (mode == MISSING_MODE_ALL && other)
        add(", %ld other%s", other, "");
    if (mode == MISSING_MODE_ALL && probes)
        add(", %ld probe%s", probes, probes == 1 ? "" : "s");
    if (past && n < sizeof tail - 1) {
        n += (size_t)snprintf(tail + n, sizeof tail - n, ", %ld past the %d-path table", past, (int)MISSING_TABLE_SIZE);
    }
    const char* hint = (mode == MISSING_MODE_GAME && low) ? " (RECOMP_MISSING_FILES=all lists them)" : "";
    const bool all = mode == MISSING_MODE_ALL;
    LOG_INFO("summary: %ld game file%s missing, %ld not found under absent directories, %ld failed "
             "open%s%s%s%s%s%s",
             high, high == 1 ? "" : "s", low, opens, opens == 1 ? "" : "s", tail, hint, all ? " [at " : "",
             all ? (reason ? reason : "") : "", all ? "]" : "");
    fflush(stderr);
}
