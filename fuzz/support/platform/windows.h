// Stand-in for the platform header in the native fuzz build: only the
// context-record fields the access decoder reads and writes.
#pragma once

#include <cstdint>

typedef struct _CONTEXT {
    uint64_t Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi;
    uint64_t R8, R9, R10, R11, R12, R13, R14, R15;
    uint32_t EFlags;
    uint64_t Rip;
} CONTEXT;
