// The stand-in address plan against the module lists, and the recording
// fakes of every stand-in entry: one record per call whichever way title code
// reaches the entry, scripted results, per-library installation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/test_guest.h"
#include "title/sdk/sdk_common.h"
#include "title/title_functions.h"

namespace {

// Guest data of the test's title function.
enum : guest_addr {
    CALLER_AT = 0x11010,     // the caller's own entry address
    OBJECT = 0x5F0000,       // a COM-style object: its first word points at the method table
    METHOD_TABLE = 0x5F0100, // 32 slots
    RESULTS = 0x5F0200,      // the caller stores each result here, one word per call
    MUL_DIV_SLOT = 3,
    PERFORMANCE_STOP_SLOT = 17,
};

// A title function as title code will call the libraries: each entry by its
// name, by its guest address (a pointer the title holds) and through a
// method table.
#define TEST_CALLER_FUNCTIONS(FN) FN(sdk_test_caller, CALLER_AT, CDECL, 0)
TEST_CALLER_FUNCTIONS(GUEST_DECLARE_AT)

GUEST_FUNCTION(sdk_test_caller)
{
    const guest_addr table = guest_ld32(OBJECT);
    uint32_t r[6];
    r[0] = guest_call_stdcall(gfn::sdk_xapi_mul_div, {7, 6, 4});
    r[1] = guest_call_indirect(gfn::sdk_xapi_mul_div.addr, GUEST_CONV_STDCALL, {7, 6, 4});
    r[2] = guest_call_indirect(guest_ld32(table + 4 * MUL_DIV_SLOT), GUEST_CONV_STDCALL, {7, 6, 4});
    r[3] = guest_call_stdcall(gfn::dmusic_performance_stop, {OBJECT, 0x5000, 0, 0, 0});
    r[4] = guest_call_indirect(gfn::dmusic_performance_stop.addr, GUEST_CONV_STDCALL, {OBJECT, 0x5000, 0, 0, 0});
    r[5] = guest_call_indirect(guest_ld32(table + 4 * PERFORMANCE_STOP_SLOT), GUEST_CONV_STDCALL,
                               {OBJECT, 0x5000, 0, 0, 0});
    for (int i = 0; i < 6; i++)
        guest_st32(RESULTS + 4 * i, r[i]);
}

GUEST_MODULE_LIST(test_caller_functions, "tests/title/sdk/caller", TEST_CALLER_FUNCTIONS);

void build_table() { ASSERT_EQ(dispatch_table_build(&test_caller_functions, 1), DISPATCH_OK); }

} // namespace

TEST(sdk_fakes, name_address_and_method_table_record_identical_entries)
{
    TestGuest g;
    build_table();
    SdkFakes sdk;
    sdk.returns_in_turn(gfn::sdk_xapi_mul_div, {{11}, {12}});
    sdk.returns(gfn::dmusic_performance_stop, 0x80004005);
    g.write32(OBJECT, METHOD_TABLE);
    EXPECT_EQ(sdk_fake_method_table(METHOD_TABLE, "performance"), 4u * 25);
    EXPECT_EQ(guest_ld32(METHOD_TABLE + 4 * PERFORMANCE_STOP_SLOT), gfn::dmusic_performance_stop.addr);
    EXPECT_EQ(guest_ld32(METHOD_TABLE + 4 * 24), gfn::dmusic_performance_init_audio.addr);
    EXPECT_EQ(guest_ld32(METHOD_TABLE), 0u) << "no fake for slot 0";
    // A slot the performance does not use holds a plain function pointer here.
    g.write32(METHOD_TABLE + 4 * MUL_DIV_SLOT, gfn::sdk_xapi_mul_div.addr);

    g.call_cdecl(GuestEntry{CALLER_AT});

    const std::vector<SdkCall> calls = sdk.calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_STREQ(calls[0].name(), "sdk_xapi_mul_div");
    EXPECT_EQ(calls[0], calls[1]);
    EXPECT_EQ(calls[1], calls[2]);
    EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{7, 6, 4}));
    EXPECT_STREQ(calls[3].name(), "dmusic_performance_stop");
    EXPECT_EQ(calls[3], calls[4]);
    EXPECT_EQ(calls[4], calls[5]);
    EXPECT_EQ(calls[3].args, (std::vector<uint32_t>{OBJECT, 0x5000, 0, 0, 0}));
    EXPECT_EQ(sdk.count(gfn::sdk_xapi_mul_div), 3u);
    // Scripted in turn (the last repeats), and per entry.
    static const uint32_t expected[6] = {11, 12, 12, 0x80004005, 0x80004005, 0x80004005};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(guest_ld32(RESULTS + 4 * i), expected[i]) << "call " << i;
}

