// Platform side of the raster threads: workers woken together once per
// parallel flush, and one done signal back to the calling thread.
#pragma once

#include <cstdint>

// Creates up to `workers` threads running fn(k); returns how many exist
// afterwards (fewer when creation failed). Calls again add only the missing
// ones.
uint32_t nv2a_rt_workers_create(uint32_t workers, void (*fn)(uint32_t k));
// Starts the next flush on every worker; worker k returns from its wait
// once for each flush.
void nv2a_rt_wake_all(void);
void nv2a_rt_wait_wake(uint32_t k);
void nv2a_rt_done_signal(void);
void nv2a_rt_done_wait(void);
uint32_t nv2a_rt_processor_count(void);
// Makes creation fail once `workers` exist (negative: never). For tests.
void nv2a_rt_fail_after_for_test(int32_t workers);
