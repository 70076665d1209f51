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

static LogSink log_sink = {nullptr, INVALID_HANDLE_VALUE, 0, 0, {}};
static HANDLE log_pipe_read = nullptr;
static std::atomic<int> log_busy{0};
static DWORD log_reader_tid = 0;
static char log_path[MAX_PATH * 2] = "";

static int log_handle_usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

void log_sink_write(LogSink* sink, const char* line, size_t n)
{
    if (log_line_dropped(line, n)) return;
    char out[LOG_OUT_MAX];
    const size_t len = log_scrub_line(&sink->scrub, line, n, out);
    DWORD done = 0;
    if (log_handle_usable(sink->console) && !WriteFile(sink->console, out, (DWORD)len, &done, nullptr))
        sink->console = nullptr; // the console went away: stop copying silently
    if (!log_handle_usable(sink->file)) return;
    switch (log_limit_decide(sink->written, &sink->limit_notice_done, out, len)) {
    case LOG_LIMIT_WRITE:
        if (WriteFile(sink->file, out, (DWORD)len, &done, nullptr)) sink->written += done;
        break;
    case LOG_LIMIT_NOTICE_THEN_DROP:
        WriteFile(sink->file, LOG_LIMIT_NOTICE, sizeof LOG_LIMIT_NOTICE - 1, &done, nullptr);
        break;
    case LOG_LIMIT_DROP:
        break;
    }
}

void log_write(const char* line, size_t n) { log_sink_write(&log_sink, line, n); }

static DWORD WINAPI log_pipe_thread(void*)
{
    static char line[LOG_LINE_MAX];
    static char buf[LOG_READ_BYTES];
    size_t used = 0;
    int idle = 0;
    for (;;) {
        DWORD avail = 0;
        if (!PeekNamedPipe(log_pipe_read, nullptr, 0, nullptr, &avail, nullptr)) return 0;
        if (avail) {
            log_busy.store(1);
            DWORD got = 0;
            if (!ReadFile(log_pipe_read, buf, avail < sizeof buf ? avail : (DWORD)sizeof buf, &got, nullptr)) return 0;
            for (DWORD i = 0; i < got; i++) {
                line[used++] = buf[i];
                if (buf[i] == '\n' || used == sizeof line) {
                    log_write(line, used);
                    used = 0;
                }
            }
            idle = 0;
            continue;
        }
        if (used == 0) {
            log_busy.store(0);
        } else if (++idle >= (int)LOG_IDLE_ROUNDS) {
            // A partial line after about 200 ms of silence: a prompt or a
            // line that lost its newline to a crash.
            log_write(line, used);
            used = 0;
            idle = 0;
            log_busy.store(0);
        }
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
    if (find == INVALID_HANDLE_VALUE) return;
    size_t count = 0;
    do {
        if (std::strlen(fd.cFileName) < LOG_PROFILE_MAX) std::strcpy(names[count++], fd.cFileName);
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
    if (!log_handle_usable(h) || GetFileType(h) == FILE_TYPE_UNKNOWN) h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!log_handle_usable(h) || GetFileType(h) == FILE_TYPE_UNKNOWN) return nullptr;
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
    if (!log_handle_usable(log_sink.file)) log_path[0] = '\0';
    log_sink.console = log_console_target();

    HANDLE write_end = nullptr;
    if (!CreatePipe(&log_pipe_read, &write_end, nullptr, LOG_PIPE_BYTES)) {
        log_pipe_read = nullptr;
        return;
    }
    // A windowed process started without a console has streams without a
    // descriptor; give them one so that the duplication below has a target.
    if (_fileno(stdout) < 0) freopen("NUL", "w", stdout);
    if (_fileno(stderr) < 0) freopen("NUL", "w", stderr);
    const int fd = _open_osfhandle((intptr_t)write_end, _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(write_end);
        CloseHandle(log_pipe_read);
        log_pipe_read = nullptr;
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _dup2(fd, _fileno(stdout));
    _dup2(fd, _fileno(stderr));
    SetStdHandle(STD_OUTPUT_HANDLE, write_end);
    SetStdHandle(STD_ERROR_HANDLE, write_end);

    HANDLE reader = CreateThread(nullptr, 0, log_pipe_thread, nullptr, 0, &log_reader_tid);
    if (reader) CloseHandle(reader);
    std::atexit(log_at_exit);
}

void log_flush(void)
{
    std::fflush(stdout);
    std::fflush(stderr);
    if (log_pipe_read) {
        for (int sleeps = 0; sleeps < 100; sleeps++) {
            DWORD avail = 0;
            if (!PeekNamedPipe(log_pipe_read, nullptr, 0, nullptr, &avail, nullptr)) break;
            if (avail == 0 && !log_busy.load()) break;
            Sleep(10);
        }
    }
    if (log_handle_usable(log_sink.file)) FlushFileBuffers(log_sink.file);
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
    if (h) CloseHandle(h);
}
