// Host services of the push-buffer thread (pfifo_thread_win32.cpp).
#pragma once

#include <cstdint>

uint64_t pfifo_host_counter(void);
uint64_t pfifo_host_frequency(void);
uint32_t pfifo_host_ms(void);
void pfifo_host_sleep(uint32_t ms);

// Shared with pfifo_thread.cpp.
void pfifo_parse_probes(void);
uint32_t nv2a_pfifo_last_put(void);
