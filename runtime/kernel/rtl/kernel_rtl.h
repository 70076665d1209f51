// The kernel's runtime library: counted strings, character and integer
// conversions, memory compare/fill/move, 64-bit arithmetic, time conversion,
// assertion and error reports, exception raising and unwinding, and the
// formatting exports. The typed functions work on guest addresses (strings
// and records live in guest memory); each bridge reads its stack arguments
// and calls one of them.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

// Guest time fields: eight i16.
enum : uint32_t {
    RTL_TIME_YEAR = 0,
    RTL_TIME_MONTH = 2,
    RTL_TIME_DAY = 4,
    RTL_TIME_HOUR = 6,
    RTL_TIME_MINUTE = 8,
    RTL_TIME_SECOND = 10,
    RTL_TIME_MILLISECONDS = 12,
    RTL_TIME_WEEKDAY = 14,
    RTL_TIME_FIELDS_SIZE = 16,
};

// Guest exception record and exception-chain registration record.
enum : uint32_t {
    RTL_EXCEPTION_CODE = 0,
    RTL_EXCEPTION_FLAGS = 4,
    RTL_EXCEPTION_TEMP_SIZE = 80, // the unwind export's own record
    RTL_REGISTRATION_NEXT = 0,
    RTL_REGISTRATION_HANDLER = 4,
    RTL_UNWIND_MAX_RECORDS = 64,
};

// ---- counted strings (guest addresses of counted strings) ----
uint32_t kernel_rtl_ansi_to_unicode_string(guest_addr dst, guest_addr src, uint32_t allocate);         // 260
uint32_t kernel_rtl_unicode_to_ansi_string(guest_addr dst, guest_addr src, uint32_t allocate);         // 308
uint32_t kernel_rtl_append_string(guest_addr dst, guest_addr src);                                     // 261, 262
uint32_t kernel_rtl_append_unicode_text(guest_addr dst, guest_addr text);                              // 263
int32_t kernel_rtl_compare_string(guest_addr s1, guest_addr s2, uint32_t fold);                        // 270
int32_t kernel_rtl_compare_unicode_string(guest_addr s1, guest_addr s2, uint32_t fold);                // 271
void kernel_rtl_copy_string(guest_addr dst, guest_addr src);                                           // 272, 273
uint32_t kernel_rtl_create_unicode_string(guest_addr dst, guest_addr text);                            // 274
uint32_t kernel_rtl_case_unicode_string(guest_addr dst, guest_addr src, uint32_t allocate, int upper); // 276, 314
uint32_t kernel_rtl_equal_string(guest_addr s1, guest_addr s2, uint32_t fold);                         // 279
uint32_t kernel_rtl_equal_unicode_string(guest_addr s1, guest_addr s2, uint32_t fold);                 // 280
void kernel_rtl_free_string(guest_addr s);                                                             // 286, 287
void kernel_rtl_init_string(guest_addr dst, guest_addr text, int wide);                                // 289, 290
void kernel_rtl_upper_copy_string(guest_addr dst, guest_addr src);                                     // 317

// ---- characters, integers and text ----
uint16_t kernel_rtl_wide_lower(uint16_t c);                                                             // 275
uint16_t kernel_rtl_wide_upper(uint16_t c);                                                             // 313
uint8_t kernel_rtl_char_lower(uint8_t c);                                                               // 296
uint8_t kernel_rtl_char_upper(uint8_t c);                                                               // 316
uint32_t kernel_rtl_text_to_integer(guest_addr text, uint32_t base, guest_addr value_out);              // 267
uint32_t kernel_rtl_unicode_string_to_integer(guest_addr string, uint32_t base, guest_addr value_out);  // 309
uint32_t kernel_rtl_integer_to_text(uint32_t value, uint32_t base, uint32_t length, guest_addr buffer); // 292
uint32_t kernel_rtl_integer_to_unicode_string(uint32_t value, uint32_t base, guest_addr string);        // 293
uint32_t kernel_rtl_multibyte_to_unicode(guest_addr dst, uint32_t dst_max, guest_addr bytes_out, guest_addr src,
                                         uint32_t src_bytes);                                            // 299
uint32_t kernel_rtl_multibyte_to_unicode_size(guest_addr bytes_out, guest_addr src, uint32_t src_bytes); // 300
uint32_t kernel_rtl_unicode_to_multibyte(guest_addr dst, uint32_t dst_max, guest_addr bytes_out, guest_addr src,
                                         uint32_t src_bytes);                                            // 310
uint32_t kernel_rtl_unicode_to_multibyte_size(guest_addr bytes_out, guest_addr src, uint32_t src_bytes); // 311
uint32_t kernel_rtl_upcase_unicode_to_multibyte(guest_addr dst, uint32_t dst_max, guest_addr bytes_out, guest_addr src,
                                                uint32_t src_bytes); // 315

// ---- memory, arithmetic, time ----
uint32_t kernel_rtl_compare_memory(guest_addr a, guest_addr b, uint32_t length);           // 268
uint32_t kernel_rtl_compare_memory_ulong(guest_addr a, uint32_t length, uint32_t pattern); // 269
void kernel_rtl_fill_memory(guest_addr a, uint32_t length, uint8_t value);                 // 284
void kernel_rtl_fill_memory_ulong(guest_addr a, uint32_t length, uint32_t pattern);        // 285
void kernel_rtl_move_memory(guest_addr dst, guest_addr src, uint32_t length);              // 298
void kernel_rtl_zero_memory(guest_addr a, uint32_t length);                                // 320
uint64_t kernel_rtl_multiply64(uint64_t multiplicand, uint32_t multiplier);                // 281
uint64_t kernel_rtl_divide64(uint64_t dividend, uint32_t divisor, uint32_t* remainder);    // 282, 283
uint32_t kernel_rtl_time_fields_to_time(guest_addr fields, guest_addr time_out);           // 304
void kernel_rtl_time_to_time_fields(guest_addr time, guest_addr fields_out);               // 305

// ---- reports, exceptions, formatting ----
void xbox_RtlAssert(guest_addr expression, guest_addr file, uint32_t line);
void xbox_RtlRip(guest_addr text1, guest_addr text2, guest_addr text3);
uint32_t xbox_RtlNtStatusToDosError(uint32_t status);
void xbox_RtlRaiseException(guest_addr record);
void xbox_RtlRaiseStatus(uint32_t status);
void xbox_RtlUnwind(guest_addr target_frame, guest_addr target_address, guest_addr record, uint32_t return_value);
int32_t kernel_rtl_raise_count();
// Formatting exports: characters stored, or 0 when an address is 0.
uint32_t kernel_rtl_format(guest_addr dst, uint64_t capacity, guest_addr format, guest_addr cursor);

// Host side (kernel_rtl_win32.cpp): code-page conversion in the active ANSI
// code page (null destination or zero capacity: measure only), calendar
// conversion, and the floating-point status.
uint32_t kernel_rtl_host_mb_to_wide(const char* src, uint32_t src_bytes, uint16_t* dst, uint32_t dst_units);
uint32_t kernel_rtl_host_wide_to_mb(const uint16_t* src, uint32_t src_units, char* dst, uint32_t dst_bytes);
int kernel_rtl_host_fields_to_time(const int16_t fields[8], uint64_t* time);
int kernel_rtl_host_time_to_fields(uint64_t time, int16_t fields[8]);
void kernel_rtl_host_clear_fp_status();

// Forgets the raise count and the installed services. For tests.
void kernel_rtl_reset_for_test();
