// The console's vector-maths routines (row-major 4 x 4 matrices, row
// vectors), in single precision.
#pragma once

// 1 and the inverse in out (the determinant in *det when det is given); 0
// with nothing written when the reciprocal of the determinant is not finite.
int vecmath_inverse(const float in[16], float out[16], float* det);
