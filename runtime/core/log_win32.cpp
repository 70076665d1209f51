// Capture of standard output and standard error into the run's log file.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/log.h"

enum : DWORD {
    LOG_PIPE_BYTES = 0x100000,
    LOG_READ_BYTES = 0x10000,
    LOG_PRUNE_MAX = 64,
    LOG_IDLE_ROUNDS = 10,
    LOG_IDLE_SLEEP_MS = 20,
};

static const char LOG_LIMIT_NOTICE[] = "[LOG] this log reached 20 MB: from here on only reports and errors are kept\n";

enum {
    LOG_STREAMS = 2
}; // standard output, standard error

// Each stream has a pipe of its own and the reader joins each one's bytes
// into lines separately, so a line of one stream never lands inside a line
// of the other, however the runtime library splits its writes (unbuffered
// output goes out in pieces; buffered output at arbitrary points).
struct LogStream {
    HANDLE read;
    char line[LOG_LINE_MAX];
    size_t used;
    int idle;
};

static LogSink log_sink = {nullptr, INVALID_HANDLE_VALUE, 0, 0, {}};
static LogStream log_streams[LOG_STREAMS];
static std::atomic<int> log_busy{0};
static DWORD log_reader_tid = 0;
static char log_path[MAX_PATH * 2] = "";

static int log_handle_usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

void log_sink_write(LogSink* sink, const char* line, size_t n)
{
    if (log_line_dropped(line, n))
        return;
    char out[LOG_OUT_MAX];
    const size_t len = log_scrub_line(&sink->scrub, line, n, out);
    DWORD done = 0;
    if (log_handle_usable(sink->console) && !WriteFile(sink->console, out, (DWORD)len, &done, nullptr))
        sink->console = nullptr; // the console went away: stop copying silently
    if (!log_handle_usable(sink->file))
        return;
    switch (log_limit_decide(sink->written, &sink->limit_notice_done, out, len)) {
    case LOG_LIMIT_WRITE:
        if (WriteFile(sink->file, out, (DWORD)len, &done, nullptr))
            sink->written += done;
        break;
    case LOG_LIMIT_NOTICE_THEN_DROP:
        WriteFile(sink->file, LOG_LIMIT_NOTICE, sizeof LOG_LIMIT_NOTICE - 1, &done, nullptr);
        break;
    case LOG_LIMIT_DROP:
        break;
    }
}

// Only the reader thread writes to the sink.
void log_write(const char* line, size_t n) { log_sink_write(&log_sink, line, n); }

// Reads what one stream's pipe holds; 1 when it had bytes, -1 when it broke.
static int log_stream_read(LogStream* s)
{
    static char buf[LOG_READ_BYTES];
    DWORD avail = 0;
    if (!s->read)
        return 0;
    if (!PeekNamedPipe(s->read, nullptr, 0, nullptr, &avail, nullptr))
        return -1;
    if (avail == 0)
        return 0;
    DWORD got = 0;
    if (!ReadFile(s->read, buf, avail < sizeof buf ? avail : (DWORD)sizeof buf, &got, nullptr))
        return -1;
    for (DWORD i = 0; i < got; i++) {
        s->line[s->used++] = buf[i];
        if (buf[i] == '\n' || s->used == sizeof s->line) {
            log_write(s->line, s->used);
            s->used = 0;
        }
    }
    s->idle = 0;
    return 1;
}

static DWORD WINAPI log_pipe_thread(void*)
{
    for (;;) {
        int any = 0, broken = 0, partial = 0;
        for (LogStream& s : log_streams) {
            const int r = log_stream_read(&s);
            any |= r > 0;
            broken += r < 0;
        }
        if (broken == LOG_STREAMS)
            return 0;
        if (any) {
            log_busy.store(1);
            continue;
        }
        for (LogStream& s : log_streams) {
            if (s.used != 0 && ++s.idle >= (int)LOG_IDLE_ROUNDS) {
                // A partial line after about 200 ms of silence: a prompt or a
                // line that lost its newline to a crash.
                log_write(s.line, s.used);
                s.used = 0;
                s.idle = 0;
            }
            partial |= s.used != 0;
        }
        if (!partial)
            log_busy.store(0);
        Sleep(LOG_IDLE_SLEEP_MS);
    }
}