TEST(sdk_fakes, every_entry_records_its_name_and_removes_what_it_declares)
{
    TestGuest g;
    SdkFakes sdk;
    for (size_t i = 0; i < SDK_PLAN_COUNT; i++) {
        const SdkPlanEntry& e = SDK_PLAN[i];
        std::vector<uint32_t> words;
        for (uint32_t k = 0; k < e.stack_args; k++)
            words.push_back(0x1000 * (uint32_t)i + k);
        for (uint32_t k = 0; k < e.x87_in; k++)
            guest_fpush(1.5 + k);
        const uint32_t top = guest_cpu()->x87_top;
        // Through the dispatch, so the contract check compares esp and the
        // kept registers with the declaration (a fault fails the test).
        GuestCpuState* cpu = guest_cpu();
        const uint32_t esp = cpu->esp;
        for (size_t k = words.size(); k-- > 0;)
            guest_push32(words[k]);
        guest_push32(GUEST_RETURN_MARKER);
        const guest_host_fn h = dispatch_find(e.addr);
        ASSERT_NE(h, nullptr) << e.name;
        dispatch_call(e.addr, h);
        EXPECT_EQ(cpu->esp, esp - (guest_conv_callee_pops(e.conv) ? 0 : 4 * e.stack_args)) << e.name;
        cpu->esp = esp;
        const std::vector<SdkCall> c = sdk.calls_to(GuestEntry{e.addr});
        ASSERT_EQ(c.size(), 1u) << e.name;
        EXPECT_STREQ(c[0].name(), e.name);
        for (uint32_t k = 0; k < e.stack_args; k++)
            EXPECT_EQ(c[0].args[k], words[k]) << e.name << " word " << k;
        EXPECT_EQ(c[0].x87.size(), (size_t)e.x87_in) << e.name;
        EXPECT_EQ(guest_cpu()->x87_top, (top + e.x87_in - e.x87_out) & 7) << e.name;
        for (uint32_t k = 0; k < e.x87_out; k++)
            guest_fpop();
    }
    EXPECT_EQ(sdk.calls().size(), SDK_PLAN_COUNT);
}

TEST(sdk_fakes, register_x87_and_variadic_entries)
{
    TestGuest g;
    SdkFakes sdk(SDK_LIB_CRT);
    GuestCpuState* c = guest_cpu();

    // ftol: the value on the x87 stack, the result in edx:eax.
    sdk.returns(gfn::guest_crt_ftol, SdkResult{0xFFFFFFFE, 0xFFFFFFFF, 0.0});
    guest_fpush(-2.75);
    EXPECT_EQ(g.call(gfn::guest_crt_ftol, GUEST_CONV_REGISTER), 0xFFFFFFFEu);
    EXPECT_EQ(c->edx, 0xFFFFFFFFu);
    // pow: a then b loaded (b on top); both popped, the result pushed.
    sdk.returns(gfn::guest_crt_pow_pair, SdkResult{0, 0, 1000.0});
    guest_fpush(10.0);
    guest_fpush(3.0);
    g.call(gfn::guest_crt_pow_pair, GUEST_CONV_REGISTER);
    EXPECT_EQ(guest_fpop(), 1000.0);
    // floor: a double on the stack (two words), the result in ST0.
    sdk.on_call(gfn::guest_crt_floor, [](const SdkCall& call, SdkResult& r) {
        double v;
        const uint64_t bits = (uint64_t)call.args[1] << 32 | call.args[0];
        std::memcpy(&v, &bits, 8);
        r.st0 = std::floor(v);
    });
    const double x = -1.25;
    uint64_t xb;
    std::memcpy(&xb, &x, 8);
    g.call_cdecl(gfn::guest_crt_floor, {(uint32_t)xb, (uint32_t)(xb >> 32)});
    EXPECT_EQ(guest_fpop(), -2.0);
    // sprintf: the counted words and what follows them.
    g.call_cdecl(gfn::guest_crt_sprintf, {0x5000, 0x6000, 41, 42});

    const std::vector<SdkCall> calls = sdk.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].x87, (std::vector<double>{-2.75}));
    EXPECT_EQ(calls[1].x87, (std::vector<double>{3.0, 10.0}));
    EXPECT_EQ(calls[3].args.size(), 2u + SDK_FAKE_VARIADIC_WORDS);
    EXPECT_EQ(calls[3].args[2], 41u);
    EXPECT_EQ(calls[3].args[3], 42u);
}

TEST(sdk_fakes, one_library_installs_only_its_entries_and_leaves_nothing_behind)
{
    TestGuest g;
    build_table();
    {
        SdkFakes sdk(SDK_LIB_D3D8);
        EXPECT_NE(dispatch_find(gfn::sdk_d3d_clear.addr), nullptr);
        EXPECT_NE(dispatch_find(gfn::sdk_d3d_vertex_buffer_lock.addr), nullptr);
        EXPECT_EQ(dispatch_find(gfn::sdk_xapi_mul_div.addr), nullptr);
        EXPECT_EQ(dispatch_find(gfn::sdk_dsound_do_work.addr), nullptr);
        // Fastcall: the register arguments are part of the record.
        guest_cpu()->ecx = 58;
        guest_cpu()->edx = 0x5000;
        g.call(gfn::sdk_d3d_set_vertex_constants_b, GUEST_CONV_FASTCALL);
        ASSERT_EQ(sdk.calls().size(), 1u);
        EXPECT_EQ(sdk.calls()[0].ecx, 58u);
        EXPECT_EQ(sdk.calls()[0].edx, 0x5000u);
        sdk.clear();
        EXPECT_TRUE(sdk.calls().empty());
    }
    EXPECT_EQ(dispatch_find(gfn::sdk_d3d_clear.addr), nullptr);
    EXPECT_NE(dispatch_find(CALLER_AT), nullptr);
}

