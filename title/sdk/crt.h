// The title's C runtime: the routines of the console's C library that the
// title's code calls (conversions, formatting, strings, the heap and the
// buffered files), as stand-ins over host values and the kernel's exports.
//
// Each guest entry is a thin bridge over a typed host function below; the
// entries and their conventions are the stand-in address plan's.
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "title/sdk/sdk_plan.h"

// Every entry, with the plan's convention and argument count. By convention:
// ftol pops the x87 top and answers in edx:eax; pow and pow_pair pop two x87
// operands (the exponent on top) and push the result; floor and math_c take
// a double on the stack and push the result; alldiv takes two 64-bit values
// and removes them; method_zero is a method with one argument.
SDK_PLAN_CRT(GUEST_DECLARE)

// ---- Conversions and maths ------------------------------------------------------

enum : uint64_t {
    // What the x87's integer store gives for NaN and out-of-range values.
    CRT_FTOL_INDEFINITE = 0x8000000000000000ull,
};

// Float to 64-bit integer, truncating toward zero whatever the rounding mode;
// NaN, infinities and magnitudes of 2^63 or more give CRT_FTOL_INDEFINITE.
uint64_t crt_ftol(double x);
// Signed 64-bit quotient, truncating toward zero. The console faults on a
// zero divisor and on INT64_MIN / -1; here they give 0 and INT64_MIN.
int64_t crt_alldiv(int64_t dividend, int64_t divisor);
double crt_floor(double x);
double crt_pow(double base, double exponent);

// ---- The random generator ------------------------------------------------------------

enum : uint32_t {
    CRT_RAND_MULTIPLIER = 214013,
    CRT_RAND_INCREMENT = 2531011,
    CRT_RAND_MAX = 0x7FFF,
};

// One state per thread, 1 until the thread seeds it (a multithreaded C
// runtime's rule; the title draws on its main thread only).
void crt_srand(uint32_t seed);
// 0 .. 32767.
uint32_t crt_rand();

// ---- Formatting ---------------------------------------------------------------------------

enum : uint32_t {
    // The largest buffer a caller of the size-less formatters hands over
    // (the graphics log's line), and the bound of every other destination.
    CRT_FORMAT_DEFAULT_BOUND = 2048,
    CRT_FORMAT_FORMAT_MAX = 4096, // format text read from the guest, terminator included
    // The two media message buffers.
    CRT_MEDIA_FILE_MESSAGE = 0x6780C0,
    CRT_AUDIO_MESSAGE = 0x677FC0,
    CRT_MESSAGE_BYTES = 256,
    // The text queues' entries: a 60-byte text field at +6 of 66-byte entries.
    CRT_TEXT_QUEUE = 0x338EB0,
    CRT_TEXT_QUEUE_ENTRIES = 128,
    CRT_TEXT_QUEUE2 = 0x33AFB0,
    CRT_TEXT_QUEUE2_ENTRIES = 16,
    CRT_TEXT_ENTRY_BYTES = 66,
    CRT_TEXT_ENTRY_TEXT = 6,
    CRT_TEXT_ENTRY_TEXT_BYTES = 60,
};

// Bytes the formatters may write at dst, terminator included: to the end of
// the caller's buffer where it is one of the fixed buffers above, else
// CRT_FORMAT_DEFAULT_BOUND.
uint32_t crt_format_bound(guest_addr dst);
// Formats the guest format text with arguments from the guest cursor into
// dst, within crt_format_bound(dst); returns the characters stored,
// terminator excluded (a cut result counts what was stored).
uint32_t crt_format(guest_addr dst, guest_addr format, guest_addr cursor);

// ---- Strings -------------------------------------------------------------------------------

enum : uint32_t {
    CRT_STRING_MAX = 0x100000, // longest string the routines walk, in units
};

