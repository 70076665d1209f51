// Placeholders for the rasteriser side's entries until it lands beside this
// code. Only what a registered back end needs is done: transformed batches
// reach the back end, nothing is rasterised on the CPU and screen-space
// batches are not drawn. Removed when the rasteriser files arrive.
#include <cmath>

#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_xform.h"
#include "runtime/gpu/pgraph.h"

static uint32_t pending_triangles;

void nv2a_cpu_draw(void)
{
    const PgraphState* g = nv2a_pgraph();
    if (g->index_count < 3)
        return;
    const bool program = (g->transform_mode & 3) == 2;
    if ((program && !nv2a_xform_no_vsh()) || (g->composite_set && !program && !nv2a_draw_inline_mode()))
        nv2a_vertex_transform();
}

void nv2a_triangle_setup(const TransformedVertex* p0, const TransformedVertex* p1, const TransformedVertex* p2)
{
    const GpuBackendOps* ops = nv2a_backend();
    const PgraphState* g = nv2a_pgraph();
    const uint32_t format = g->surface_format & 0xF;
    const bool two_or_four = (format >= 1 && format <= 8) || format == 10;
    if (!ops || !ops->draw || !two_or_four)
        return;
    if (p0->pos[3] <= 0.0f || p1->pos[3] <= 0.0f || p2->pos[3] <= 0.0f)
        return;
    const float d = (p2->pos[1] - p0->pos[1]) * (p1->pos[0] - p0->pos[0]) -
                    (p1->pos[1] - p0->pos[1]) * (p2->pos[0] - p0->pos[0]);
    if (d == 0.0f || std::isnan(d))
        return;
    GpuVertex* v = nv2a_backend_vertex_reserve();
    if (!v)
        return;
    nv2a_backend_vertex_convert(p0, &v[0]);
    nv2a_backend_vertex_convert(p1, &v[1]);
    nv2a_backend_vertex_convert(p2, &v[2]);
    nv2a_backend_vertex_commit();
}

void nv2a_raster_parallel(void) {}

void nv2a_combiners_evaluate(const CombinerState*, const float diffuse[4], const float*, const float*,
                             const float (*textures)[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = diffuse[i] * textures[0][i];
}

uint32_t nv2a_pack_argb(float r, float g, float b, float a)
{
    auto ch = [](float c) -> uint32_t { return !(c > 0.0f) ? 0u : c >= 1.0f ? 255u : (uint32_t)(c * 255.0f + 0.5f); };
    return ch(a) << 24 | ch(r) << 16 | ch(g) << 8 | ch(b);
}

uint32_t nv2a_raster_triangles(void) { return pending_triangles; }
uint64_t nv2a_raster_pixels(void) { return 0; }
void nv2a_raster_triangles_add(uint32_t n) { pending_triangles += n; }
