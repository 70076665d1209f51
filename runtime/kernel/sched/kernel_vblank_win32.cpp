#include <windows.h>

#include <atomic>

#include "runtime/core/guest_mem.h"
#include "runtime/kernel/sched/kernel_timers.h"
#include "runtime/kernel/sched/kernel_vblank.h"
#include "runtime/kernel/sched/kernel_vblank_private.h"

extern std::atomic<int> vb_ack_started;
extern std::atomic<int64_t> vb_last_ack_ms;

static HANDLE vb_ack_event;
static HANDLE vb_ack_thread_handle; // kept so that a test can join it
static std::atomic<int> vb_ack_stop;

static std::atomic_ref<uint32_t> vb_ack_reg(guest_addr a)
{
    return std::atomic_ref<uint32_t>(*(uint32_t*)guest_ptr(a));
}

static DWORD WINAPI vblank_ack_thread(void*)
{
    int state = 0;
    while (!vb_ack_stop.load()) {
        if (state != 2)
            WaitForSingleObject(vb_ack_event, INFINITE);
        if (vb_ack_stop.load())
            break;
        const int64_t start = host_time_ms();
        int64_t t = start;
        long late = 0;
        for (;;) {
            if (!vb_state.in_progress.load() && (vb_ack_reg(NV2A_PCRTC_INTR).load() & NV2A_PCRTC_VBLANK_BIT)) {
                vb_ack_reg(NV2A_PCRTC_INTR).fetch_and(~NV2A_PCRTC_VBLANK_BIT);
                vb_ack_reg(NV2A_PMC_INTR).fetch_and(~NV2A_PMC_PCRTC_BIT);
                late = (long)(t - start);
                state = late > 2 ? 1 : 0;
                break;
            }
            if (!vb_state.in_progress.load() && !(vb_ack_reg(NV2A_PMC_INTR).load() & NV2A_PMC_PCRTC_BIT)) {
                state = 3;
                break;
            }
            while (t - start <= 2) {
                SwitchToThread();
                t = host_time_ms();
            }
            if (WaitForSingleObject(vb_ack_event, t - start > 1000 ? 16 : 1) == WAIT_OBJECT_0 || vb_ack_stop.load()) {
                vb_state.give_ups++;
                state = 2;
                break;
            }
            t = host_time_ms();
        }
        if (state == 2)
            continue;
        vb_last_ack_ms.store(host_time_ms());
        if (state == 1) {
            vb_state.late_acks++;
            long best = vb_state.late_max_ms.load();
            while (late > best && !vb_state.late_max_ms.compare_exchange_weak(best, late)) {
            }
        } else if (state == 3) {
            vb_state.give_ups++;
        }
    }
    return 0;
}

int vblank_ack_thread_start()
{
    if (vb_ack_started.load())
        return 1;
    if (!vb_ack_event)
        vb_ack_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!vb_ack_event)
        return 0;
    vb_last_ack_ms.store(host_time_ms());
    vb_ack_stop = 0;
    vb_ack_thread_handle = CreateThread(nullptr, 0, vblank_ack_thread, nullptr, 0, nullptr);
    if (!vb_ack_thread_handle)
        return 0;
    vb_ack_started.store(1);
    return 1;
}

void vblank_ack_wake()
{
    if (vb_ack_event)
        SetEvent(vb_ack_event);
}

int vblank_ack_thread_stop(uint32_t timeout_ms)
{
    int stopped = 1;
    if (vb_ack_thread_handle) {
        vb_ack_stop = 1;
        SetEvent(vb_ack_event);
        stopped = WaitForSingleObject(vb_ack_thread_handle, timeout_ms) == WAIT_OBJECT_0;
        CloseHandle(vb_ack_thread_handle);
        vb_ack_thread_handle = nullptr;
    }
    vb_ack_started = 0;
    return stopped;
}

void vblank_ack_stop_for_test() { vblank_ack_thread_stop(5000); }