// ---- The plan against the module lists ----------------------------------------

namespace {

void fake_body() {}

} // namespace

TEST(sdk_plan, module_lists_agree_with_the_plan)
{
    size_t count = 0;
    const GuestFunctionList* const* lists = title_function_lists(&count);
    StderrCapture err;
    EXPECT_EQ(sdk_plan_check_lists(lists, count), 0) << err.take();

    // A stand-in declared with another argument count, a stand-in outside the
    // plan, and a title module beside the plan (not checked).
    const GuestFunctionRow standin_rows[] = {
        GUEST_FN_AT(gfn::sdk_xapi_mul_div.addr, fake_body, STDCALL, 2),
        GUEST_FN_AT(0x20F7F0, fake_body, STDCALL, 0),
        GUEST_FN_AT(gfn::guest_crt_rand.addr, fake_body, CDECL, 0),
    };
    const GuestFunctionRow title_rows[] = {GUEST_FN_AT(0x11020, fake_body, CDECL, 0)};
    const GuestFunctionList standin = GUEST_FUNCTION_LIST("title/sdk/broken", standin_rows);
    const GuestFunctionList title = GUEST_FUNCTION_LIST("title/game/any", title_rows);
    const GuestFunctionList* const broken[] = {&standin, &title};
    EXPECT_EQ(sdk_plan_check_lists(broken, 2), 2);
    const std::string text = err.take();
    EXPECT_EQ(count_occurrences(text, "[SDK]"), 2) << text;
    EXPECT_NE(text.find("sdk_xapi_mul_div"), std::string::npos) << text;
}

TEST(sdk_plan, lookups)
{
    static const struct {
        const char* name;
        guest_addr addr;
        bool fixed;
    } cases[] = {
        {"guest_crt_ftol", 0x278DBC, true},
        {"sdk_xapi_start", 0x20EE2F, true},
        {"sdk_input_set_state", 0x2C1385, true},
        {"sdk_xapi_mul_div", gfn::sdk_xapi_mul_div.addr, false},
        {"dmusic_wave_unload", gfn::dmusic_wave_unload.addr, false},
    };
    for (const auto& c : cases) {
        const SdkPlanEntry* e = sdk_plan_find_name(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->addr, c.addr) << c.name;
        EXPECT_EQ(sdk_plan_find(c.addr), e) << c.name;
        EXPECT_EQ((e->flags & SDK_PLAN_FIXED) != 0, c.fixed) << c.name;
    }
    EXPECT_EQ(sdk_plan_find_name("sdk_no_such_entry"), nullptr);
    EXPECT_EQ(sdk_plan_find(0x20B090), nullptr); // the title's decoder
}

TEST(sdk_plan, every_entry_registers_beside_the_title_modules)
{
    TestGuest g;
    // Rows for the plan entries that no module registers, beside every
    // module list of the title: no address may clash with the title's, and
    // every one must lie inside the dispatch range and the flat array.
    size_t count = 0;
    const GuestFunctionList* const* title = title_function_lists(&count);
    std::vector<GuestFunctionRow> rows;
    for (const SdkPlanEntry& e : SDK_PLAN) {
        bool registered = false;
        for (size_t l = 0; l < count; l++)
            for (size_t i = 0; i < title[l]->count; i++)
                registered |= title[l]->rows[i].addr == e.addr;
        if (!registered)
            rows.push_back(GuestFunctionRow{e.addr, fake_body, e.conv, e.stack_args, e.name});
    }
    const GuestFunctionList plan{"title/sdk/plan", rows.data(), rows.size()};
    std::vector<GuestFunctionList> lists;
    for (size_t l = 0; l < count; l++)
        lists.push_back(*title[l]);
    lists.push_back(plan);
    StderrCapture err;
    ASSERT_EQ(dispatch_table_build(lists.data(), lists.size()), DISPATCH_OK) << err.take();
    ASSERT_EQ(dispatch_build_flat(), 1);
    guest_addr first = 0, last = 0;
    dispatch_range(&first, &last);
    for (const SdkPlanEntry& e : SDK_PLAN) {
        EXPECT_TRUE(e.addr >= first && e.addr <= last) << e.name;
        EXPECT_NE(dispatch_lookup(e.addr), nullptr) << e.name;
    }
    dispatch_drop_flat();
}
