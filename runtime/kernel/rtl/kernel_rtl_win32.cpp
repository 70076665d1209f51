#include <windows.h>

#include <float.h>

#include "runtime/kernel/rtl/kernel_rtl.h"

uint32_t kernel_rtl_host_mb_to_wide(const char* src, uint32_t src_bytes, uint16_t* dst, uint32_t dst_units)
{
    if (!src || src_bytes == 0 || src_bytes > 0x7FFFFFFF || dst_units > 0x7FFFFFFF)
        return 0;
    const int n =
        MultiByteToWideChar(CP_ACP, 0, src, (int)src_bytes, dst ? (wchar_t*)dst : nullptr, dst ? (int)dst_units : 0);
    return n > 0 ? (uint32_t)n : 0;
}

uint32_t kernel_rtl_host_wide_to_mb(const uint16_t* src, uint32_t src_units, char* dst, uint32_t dst_bytes)
{
    if (!src || src_units == 0 || src_units > 0x7FFFFFFF || dst_bytes > 0x7FFFFFFF)
        return 0;
    const int n = WideCharToMultiByte(CP_ACP, 0, (const wchar_t*)src, (int)src_units, dst, dst ? (int)dst_bytes : 0,
                                      nullptr, nullptr);
    return n > 0 ? (uint32_t)n : 0;
}

int kernel_rtl_host_fields_to_time(const int16_t fields[8], uint64_t* time)
{
    SYSTEMTIME st = {};
    st.wYear = (WORD)fields[0];
    st.wMonth = (WORD)fields[1];
    st.wDay = (WORD)fields[2];
    st.wHour = (WORD)fields[3];
    st.wMinute = (WORD)fields[4];
    st.wSecond = (WORD)fields[5];
    st.wMilliseconds = (WORD)fields[6];
    st.wDayOfWeek = (WORD)fields[7];
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft))
        return 0;
    *time = (uint64_t)ft.dwHighDateTime << 32 | ft.dwLowDateTime;
    return 1;
}

int kernel_rtl_host_time_to_fields(uint64_t time, int16_t fields[8])
{
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)time;
    ft.dwHighDateTime = (DWORD)(time >> 32);
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&ft, &st))
        return 0;
    const WORD v[8] = {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek};
    for (int i = 0; i < 8; i++)
        fields[i] = (int16_t)v[i];
    return 1;
}

void kernel_rtl_host_clear_fp_status() { _clearfp(); }
