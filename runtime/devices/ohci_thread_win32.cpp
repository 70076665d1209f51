#include <windows.h>

#include "runtime/devices/ohci_thread.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

static volatile LONG s_started;
static volatile LONG s_stop;
static HANDLE s_done_event;

static DWORD WINAPI ohci_thread(LPVOID)
{
    SetThreadPriority(GetCurrentThread(), ohci_thread_priority());
    if (ohci_thread_begin()) {
        HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        while (!s_stop) {
            LARGE_INTEGER due;
            due.QuadPart = -40000;  // 4 ms, relative
            if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
                WaitForSingleObject(timer, 100);
            } else {
                if (timer) CloseHandle(timer);
                timer = nullptr;
                Sleep(4);
            }
            if (s_stop || ohci_thread_pass()) break;
        }
        if (timer) CloseHandle(timer);
    }
    SetEvent(s_done_event);
    return 0;
}

void ohci_thread_start(void)
{
    if (InterlockedExchange(&s_started, 1)) return;
    s_done_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE h = CreateThread(nullptr, 0, ohci_thread, nullptr, 0, nullptr);
    if (h) CloseHandle(h);
    else SetEvent(s_done_event);
}

int ohci_thread_stop(uint32_t timeout_ms)
{
    if (!s_started || !s_done_event) return 1;
    s_stop = 1;
    return WaitForSingleObject(s_done_event, timeout_ms) == WAIT_OBJECT_0;
}