static void log_prune(const char* folder)
{
    static char names[LOG_PRUNE_MAX][LOG_PROFILE_MAX];
    char pattern[MAX_PATH * 2];
    std::snprintf(pattern, sizeof pattern, "%s\\zeph-*.log", folder);
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE)
        return;
    size_t count = 0;
    do {
        if (std::strlen(fd.cFileName) < LOG_PROFILE_MAX)
            std::strcpy(names[count++], fd.cFileName);
    } while (count < LOG_PRUNE_MAX && FindNextFileA(find, &fd));
    FindClose(find);
    const size_t drop = log_prune_sort(names, count);
    for (size_t i = 0; i < drop; i++) {
        char path[MAX_PATH * 2];
        std::snprintf(path, sizeof path, "%s\\%s", folder, names[i]);
        DeleteFileA(path);
    }
}

static HANDLE log_console_target()
{
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (!log_handle_usable(h) || GetFileType(h) == FILE_TYPE_UNKNOWN)
        h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!log_handle_usable(h) || GetFileType(h) == FILE_TYPE_UNKNOWN)
        return nullptr;
    HANDLE dup = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return dup;
}

static void log_at_exit() { log_flush(); }

void log_open(const char* user_folder)
{
    log_scrub_init(&log_sink.scrub, std::getenv("USERPROFILE"), std::getenv("USERNAME"));
    char folder[MAX_PATH * 2];
    std::snprintf(folder, sizeof folder, "%s\\logs", user_folder);
    CreateDirectoryA(folder, nullptr);
    log_prune(folder);

    SYSTEMTIME t;
    GetLocalTime(&t);
    if (log_file_name(log_path, sizeof log_path, folder, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond))
        log_sink.file = CreateFileA(log_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!log_handle_usable(log_sink.file))
        log_path[0] = '\0';
    log_sink.console = log_console_target();

    // A windowed process started without a console has streams without a
    // descriptor; give them one so that the duplication below has a target.
    if (_fileno(stdout) < 0)
        freopen("NUL", "w", stdout);
    if (_fileno(stderr) < 0)
        freopen("NUL", "w", stderr);
    FILE* const files[LOG_STREAMS] = {stdout, stderr};
    const DWORD std_ids[LOG_STREAMS] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    int captured = 0;
    for (int i = 0; i < LOG_STREAMS; i++) {
        LogStream& s = log_streams[i];
        HANDLE write_end = nullptr;
        if (!CreatePipe(&s.read, &write_end, nullptr, LOG_PIPE_BYTES)) {
            s.read = nullptr;
            continue;
        }
        const int fd = _open_osfhandle((intptr_t)write_end, _O_BINARY | _O_WRONLY);
        if (fd < 0) {
            CloseHandle(write_end);
            CloseHandle(s.read);
            s.read = nullptr;
            continue;
        }
        std::fflush(files[i]);
        _dup2(fd, _fileno(files[i]));
        _close(fd);
        SetStdHandle(std_ids[i], (HANDLE)_get_osfhandle(_fileno(files[i])));
        captured++;
    }
    if (!captured)
        return;

    HANDLE reader = CreateThread(nullptr, 0, log_pipe_thread, nullptr, 0, &log_reader_tid);
    if (reader)
        CloseHandle(reader);
    std::atexit(log_at_exit);
}

void log_flush(void)
{
    std::fflush(stdout);
    std::fflush(stderr);
    for (int sleeps = 0; sleeps < 100; sleeps++) {
        DWORD waiting = 0;
        for (const LogStream& s : log_streams) {
            DWORD avail = 0;
            if (s.read && PeekNamedPipe(s.read, nullptr, 0, nullptr, &avail, nullptr))
                waiting += avail;
        }
        if (waiting == 0 && !log_busy.load())
            break;
        Sleep(10);
    }
    if (log_handle_usable(log_sink.file))
        FlushFileBuffers(log_sink.file);
}

unsigned long log_reader_thread_id(void) { return log_reader_tid; }

const char* log_file_path(void) { return log_path; }

static DWORD WINAPI log_stderr_flush_thread(void*)
{
    for (;;) {
        Sleep(200);
        std::fflush(stderr);
    }
}

void log_start_stderr_flusher(void)
{
    HANDLE h = CreateThread(nullptr, 0, log_stderr_flush_thread, nullptr, 0, nullptr);
    if (h)
        CloseHandle(h);
}
