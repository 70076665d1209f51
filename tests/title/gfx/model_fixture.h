// A guest for the model-drawing tests: the graphics library faked and
// recording (vertex constants kept by slot as they were uploaded), the
// vector maths real, the render-state callees faked, and small model
// records built by the test.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "title/gfx/model_draw.h"
#include "title/gfx/model_materials.h"

enum : uint32_t {
    FIX_PRIM_STRIP = 5,
    FIX_INDEX_DATA = 0x100000,
    FIX_VB = 0xB0B0,
    FIX_IB = 0x1B1B,
    FIX_SHADER_BASE = 0x1000, // shader k's handle is FIX_SHADER_BASE + k
};

using Vec4 = std::array<float, 4>;

struct ModelFixture {
    TitleGuest g;
    SdkFakes sdk{SDK_LIB_D3D8};
    ServiceFakes services{g};
    std::map<uint32_t, Vec4> consts;   // slot -> last value
    std::vector<uint32_t> const_order; // slots in upload order
    guest_addr view = 0, projection = 0;

    ModelFixture()
    {
        auto record = [this](uint32_t slot, guest_addr src, uint32_t n) {
            for (uint32_t s = 0; s < n; s++) {
                Vec4 v;
                for (uint32_t k = 0; k < 4; k++)
                    v[k] = guest_ldf32(src + 16 * s + 4 * k);
                consts[slot + s] = v;
                const_order.push_back(slot + s);
            }
        };
        sdk.on_call(gfn::sdk_d3d_set_vertex_constants_b,
                    [record](const SdkCall& c, SdkResult&) { record(c.ecx, c.edx, 1); });
        sdk.on_call(gfn::sdk_d3d_set_vertex_constants_c,
                    [record](const SdkCall& c, SdkResult&) { record(c.ecx, c.edx, 4); });
        view = g.alloc(64);
        projection = g.alloc(64);
        sdk.on_call(gfn::sdk_d3d_get_transform,
                    [this](const SdkCall& c, SdkResult& r) { r.eax = c.args[0] == 0 ? view : projection; });
        services.add(
            {TITLE_CALLEE_FAKE(gfx_raster_word_commit, CDECL, 1), TITLE_CALLEE_FAKE(gfx_colour_unpack, THISCALL, 1)});
        services.on_call("gfx_raster_word_commit",
                         [](const FakeCall& c) { guest_st32(MDL_RASTER_APPLIED, c.args[0]); });
        services.on_call("gfx_colour_unpack", [](const FakeCall& c) {
            for (uint32_t k = 0; k < 4; k++) // r, g, b, a from A8R8G8B8
                guest_stf32(c.ecx + 4 * k, (float)((c.args[0] >> (k == 3 ? 24 : 16 - 8 * k)) & 0xFF) / 255.0f);
        });
        g.write32(MDL_PRIMITIVE_TABLE + 8 * FIX_PRIM_STRIP, 1);
        g.write32(MDL_PRIMITIVE_TABLE + 8 * FIX_PRIM_STRIP + 4, 2);
        g.write32(D3D_INDEX_DATA, FIX_INDEX_DATA);
        g.write32(D3D_DIRTY, 0);
        for (uint32_t k = 0; k < 65; k++)
            g.write32(MDL_SHADER_TABLE + 4 * k, FIX_SHADER_BASE + k);
        // Transform slot s holds s * 100 + 4 * row + column: a transposed
        // upload shows which slot it came from.
        for (uint32_t s = 0; s < 35; s++)
            for (uint32_t e = 0; e < 16; e++)
                g.writef32(model_transform_slot(s) + 4 * e, (float)(s * 100 + e));
        identity(view);
        identity(projection);
        for (uint32_t i = 0; i < 3; i++)
            for (uint32_t w = 0; w < MDL_LIGHT_RECORD_BYTES; w += 4)
                g.write32(MDL_LIGHT_RECORDS + MDL_LIGHT_RECORD_BYTES * i + w, 0);
        for (uint32_t m = 0; m < 32; m++)
            material(MATERIAL_SLOTS + MATERIAL_BYTES * m, (float)m, 0);
        g.write32(MDL_AMBIENT_COLOUR, 0);
        g.write32(MDL_RASTER_DESIRED, 0);
        g.write32(MDL_MODE_COPY, 0);
        for (uint32_t t = 0; t < 16; t++) {
            g.write32(MDL_TEXTURE_RECORDS + MDL_TEXTURE_RECORD_BYTES * t + MDL_TEXTURE_RESOURCE, 0x7E00 + t);
            g.write32(MDL_PALETTE_SLOTS + MDL_PALETTE_SLOT_BYTES * t + MDL_PALETTE_RESOURCE, 0xBA00 + t);
        }
    }

