// The x87 arithmetic of the title's routines on host doubles: results rounded
// as the guest control word's precision field says, and the conversions that
// C++ leaves undefined given the x87's results.
#pragma once

#include <cstdint>

// Rounded to single precision when the precision field (bits 8-9 of the
// guest control word) selects 24 bits; otherwise unchanged.
double title_x87_round(double x);
// fistp under truncation: NaN and values out of range give 0x80000000.
int32_t title_x87_trunc32(double x);
// The 16-bit form: NaN and values out of range give 0x8000.
int16_t title_x87_trunc16(double x);
// fst to a float: values beyond the float range become infinities (overflow
// masked), NaN stays NaN.
float title_x87_to_f32(double x);
// fdiv with the zero-divide exception masked: a / 0 is an infinity of the
// combined sign, 0 / 0 and NaN operands give NaN.
double title_x87_div(double a, double b);
