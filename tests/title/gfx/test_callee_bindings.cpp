#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tests/kit/title/title_kit.h"
#include "title/core/callees.h"
#include "title/gfx/gfx_plan.h"

namespace {

// Names the graphics layer and the platform layer call by name whose routine
// belongs to another subsystem and is not built yet.
const char* const OTHER_OWNERS[] = {
    "tex_picture_compose",         // the team screen's picture composer
    "tex_picture_compose_b",
};

bool other_owner(const char* name)
{
    for (const char* n : OTHER_OWNERS)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

// The callers checked: the title's graphics and platform layers, not tests.
bool checked_caller(const std::string& file)
{
    std::string f = file;
    for (char& c : f)
        if (c == '\\')
            c = '/';
    if (f.find("tests/") != std::string::npos)
        return false;
    return f.find("title/gfx/") != std::string::npos || f.find("title/core/") != std::string::npos;
}

} // namespace

TEST(title_gfx_callees, every_planned_routine_is_in_the_dispatch_table)
{
    TitleGuest g;
    std::set<guest_addr> seen;
    for (const GfxPlanEntry& e : GFX_PLAN) {
        const GuestFunctionRow* row = dispatch_row(e.addr);
        ASSERT_NE(row, nullptr) << e.name << " has no dispatch row";
        EXPECT_STREQ(row->name, e.name);
        EXPECT_TRUE(seen.insert(e.addr).second) << e.name;
    }
}

TEST(title_gfx_callees, every_name_called_is_bound_after_start_up)
{
    TitleGuest g;
    std::set<std::string> called, called_anywhere;
    for (const TitleCallee* c = title_callees_first(); c; c = c->next) {
        called_anywhere.insert(c->name);
        if (!checked_caller(c->file))
            continue;
        called.insert(c->name);
        const guest_addr a = title_callee_lookup(c->name);
        if (other_owner(c->name)) {
            EXPECT_EQ(a, 0u) << c->name << " is bound now: take it off the list";
            continue;
        }
        ASSERT_NE(a, 0u) << c->name << " (" << c->file << ") is not bound";
        EXPECT_NE(dispatch_row(a), nullptr)
            << c->name << " is bound to 0x" << std::hex << a << ", which has no routine";
    }
    // Every binding serves a caller, and each names a registered routine.
    size_t n = 0;
    const TitleCalleeBinding* b = title_callee_bindings(&n);
    for (size_t i = 0; i < n; i++) {
        // Bindings for callers elsewhere in the title (fighters, game) count too.
        EXPECT_TRUE(called_anywhere.count(b[i].name)) << b[i].name << " is bound but nobody calls it by that name";
        EXPECT_NE(dispatch_row(b[i].entry.addr), nullptr) << b[i].name;
    }
    for (const char* name : OTHER_OWNERS)
        EXPECT_TRUE(called.count(name)) << name << " is no longer called by name";
}

TEST(title_gfx_callees, a_test_binding_overrides_the_table_until_unbound)
{
    TitleGuest g;
    EXPECT_EQ(title_callee_lookup("tex_width_get"), gfn::tex_width.addr);
    title_callee_bind("tex_width_get", 0x2C7801);
    EXPECT_EQ(title_callee_lookup("tex_width_get"), 0x2C7801u);
    title_callee_bind("tex_width_get", 0);
    EXPECT_EQ(title_callee_lookup("tex_width_get"), 0u);
    title_callees_unbind_all();
    EXPECT_EQ(title_callee_lookup("tex_width_get"), gfn::tex_width.addr);
}
