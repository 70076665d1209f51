// A small camera world for the camera's tests: the title's camera constants
// with round values, two fighter records tracked by the camera, and fakes of
// the graphics and screen services the camera hands its work to. Sine and
// cosine are faked with the host's functions and record the angles asked.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/game/camera.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/gfx/angles.h"
#include "title/gfx/gfx_plan.h"

struct CameraWorld {
    static constexpr float H = 200.0f, V = 150.0f, C = 10.0f;
    static constexpr float K_DEAD = 30.0f, K_FAR = 500.0f, K_MID = 0.5f, K_EASE = 0.25f;
    static constexpr float K_SOFT = 0.5f, K_TOP = 300.0f, K_LOW = 100.0f, K_HIGH = 600.0f, K_UNIT = 2.0f;
    static constexpr double PI = 3.14159265358979323846;

    TitleGuest g;
    guest_addr a = 0, b = 0; // tracked fighters, sides 0 and 1
    FakeFunction* sin_fake = nullptr;
    FakeFunction* cos_fake = nullptr;
    FakeFunction* scroll_reset = nullptr;
    FakeFunction* scroll_update = nullptr;

    CameraWorld()
    {
        // As the scene reset leaves them.
        guest_fill(CAM_BLOCK, 0, CAM_BLOCK_BYTES);
        guest_fill(CAMG_BYTE_20, 0, CAMG_ORBIT_STEP + 12 - CAMG_BYTE_20);
        const struct {
            guest_addr at;
            float v;
        } floats[] = {
            {CAM_K_H, H},       {CAM_K_V, V},         {CAM_K_C, C},         {CAM_K_DEAD, K_DEAD},
            {CAM_K_FAR, K_FAR}, {CAM_K_MID, K_MID},   {CAM_K_EASE, K_EASE}, {CAM_K_SOFT, K_SOFT},
            {CAM_K_TOP, K_TOP}, {CAM_K_LOW, K_LOW},   {CAM_K_HIGH, K_HIGH}, {CAM_K_UNIT, K_UNIT},
            {CAM_K_ZERO, 0.0f}, {CAM_K_RIGHT, 90.0f}, {CAM_K_FLAT, 180.0f},
        };
        for (const auto& f : floats)
            g.writef32(f.at, f.v);
        // Angle values of the sequence tables are 16-bit angle units here.
        guest_st64(CAM_ANGLE_D1, std::bit_cast<uint64_t>(1.0));
        guest_st64(CAM_ANGLE_D2, std::bit_cast<uint64_t>(1.0));
        guest_st64(CAM_ANGLE_D3, std::bit_cast<uint64_t>(0.0));
        guest_st64(GFX_RADIANS_PER_UNIT, std::bit_cast<uint64_t>(2 * PI / 65536));
        sin_fake = &trig_fake(gfn::gfx_angle_sin, false);
        cos_fake = &trig_fake(gfn::gfx_angle_cos, true);
        scroll_reset = &g.fake(gfn::screen_scroll_reset);
        scroll_update = &g.fake(gfn::screen_scroll_update, GUEST_CONV_CDECL, 3);
        a = g.alloc(FIGHTER_RECORD_SIZE);
        b = g.alloc(FIGHTER_RECORD_SIZE);
        g.write8(b + CF_SIDE, 1);
        g.write32(CAMG_FIGHTER_A, a);
        g.write32(CAMG_FIGHTER_B, b);
        g.write32(CAM_POINT_FIGHTER_0, a);
        g.write32(CAM_POINT_FIGHTER_1, b);
        g.write8(CAM_MATCH_PHASE, 0);
        g.writef32(cb(CAM_STAGE_LEFT), -1280.0f);
        g.writef32(cb(CAM_STAGE_RIGHT), 1280.0f);
    }

    static guest_addr cb(guest_addr off) { return CAM_BLOCK + off; }
    static float f(guest_addr at) { return guest_ldf32(at); }
    void set3(guest_addr at, float x, float y, float z)
    {
        g.writef32(at, x);
        g.writef32(at + 4, y);
        g.writef32(at + 8, z);
    }
    // The eye distance as the camera computes it: H over tan(21.5 degrees).
    static float eye_distance()
    {
        const float radians = (float)(3914 * (2 * PI / 65536));
        return (float)((double)H / std::tan((double)radians));
    }
    // Angles (low 16 bits) that the sine or cosine fake was asked for.
    static std::vector<uint32_t> angles(const FakeFunction& fn)
    {
        std::vector<uint32_t> out;
        for (const auto& c : fn.calls)
            out.push_back(c.args.at(0) & 0xFFFF);
        return out;
    }

private:
    FakeFunction& trig_fake(GuestEntry at, bool cosine)
    {
        FakeFunction& fn = g.fake(at, GUEST_CONV_CDECL, 1);
        fn.body = [cosine] {
            const double r = (guest_arg32(0) & 0xFFFF) * (2 * PI / 65536);
            guest_fpush(cosine ? std::cos(r) : std::sin(r));
        };
        return fn;
    }
};