    static void identity(guest_addr m)
    {
        for (uint32_t e = 0; e < 16; e++)
            guest_stf32(m + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
    }

    // A material whose colours are tagged by `tag` (diffuse tag + 0.1 ..).
    static void material(guest_addr rec, float tag, uint32_t registration)
    {
        for (uint32_t k = 0; k < 4; k++) {
            guest_stf32(rec + MATERIAL_DIFFUSE + 4 * k, tag + 0.1f * (float)(k + 1));
            guest_stf32(rec + MATERIAL_SPECULAR + 4 * k, tag + 0.01f * (float)(k + 1));
            guest_stf32(rec + MATERIAL_AMBIENT + 4 * k, 0.5f);
            guest_stf32(rec + MATERIAL_EMISSIVE + 4 * k, 0.25f);
        }
        guest_st32(rec + MATERIAL_IMAGE, registration);
        guest_st32(rec + MATERIAL_POWER, 8);
    }

    // A model record with its strip records (raw u16 words, back to back).
    guest_addr model(uint32_t format, const std::vector<uint16_t>& strip_words, uint32_t strips, uint8_t flags = 0)
    {
        const guest_addr m = g.alloc(MODEL_HEADER_BYTES);
        const guest_addr s = g.alloc((uint32_t)strip_words.size() * 2 + 2);
        for (size_t i = 0; i < strip_words.size(); i++)
            g.write16(s + 2 * (uint32_t)i, strip_words[i]);
        g.write32(m + MODEL_FORMAT_CODE, format);
        g.write32(m + MODEL_FLAGS, flags);
        g.write32(m + MODEL_PRIMITIVE, FIX_PRIM_STRIP);
        g.write32(m + MODEL_STRIPS, s);
        g.write32(m + MODEL_STRIP_COUNT, strips);
        g.write32(m + MODEL_VB, FIX_VB);
        g.write32(m + MODEL_IB, FIX_IB);
        g.write32(m + MODEL_STRIDE, 36);
        return m;
    }

    // Runs a function that takes its arguments in registers.
    void with_regs(guest_host_fn fn, uint32_t eax, uint32_t ecx, uint32_t esi, uint32_t edi,
                   std::initializer_list<uint32_t> args = {})
    {
        g.run_host([&] {
            GuestCpuState* c = guest_cpu();
            const uint32_t saved_esi = c->esi, saved_edi = c->edi;
            c->eax = eax;
            c->ecx = ecx;
            c->esi = esi;
            c->edi = edi;
            guest_call_cdecl(fn, args);
            guest_cpu()->esi = saved_esi;
            guest_cpu()->edi = saved_edi;
        });
    }
    void mesh_draw(guest_addr m) { with_regs(model_mesh_draw, 0, 0, 0, m); }

    std::vector<SdkCall> draws() { return sdk.calls_to(gfn::sdk_d3d_draw_begin_end); }
    size_t uploads_of(uint32_t slot) const
    {
        size_t n = 0;
        for (uint32_t s : const_order)
            n += s == slot;
        return n;
    }
    uint32_t stage(uint32_t s, uint32_t state) const
    {
        return guest_ld32(D3D_STAGE_WORDS + D3D_STAGE_STRIDE * s + 4 * state);
    }
};
