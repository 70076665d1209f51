// Diagnostic threads of the Direct3D 11 back end (gpu_d3d11_diag.cpp) and
// the watchdog state they read.
#pragma once

#include <windows.h>

#include <cstdint>

// Read without locks by the watchdog (gpu_d3d11_backend.cpp keeps them).
uint32_t gpu_watchdog_calls(void);
uint32_t gpu_watchdog_stage(void);
uint32_t gpu_watchdog_stage_tick(void);

struct GpuWatchdog {
    int64_t last_calls; // -1 before the first period
    uint32_t run;       // consecutive silent periods
    uint32_t dumps;
};
// One 3-second period: 0 calls moved, 1 silent (write the line), 2 silent
// and dump number *dump_number is due.
int gpu_watchdog_period(GpuWatchdog* w, uint32_t calls, uint32_t elapsed_ms, uint32_t* dump_number);

DWORD WINAPI gpu_watchdog_thread(void* unused);
void gpu_dump_all_threads(int n);
// arg: "start-end" in seconds after the thread begins.
DWORD WINAPI gpu_profiler_thread(void* arg);
