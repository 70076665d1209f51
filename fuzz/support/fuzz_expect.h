// A failed harness check: the message goes to the sanitizer's report (the
// program's own output is closed while fuzzing), then the run stops as a
// crash so that libFuzzer keeps the input.
#pragma once

#include <sanitizer/common_interface_defs.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

__attribute__((format(printf, 2, 3))) inline void fuzz_expect(bool ok, const char* fmt, ...)
{
    if (ok)
        return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    __sanitizer_report_error_summary(text);
    std::abort();
}
