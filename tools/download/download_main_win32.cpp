// The main thread: parses the command line, starts the worker, reports its
// progress every 250 ms, aborts the request in flight on a stop, and prints
// the final line.
#include "tools/download/download.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

static DWORD WINAPI download_worker_thread(void*) { return (DWORD)download_worker_run(); }

int download_main(int argc, wchar_t** argv)
{
    DownloadArgs* args = download_args();
    if (download_parse_args(argc, argv, args) != 0)
        return DOWNLOAD_EXIT_BAD_ARGS;
    if (!download_form_paths(args->cache, download_paths()))
        return DOWNLOAD_EXIT_BAD_ARGS;
    if (args->parent && !download_watch_parent(args->parent))
        return DOWNLOAD_EXIT_STOPPED;

    // Every line must reach the installer at once, ending in a bare line feed.
    _setmode(_fileno(stdout), _O_BINARY);
    setvbuf(stdout, nullptr, _IONBF, 0);
    HANDLE worker = CreateThread(nullptr, 0, download_worker_thread, nullptr, 0, nullptr);
    if (!worker) {
        download_close_parent();
        return DOWNLOAD_EXIT_FATAL;
    }

    while (WaitForSingleObject(worker, 250) == WAIT_TIMEOUT) {
        // Closing the request handle aborts a network call blocked in the worker.
        if (download_should_stop())
            download_close_request(download_take_request());
        printf("PROGRESS %llu %llu %s\n", (unsigned long long)download_progress(), (unsigned long long)args->bytes,
               download_stage_word(download_stage()));
    }

    DWORD code = DOWNLOAD_EXIT_FATAL;
    GetExitCodeThread(worker, &code);
    CloseHandle(worker);
    download_close_parent();
    if (code == DOWNLOAD_EXIT_READY)
        printf("READY %s\n", download_used_local() ? "local" : "cache");
    else if (code == DOWNLOAD_EXIT_STOPPED)
        printf("ERROR %s\n", DOWNLOAD_MSG_STOPPED);
    else
        printf("ERROR %s\n", download_message());
    return (int)code;
}
