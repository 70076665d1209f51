// Recording fakes of every console-library stand-in entry, for title tests:
// one host function per entry of the stand-in address plan, at the plan's
// address with the plan's convention and argument count (so the checked
// calls of the dispatch hold them to it). Each call is recorded with the
// entry's name, its stack arguments, ecx and edx and the x87 operands it
// takes; it returns a result scripted per test.
//
//   TestGuest g;
//   build_table();                 // the module under test (replaces the table)
//   SdkFakes sdk;                  // all libraries; SdkFakes sdk(SDK_LIB_XAPI) for one
//   sdk.returns(gfn::sdk_xapi_get_tick_count, 1000);
//   g.call_cdecl(gfn::title_function_under_test);
//   EXPECT_EQ(sdk.count(gfn::sdk_xapi_get_tick_count), 1u);
//
// A call by name, by guest address and through a guest method table reaches
// the same fake and records the same entry. Install after the dispatch table
// is built; one SdkFakes at a time; it must end before its TestGuest.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "runtime/core/dispatch.h"
#include "title/sdk/sdk_plan.h"

// Stack words recorded beyond the counted ones for a variadic entry (its
// caller's further arguments, or whatever lies above them).
enum : uint32_t {
    SDK_FAKE_VARIADIC_WORDS = 8
};

struct SdkCall {
    const SdkPlanEntry* entry;  // name, address, library, declaration
    std::vector<uint32_t> args; // stack argument words, argument 0 first
    uint32_t ecx, edx;          // as on entry (this, fastcall arguments)
    std::vector<double> x87;    // the x87 operands it popped, ST0 first

    const char* name() const { return entry->name; }
    bool operator==(const SdkCall& o) const
    {
        return entry == o.entry && args == o.args && ecx == o.ecx && edx == o.edx && x87 == o.x87;
    }
};

struct SdkResult {
    uint32_t eax = 0;
    uint32_t edx = 0;
    double st0 = 0.0; // pushed by entries with an x87 result
};

// Writes the method table of an interface ("performance", "loader", ...) at
// table: the plan's methods of that interface at their slots, every other
// word 0 (a call through it is reported and skipped). Returns the table's
// size in bytes (0 for an unknown interface). A fake object is a word
// pointing at such a table.
uint32_t sdk_fake_method_table(guest_addr table, const char* iface);

class SdkFakes {
public:
    // Installs fakes at every plan entry, or at one library's entries.
    SdkFakes();
    explicit SdkFakes(SdkLibrary library);
    ~SdkFakes();
    SdkFakes(const SdkFakes&) = delete;
    SdkFakes& operator=(const SdkFakes&) = delete;

    // Every later call of the entry returns r (until scripted again).
    void returns(GuestEntry e, SdkResult r);
    void returns(GuestEntry e, uint32_t eax) { returns(e, SdkResult{eax, 0, 0.0}); }
    // One result per call, in order; the last one repeats.
    void returns_in_turn(GuestEntry e, std::vector<SdkResult> results);
    // Runs on every call after it is recorded, with the scripted result to
    // change (out-parameters go to guest memory from here). The fake then
    // writes the result and removes the arguments as declared.
    void on_call(GuestEntry e, std::function<void(const SdkCall&, SdkResult&)> body);

    // The calls so far, in order.
    std::vector<SdkCall> calls() const;
    std::vector<SdkCall> calls_to(GuestEntry e) const;
    size_t count(GuestEntry e) const;
    void clear();

    // Runs plan entry i (the host functions call it).
    void run(size_t i);

private:
    struct Script {
        std::vector<SdkResult> results; // empty: eax 0
        size_t next = 0;
        std::function<void(const SdkCall&, SdkResult&)> body;
    };
    void install(bool all, SdkLibrary library);
    Script& script_of(GuestEntry e);

    mutable std::mutex mutex_;
    std::vector<SdkCall> calls_;
    std::vector<Script> scripts_; // one per plan entry
    std::vector<GuestFunctionRow> previous_;
};
