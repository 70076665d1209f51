// The shared empty routines, and calls to routines bound by name.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/callees.h"
#include "title/core/stubs.h"

TEST(title_stubs, empty_routines_keep_every_register)
{
    static const GuestEntry bare[] = {gfn::guest_ret_stub, gfn::guest_ret_stub_1368D};
    static const GuestEntry zero[] = {gfn::sys_return_zero, gfn::sys_return_zero_99F0F, gfn::sys_return_zero_281B4A,
                                      gfn::sys_return_zero_2A6029};
    TitleGuest g;
    for (GuestEntry e : bare) {
        GuestCpuState* c = guest_cpu();
        c->eax = 0x11111111;
        c->ecx = 0x22222222;
        c->edx = 0x33333333;
        EXPECT_EQ(g.call_cdecl(e, {7, 8}), 0x11111111u) << std::hex << e.addr; // arguments ignored
        EXPECT_EQ(c->ecx, 0x22222222u);
        EXPECT_EQ(c->edx, 0x33333333u);
    }
    for (GuestEntry e : zero) {
        guest_cpu()->eax = 5;
        EXPECT_EQ(g.call_cdecl(e, {122, 0xFF, 0, 0}), 0u) << std::hex << e.addr;
    }
}

namespace {

TITLE_CALLEE(kit_probe_service);

void call_probe()
{
    guest_cpu()->eax = title_callee_call(callee_kit_probe_service, GUEST_CONV_CDECL, {4, 5});
    guest_ret();
}

} // namespace

TEST(title_stubs, callees_by_name_are_skipped_until_bound)
{
    TitleGuest g;
    {
        StderrCapture err;
        guest_cpu()->eax = 9;
        EXPECT_EQ(g.call_cdecl(call_probe), 0u);
        EXPECT_EQ(g.call_cdecl(call_probe), 0u);
        EXPECT_EQ(count_occurrences(err.take(), "kit_probe_service has no guest entry yet"), 1);
    }
    ServiceFakes fakes(g);
    fakes.add({TITLE_CALLEE_FAKE(kit_probe_service, CDECL, 2)});
    fakes.script("kit_probe_service", {77});
    EXPECT_EQ(g.call_cdecl(call_probe), 77u);
    EXPECT_EQ(fakes["kit_probe_service"].call(0).args, (std::vector<uint32_t>{4, 5}));
    title_callee_bind("kit_probe_service", 0);
    EXPECT_EQ(g.call_cdecl(call_probe), 0u);
    EXPECT_EQ(fakes.count("kit_probe_service"), 1u);
}
