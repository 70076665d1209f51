// The title test kit: a TestGuest with the title's dispatch table, fakes of
// other title subsystems' services by name, an animation-script fake, a frame
// runner, a write-set check and an object-pool fixture. Every title test
// builds on it (tests/title/<area>/test_*.cpp).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/kit/test_guest.h"
#include "title/core/records.h"

// ---- The guest ------------------------------------------------------------------

// A TestGuest whose dispatch table holds every title module's functions, as
// start-up builds it; fakes then replace single addresses.
class TitleGuest : public TestGuest {
public:
    TitleGuest();
    ~TitleGuest();
    // A fresh game-state block at its fixed address (zeroed, pointer set) and
    // the match record's pointer.
    guest_addr game_state_block();
    guest_addr match_record();
    // Runs title code that has no guest entry of its own (a host function
    // such as frame_tail_update) under the same checks as a guest call: esp
    // and ebx, esi, edi and ebp as they were.
    void run_host(const std::function<void()>& code);
};

// ---- Fakes of other subsystems' services, by name -----------------------------------

// One faked service: its recording fake, results scripted per call (the last
// one repeats; none: eax 0) and an optional action run on every call.
struct ServiceFake {
    std::string name;
    FakeFunction* fake = nullptr;
    std::deque<uint32_t> results;
    uint32_t last = 0;
    std::function<void(const FakeCall&)> action;
    size_t count() const { return fake->calls.size(); }
    const FakeCall& call(size_t i) const { return fake->calls.at(i); }
};

struct ServiceSpec {
    const char* name;
    GuestEntry at; // 0: a callee called by name (title/core/callees.h), bound to a kit address
    GuestConv conv;
    int nargs;
};

// Put the fakes in a table: TITLE_SERVICE(sound_frame_update, CDECL, 0) for a
// named guest entry, TITLE_CALLEE_FAKE(gfx_present, CDECL, 1) for a callee
// that the code calls by name.
#define TITLE_SERVICE(name, conv, nargs) \
    ServiceSpec { #name, gfn::name, GUEST_CONV_##conv, nargs }
#define TITLE_CALLEE_FAKE(name, conv, nargs) \
    ServiceSpec { #name, GuestEntry{0 }, GUEST_CONV_##conv, nargs }

class ServiceFakes {
public:
    explicit ServiceFakes(TestGuest& g) : g_(g) {}
    ServiceFake& add(const ServiceSpec& spec);
    void add(std::initializer_list<ServiceSpec> specs);
    ServiceFake& operator[](const std::string& name);
    // Results of the next calls, in order; the last repeats.
    void script(const std::string& name, std::vector<uint32_t> results);
    void on_call(const std::string& name, std::function<void(const FakeCall&)> action);
    // Every faked call so far, by name, in call order.
    const std::vector<std::string>& order() const { return order_; }
    void clear_order() { order_.clear(); }
    size_t count(const std::string& name) { return (*this)[name].count(); }

private:
    TestGuest& g_;
    std::map<std::string, std::unique_ptr<ServiceFake>> fakes_;
    std::vector<std::string> order_;
};

// The names of order() that appear in names, in order: the trace of a chosen
// set of services.
std::vector<std::string> trace_of(const std::vector<std::string>& order, std::initializer_list<const char*> names);

// ---- Animation-script fake -------------------------------------------------------------

// Stands in for the animation stepping (anim_set, anim_set_at, anim_step and
// the fighter variants): each object walks the script, showing step i's cell
// at +0x154 with its time at +0x152; a step call moves to the next entry
// (the last one holds) and returns its signal in al.
struct AnimScriptStep {
    uint32_t cell;
    uint8_t time;
    uint8_t signal; // 0x80: the step went through a jump record
};

struct AnimStartCall {
    guest_addr object;
    uint8_t anim, sub;
    bool fighter;
};

class AnimScriptFake {
public:
    AnimScriptFake(TestGuest& g, std::vector<AnimScriptStep> script);
    std::vector<AnimStartCall> starts;
    std::vector<guest_addr> steps; // the object of every step call
    size_t position(guest_addr object) const;

private:
    void start(bool fighter, bool at);
    void step();
    void show(guest_addr object);
    std::vector<AnimScriptStep> script_;
    std::map<guest_addr, size_t> pos_;
};

// ---- Frame runner -----------------------------------------------------------------------

struct WatchField {
    const char* name;
    guest_addr addr;
    int width; // 1, 2 or 4 bytes
};

// The watched fields after every frame: rows[frame][field].
struct FrameTrace {
    std::vector<std::string> names;
    std::vector<std::vector<uint32_t>> rows;
    // One field over all frames.
    std::vector<uint32_t> column(const std::string& name) const;
};

FrameTrace run_frames(int frames, const std::function<void(int frame)>& frame,
                      std::initializer_list<WatchField> fields);

// ---- Write-set check -------------------------------------------------------------------

struct GuestRange {
    guest_addr start;
    uint32_t size;
};

// Snapshots guest ranges; after the code under test ran, check() fails on
// any changed byte that no expect() or allow() names, and on any expected
// field that does not hold its value.
class WriteSet {
public:
    explicit WriteSet(std::initializer_list<GuestRange> ranges);
    WriteSet& expect(guest_addr a, int width, uint32_t value);
    WriteSet& expect_f32(guest_addr a, float value);
    WriteSet& allow(guest_addr a, uint32_t size); // may change, to anything
    ::testing::AssertionResult check() const;

private:
    struct Snapshot {
        GuestRange range;
        std::vector<uint8_t> bytes;
    };
    struct Expected {
        guest_addr addr;
        int width;
        uint32_t value;
    };
    std::vector<Snapshot> snaps_;
    std::vector<Expected> expected_;
    std::vector<GuestRange> allowed_;
};

// ---- Object-pool fixture ----------------------------------------------------------------

enum ObjectLinkMode : uint32_t {
    // The fixture's link table (the title image holds the real one).
    LINK_HEAD = 0,
    LINK_TAIL = 1,
    LINK_BEFORE = 2,
    LINK_AFTER = 3,
};

// The pool rebuilt (object_pool_init) with a link table, objects taken and
// given back through the real routines by checked calls, a recording object
// routine, and an invariant check over every list and the free list.
class ObjectPoolFixture {
public:
    explicit ObjectPoolFixture(TitleGuest& g);
    // An active object on list, linked as mode says (ref for the inserts);
    // 0 when the pool refuses. core takes the reserved records too.
    guest_addr alloc(uint8_t list, ObjectLinkMode mode = LINK_TAIL, guest_addr ref = 0, bool core = false);
    void free(guest_addr r);
    // The recording routine: an object routine that notes its object; with
    // an action (e.g. freeing itself) run after the note.
    guest_addr recorder() const { return recorder_addr_; }
    void on_run(std::function<void(guest_addr)> action) { action_ = std::move(action); }
    const std::vector<guest_addr>& ran() const { return ran_; }
    void clear_ran() { ran_.clear(); }
    // Runs lists in order through object_list_run. With freeze the match
    // record's hold flag is set while they run (the fight's freeze frame);
    // suppressed lists are skipped.
    void run(std::initializer_list<uint8_t> lists, bool freeze = false, std::initializer_list<uint8_t> suppressed = {});
    std::vector<guest_addr> list(uint8_t l) const;
    // Every list consistent (links, head, tail, count) and every record on
    // exactly one list or the free list.
    ::testing::AssertionResult check() const;

private:
    TitleGuest& g_;
    guest_addr recorder_addr_ = 0;
    std::vector<guest_addr> ran_;
    std::function<void(guest_addr)> action_;
};
