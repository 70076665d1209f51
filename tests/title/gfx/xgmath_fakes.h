// The console vector-math routines the graphics layer calls, as fakes that
// compute (row-major, row vectors), for tests whose results pass through them.
#pragma once

#include "tests/kit/sdk_fakes.h"

inline void xgmath_fakes_compute(SdkFakes& sdk)
{
    sdk.on_call(gfn::sdk_xgmath_matrix_multiply, [](const SdkCall& c, SdkResult& r) {
        const guest_addr out = c.args[0], a = c.args[1], b = c.args[2];
        float p[16];
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) {
                float s = 0;
                for (int k = 0; k < 4; k++)
                    s += guest_ldf32(a + 16 * i + 4 * k) * guest_ldf32(b + 16 * k + 4 * j);
                p[4 * i + j] = s;
            }
        for (int i = 0; i < 16; i++)
            guest_stf32(out + 4 * i, p[i]);
        r.eax = out;
    });
    sdk.on_call(gfn::sdk_xgmath_vec4_transform, [](const SdkCall& c, SdkResult& r) {
        const guest_addr out = c.args[0], v = c.args[1], m = c.args[2];
        float p[4];
        for (int j = 0; j < 4; j++) {
            float s = 0;
            for (int k = 0; k < 4; k++)
                s += guest_ldf32(v + 4 * k) * guest_ldf32(m + 16 * k + 4 * j);
            p[j] = s;
        }
        for (int j = 0; j < 4; j++)
            guest_stf32(out + 4 * j, p[j]);
        r.eax = out;
    });
}