// Copies at most n bytes; after the string's end the rest of the n bytes are
// zero, and a source of n bytes or more leaves no terminator. Returns dst.
guest_addr crt_strncpy(guest_addr dst, guest_addr src, uint32_t n);
// Unsigned conversion: leading white space, an optional sign, a "0x" prefix
// in base 16 (base 0 picks 8, 10 or 16 by the prefix); stops at the first
// character that is not a digit of the base; *end (when not 0) gets the
// address of that character, or src when no digit was read. Overflow gives
// 0xFFFFFFFF; a minus sign negates.
uint32_t crt_strtoul(guest_addr src, guest_addr end, uint32_t base);
// Integer to text in a radix of 2-36: a minus sign only in radix 10, other
// radices take the value as unsigned. Returns dst (unchanged for a bad radix).
guest_addr crt_itoa(int32_t value, guest_addr dst, uint32_t radix);
// 16-bit strings: copy with the terminator (returns dst); compare by unit
// value (-1, 0 or 1).
guest_addr crt_wcscpy(guest_addr dst, guest_addr src);
int32_t crt_wcscmp(guest_addr a, guest_addr b);

// ---- The heap --------------------------------------------------------------------------

enum : uint32_t {
    CRT_ALLOC_MAX = 0xFFFFFFE0u, // larger requests fail, as the console's allocator refuses them
};

// malloc and operator new: one heap, so that free and delete release either's
// blocks. A request of 0 bytes gets a block of its own; 0 on failure.
guest_addr crt_malloc(uint32_t size);
// free and operator delete; 0 and addresses that start no block are ignored.
void crt_free(guest_addr block);

// ---- Buffered files ----------------------------------------------------------------------

enum : uint32_t {
    CRT_STREAMS = 16,         // open at once
    CRT_STREAM_BUFFER = 4096, // read-ahead of each stream
    CRT_PATH_MAX = 259,       // characters of a file name
    CRT_EOF = 0xFFFFFFFFu,
    // Kernel exports under the files.
    CRT_KERNEL_NT_CLOSE = 187,
    CRT_KERNEL_NT_CREATE_FILE = 190,
    CRT_KERNEL_NT_READ_FILE = 219,
    CRT_KERNEL_NT_WRITE_FILE = 236,
};

// fopen(name, mode) over the kernel's files; the stream is a guest address,
// 0 when the file does not open, the mode is not one of r, w, a (each with
// an optional + and b or t) or no stream is free. Opens that would write
// never reach the title's own files (the game folder, the console's D:):
// they fail. Data pass unchanged in every mode.
guest_addr crt_fopen(guest_addr name, guest_addr mode);
// 0, or CRT_EOF for a stream fopen did not give out.
uint32_t crt_fclose(guest_addr stream);
// fputs: 0, or CRT_EOF when the text could not be written.
uint32_t crt_fputs(guest_addr text, guest_addr stream);
// fputc: the byte written, or CRT_EOF.
uint32_t crt_fputc(uint32_t ch, guest_addr stream);
// fread: the number of whole items of size bytes stored at dst (at most
// count); fewer at the end of the file or on an error.
uint32_t crt_fread(guest_addr dst, uint32_t size, uint32_t count, guest_addr stream);
// Closes every stream (process exit, and tests).
void crt_files_close_all();

// ---- Start-up and exit -------------------------------------------------------------------

enum : uint32_t {
    CRT_INITIALISERS_MAX = 4096, // words of one initialiser table
    CRT_EXIT_ROUTINES_MAX = 64,  // routines registered to run at exit
};

// Runs the C and C++ initialisers of the image: each non-zero word of
// [first, last) is a routine called without arguments, in table order.
// Returns the number called; a table of more than CRT_INITIALISERS_MAX words
// or with last below first runs nothing. TODO: the tables' addresses are
// the image's (the start-up code hands them to the runtime's table walker);
// they are not known yet, so start-up passes them in.
uint32_t crt_initialisers_run(guest_addr first, guest_addr last);
// atexit: 0, or CRT_EOF when the list is full or routine is 0.
uint32_t crt_atexit(guest_addr routine);
// Runs the registered routines, the last registered first, each once.
void crt_exit_run();
