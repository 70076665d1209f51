// Installs the batch, fetch, texture and vertex-program entries into the
// method executor's seams. Kept in one place so the wiring can move.
#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_vp.h"
#include "runtime/gpu/nv2a_xform.h"

void nv2a_draw_batch_reset_for_test(void);
void nv2a_draw_submit_reset_for_test(void);

static void seams_program_position(uint32_t method, uint32_t p)
{
    switch (method) {
    case 0x1E98: nv2a_vsh_set_constant_write(p); break;
    case 0x1E9C: nv2a_vsh_program_load(p); break;
    case 0x1EA0: nv2a_vsh_program_start(p); break;
    case 0x1EA4: nv2a_vsh_constant_load(p); break;
    default: break;
    }
}

void nv2a_draw_install(void)
{
    Nv2aDrawSeams s = *nv2a_draw_seams();
    s.draw_batch = nv2a_draw_batch;
    s.draw_immediate = nv2a_draw_immediate;
    s.draw_inline_array = nv2a_draw_inline_array;
    s.immediate_method = nv2a_immediate_method;
    s.unhandled_method_note = nv2a_unhandled_method_note;
    s.render_state_fill = nv2a_render_state_fill;
    s.texture_format_is_normalized = nv2a_texture_format_is_normalized;
    s.texture_format_is_swizzled = nv2a_texture_format_is_swizzled;
    s.texture0_method_note = nv2a_texture0_method_note;
    s.program_word = nv2a_vsh_program_word;
    s.constant_word = nv2a_vsh_constant_word;
    s.program_position = seams_program_position;
    s.context_constant = nv2a_vsh_set_constant;
    nv2a_draw_seams_install(&s);
}

void nv2a_draw_reset_for_test(void)
{
    nv2a_draw_batch_reset_for_test();
    nv2a_draw_submit_reset_for_test();
    nv2a_xform_reset_for_test();
    nv2a_tex_reset_for_test();
    nv2a_vsh_reset_for_test();
}
