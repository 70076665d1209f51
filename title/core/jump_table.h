// Switches whose table of case addresses is title data: the title's code
// jumps through a table of guest addresses held in its image, and which
// value reaches which case is fixed by that table, not by our code. The
// owner of the switch lists the case addresses it knows, each with a host
// body; the helper reads the entry, runs the body whose address it holds,
// and sends an address that is none of them through the dispatch (a
// registered guest entry runs there; anything else is reported and skipped).
//
//   const JumpOutcome r = jump_table_run(OPTIONS_STATE_TABLE, 5, (uint32_t)(int32_t)(int8_t)state, {
//       {0x16100, [&] { ... }},
//       {0x16140, [&] { ... }},
//   });
//
// An index at or past the table's length (a negative signed index taken as
// unsigned included) reads nothing and runs nothing, as the title's bound
// check before the jump does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "runtime/core/dispatch.h"

// A non-owning reference to a callable: the cases' lambdas live until the end
// of the full expression that holds the case list.
class JumpBody {
public:
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, JumpBody>>>
    JumpBody(F&& f) : obj_((void*)&f), call_([](void* o) { (*(std::remove_reference_t<F>*)o)(); })
    {}
    void operator()() const { call_(obj_); }

private:
    void* obj_;
    void (*call_)(void*);
};

struct JumpCase {
    guest_addr target; // the case's address, as the title's table holds it
    JumpBody body;
};

enum JumpKind : uint8_t {
    JUMP_OUT_OF_RANGE, // index past the table: nothing read, nothing run
    JUMP_CASE,         // a listed case's body ran
    JUMP_DISPATCHED,   // the entry was none of the cases: called through the dispatch
};

struct JumpOutcome {
    JumpKind kind;
    guest_addr target;  // the entry read (0 when out of range)
    int32_t case_index; // position in the case list for JUMP_CASE, else -1
};

// Entry index of the length-entry dword table at table; false (and *target
// untouched) when index >= length.
bool jump_table_target(guest_addr table, uint32_t length, uint32_t index, guest_addr* target);

// Entry index of the byte table at table (the title's two-level switches
// first map a value to a case number through bytes); false past its end.
bool jump_table_byte(guest_addr table, uint32_t length, uint32_t index, uint8_t* value);

// Reads entry index and runs its case. An entry that is none of the cases is
// called through the dispatch as a cdecl routine with fallback_args (the
// jump's tail: a registered entry runs, an unknown address is reported and
// skipped with eax 0).
JumpOutcome jump_table_run(guest_addr table, uint32_t length, uint32_t index, std::initializer_list<JumpCase> cases,
                           std::initializer_list<uint32_t> fallback_args = {});
