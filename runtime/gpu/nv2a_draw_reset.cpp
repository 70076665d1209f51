// One reset for every module of the draw path.
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_vp.h"
#include "runtime/gpu/nv2a_xform.h"

void nv2a_draw_batch_reset_for_test(void);
void nv2a_draw_submit_reset_for_test(void);

void nv2a_draw_reset_for_test(void)
{
    nv2a_draw_batch_reset_for_test();
    nv2a_draw_submit_reset_for_test();
    nv2a_xform_reset_for_test();
    nv2a_tex_reset_for_test();
    nv2a_vsh_reset_for_test();
}
