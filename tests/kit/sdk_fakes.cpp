#include "tests/kit/sdk_fakes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>

static SdkFakes* s_sdk_fakes;

// One host function per plan entry: a registered guest function is a plain
// void(void), so each entry needs its own.
template <size_t I> static void sdk_fake_entry()
{
    if (s_sdk_fakes)
        s_sdk_fakes->run(I);
}

template <size_t... I> static constexpr auto sdk_fake_entries(std::index_sequence<I...>)
{
    return std::array<guest_host_fn, sizeof...(I)>{sdk_fake_entry<I>...};
}

static const auto SDK_FAKE_ENTRIES = sdk_fake_entries(std::make_index_sequence<SDK_PLAN_COUNT>{});

static size_t sdk_plan_index(GuestEntry e)
{
    for (size_t i = 0; i < SDK_PLAN_COUNT; i++)
        if (SDK_PLAN[i].addr == e.addr)
            return i;
    ADD_FAILURE() << "0x" << std::hex << e.addr << " is not a stand-in entry";
    return 0;
}

uint32_t sdk_fake_method_table(guest_addr table, const char* iface)
{
    uint32_t words = 0;
    for (const SdkPlanEntry& e : SDK_PLAN)
        if (e.iface && std::strcmp(e.iface, iface) == 0 && e.slot + 1u > words)
            words = e.slot + 1u;
    for (uint32_t i = 0; i < words; i++)
        guest_st32(table + 4 * i, 0);
    for (const SdkPlanEntry& e : SDK_PLAN)
        if (e.iface && std::strcmp(e.iface, iface) == 0)
            guest_st32(table + 4 * e.slot, e.addr);
    return 4 * words;
}

SdkFakes::SdkFakes() { install(true, SDK_LIB_COUNT); }

SdkFakes::SdkFakes(SdkLibrary library) { install(false, library); }

void SdkFakes::install(bool all, SdkLibrary library)
{
    if (s_sdk_fakes)
        ADD_FAILURE() << "only one SdkFakes may exist at a time";
    s_sdk_fakes = this;
    scripts_.resize(SDK_PLAN_COUNT);
    for (size_t i = 0; i < SDK_PLAN_COUNT; i++) {
        const SdkPlanEntry& e = SDK_PLAN[i];
        if (!all && e.library != library)
            continue;
        previous_.push_back(
            dispatch_patch_row(GuestFunctionRow{e.addr, SDK_FAKE_ENTRIES[i], e.conv, e.stack_args, e.name}));
    }
}

SdkFakes::~SdkFakes()
{
    for (auto it = previous_.rbegin(); it != previous_.rend(); ++it)
        dispatch_patch_row(*it);
    s_sdk_fakes = nullptr;
}

SdkFakes::Script& SdkFakes::script_of(GuestEntry e) { return scripts_[sdk_plan_index(e)]; }

void SdkFakes::returns(GuestEntry e, SdkResult r) { returns_in_turn(e, {r}); }

void SdkFakes::returns_in_turn(GuestEntry e, std::vector<SdkResult> results)
{
    std::lock_guard<std::mutex> hold(mutex_);
    Script& s = script_of(e);
    s.results = std::move(results);
    s.next = 0;
}

void SdkFakes::on_call(GuestEntry e, std::function<void(const SdkCall&, SdkResult&)> body)
{
    std::lock_guard<std::mutex> hold(mutex_);
    script_of(e).body = std::move(body);
}

std::vector<SdkCall> SdkFakes::calls() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
}

std::vector<SdkCall> SdkFakes::calls_to(GuestEntry e) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<SdkCall> out;
    for (const SdkCall& c : calls_)
        if (c.entry->addr == e.addr)
            out.push_back(c);
    return out;
}

size_t SdkFakes::count(GuestEntry e) const { return calls_to(e).size(); }

void SdkFakes::clear()
{
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.clear();
}

void SdkFakes::run(size_t i)
{
    const SdkPlanEntry& e = SDK_PLAN[i];
    GuestCpuState* c = guest_cpu();
    SdkCall call{&e, {}, c->ecx, c->edx, {}};
    const uint32_t words = e.stack_args + ((e.flags & SDK_PLAN_VARIADIC) ? SDK_FAKE_VARIADIC_WORDS : 0);
    for (uint32_t k = 0; k < words; k++)
        call.args.push_back(guest_arg32((int)k));
    for (uint32_t k = 0; k < e.x87_in; k++)
        call.x87.push_back(guest_fpop());

    SdkResult result;
    std::function<void(const SdkCall&, SdkResult&)> body;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        calls_.push_back(call);
        Script& s = scripts_[i];
        if (!s.results.empty()) {
            result = s.results[s.next < s.results.size() ? s.next : s.results.size() - 1];
            if (s.next < s.results.size())
                s.next++;
        }
        body = s.body;
    }
    // Outside the lock: a body may call further fakes.
    if (body)
        body(call, result);
    c->eax = result.eax;
    c->edx = result.edx;
    for (uint32_t k = 0; k < e.x87_out; k++)
        guest_fpush(result.st0);
    c->esp += guest_return_bytes(e.conv, e.stack_args);
}
