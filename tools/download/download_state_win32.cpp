// Run state shared by the main thread (reports, aborts) and the worker (does
// the job). Everything the main thread reads while the worker runs is atomic.
#include "tools/download/download.h"

#include <windows.h>
#include <winhttp.h>

#include <atomic>

static DownloadArgs s_args;
static DownloadPaths s_paths;
static HANDLE s_parent;
static std::atomic<uint32_t> s_stop;
static std::atomic<uint32_t> s_stage;
static std::atomic<uint64_t> s_progress;
static std::atomic<void*> s_request;
static const char* s_message = DOWNLOAD_MSG_DEFAULT;
static int s_used_local;

DownloadArgs* download_args(void) { return &s_args; }
DownloadPaths* download_paths(void) { return &s_paths; }

int download_watch_parent(uint32_t pid)
{
    s_parent = OpenProcess(SYNCHRONIZE, FALSE, pid);
    return s_parent != nullptr;
}

void download_close_parent(void)
{
    if (s_parent)
        CloseHandle(s_parent);
    s_parent = nullptr;
}

int download_should_stop(void)
{
    if (s_stop.load())
        return 1;
    int stop = 0;
    if (s_parent && WaitForSingleObject(s_parent, 0) == WAIT_OBJECT_0)
        stop = 1;
    if (!stop && s_args.cancel[0] && GetFileAttributesW(s_args.cancel) != INVALID_FILE_ATTRIBUTES)
        stop = 1;
    if (stop)
        s_stop.store(1);
    return stop;
}

void download_set_stage(uint32_t stage) { s_stage.store(stage); }
uint32_t download_stage(void) { return s_stage.load(); }
void download_set_progress(uint64_t bytes) { s_progress.store(bytes); }
void download_add_progress(uint64_t bytes) { s_progress.fetch_add(bytes); }
uint64_t download_progress(void) { return s_progress.load(); }
void download_set_message(const char* text) { s_message = text; }
const char* download_message(void) { return s_message; }
void download_set_used_local(int used) { s_used_local = used; }
int download_used_local(void) { return s_used_local; }

void download_put_request(void* request) { s_request.store(request); }
void* download_take_request(void) { return s_request.exchange(nullptr); }

void download_close_request(void* request)
{
    if (request)
        WinHttpCloseHandle((HINTERNET)request);
}

void download_reset_state(void)
{
    download_close_parent();
    s_stop.store(0);
    s_stage.store(DOWNLOAD_STAGE_CHECKING);
    s_progress.store(0);
    s_request.store(nullptr);
    s_message = DOWNLOAD_MSG_DEFAULT;
    s_used_local = 0;
}
