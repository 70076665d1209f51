#include "tests/kit/title/title_kit.h"

#include <cstring>
#include <sstream>

#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/core/objects.h"
#include "title/title_functions.h"

namespace {

// Guest addresses for the kit's own routines: inside the dispatch range,
// past the title's last code entry.
enum : guest_addr {
    KIT_RECORDER_ROUTINE = 0x2C7800,
    KIT_CALLEE_FIRST = 0x2C7801, // odd addresses, two apart, for callees faked by name
    KIT_CALLEE_LAST = 0x2C7893,
};

guest_addr s_next_callee = KIT_CALLEE_FIRST;

} // namespace

// ---- The guest ------------------------------------------------------------------

TitleGuest::TitleGuest()
{
    size_t n = 0;
    const GuestFunctionList* const* lists = title_function_lists(&n);
    std::vector<GuestFunctionList> all;
    for (size_t i = 0; i < n; i++)
        all.push_back(*lists[i]);
    EXPECT_EQ(dispatch_table_build(all.data(), all.size()), DISPATCH_OK);
    title_callees_unbind_all();
    s_next_callee = KIT_CALLEE_FIRST;
}

TitleGuest::~TitleGuest() { title_callees_unbind_all(); }

guest_addr TitleGuest::game_state_block()
{
    guest_fill(GAME_STATE_BLOCK, 0, sizeof(GameState));
    write32(GAME_STATE_PTR, GAME_STATE_BLOCK);
    return GAME_STATE_BLOCK;
}

guest_addr TitleGuest::match_record()
{
    guest_fill(MATCH_RECORD, 0, sizeof(MatchRecord));
    write32(MATCH_RECORD_PTR, MATCH_RECORD);
    return MATCH_RECORD;
}

void TitleGuest::run_host(const std::function<void()>& code)
{
    GuestCpuState* c = guest_cpu();
    c->ebx = TEST_CANARY_EBX;
    c->esi = TEST_CANARY_ESI;
    c->edi = TEST_CANARY_EDI;
    c->ebp = c->ebp_copy = TEST_CANARY_EBP;
    const uint32_t esp = c->esp;
    code();
    EXPECT_EQ(c->esp, esp) << "esp not balanced";
    EXPECT_EQ(c->ebx, (uint32_t)TEST_CANARY_EBX) << "ebx not kept";
    EXPECT_EQ(c->esi, (uint32_t)TEST_CANARY_ESI) << "esi not kept";
    EXPECT_EQ(c->edi, (uint32_t)TEST_CANARY_EDI) << "edi not kept";
    EXPECT_EQ(c->ebp, (uint32_t)TEST_CANARY_EBP) << "ebp not kept";
}

// ---- Fakes of services --------------------------------------------------------------

ServiceFake& ServiceFakes::add(const ServiceSpec& spec)
{
    auto s = std::make_unique<ServiceFake>();
    ServiceFake* sp = s.get();
    sp->name = spec.name;
    GuestEntry at = spec.at;
    if (at.addr == 0) {
        EXPECT_LE(s_next_callee, (guest_addr)KIT_CALLEE_LAST) << "too many callees faked by name";
        at.addr = s_next_callee;
        s_next_callee += 2;
        title_callee_bind(spec.name, at.addr);
    }
    sp->fake = &g_.fake(at, spec.conv, spec.nargs);
    sp->fake->body = [this, sp] {
        order_.push_back(sp->name);
        if (!sp->results.empty()) {
            sp->last = sp->results.front();
            sp->results.pop_front();
        }
        guest_cpu()->eax = sp->last;
        if (sp->action)
            sp->action(sp->fake->calls.back());
    };
    fakes_[spec.name] = std::move(s);
    return *sp;
}

void ServiceFakes::add(std::initializer_list<ServiceSpec> specs)
{
    for (const ServiceSpec& s : specs)
        add(s);
}

ServiceFake& ServiceFakes::operator[](const std::string& name)
{
    auto it = fakes_.find(name);
    if (it == fakes_.end()) {
        ADD_FAILURE() << "no fake named " << name;
        static ServiceFake none;
        static FakeFunction none_fake;
        none.fake = &none_fake;
        return none;
    }
    return *it->second;
}

void ServiceFakes::script(const std::string& name, std::vector<uint32_t> results)
{
    ServiceFake& s = (*this)[name];
    s.results.assign(results.begin(), results.end());
}

void ServiceFakes::on_call(const std::string& name, std::function<void(const FakeCall&)> action)
{
    (*this)[name].action = std::move(action);
}

std::vector<std::string> trace_of(const std::vector<std::string>& order, std::initializer_list<const char*> names)
{
    std::vector<std::string> out;
    for (const std::string& o : order)
        for (const char* n : names)
            if (o == n)
                out.push_back(o);
    return out;
}

// ---- Animation-script fake -------------------------------------------------------------

AnimScriptFake::AnimScriptFake(TestGuest& g, std::vector<AnimScriptStep> script) : script_(std::move(script))
{
    if (script_.empty())
        script_.push_back({0xFFFFFFFF, 1, 0});
    g.fake(gfn::anim_set, GUEST_CONV_CDECL, 3).body = [this] { start(false, false); };
    g.fake(gfn::anim_set_at, GUEST_CONV_CDECL, 4).body = [this] { start(false, true); };
    g.fake(gfn::anim_fighter_set, GUEST_CONV_CDECL, 3).body = [this] { start(true, false); };
    g.fake(gfn::anim_fighter_set_at, GUEST_CONV_CDECL, 4).body = [this] { start(true, true); };
    g.fake(gfn::anim_step, GUEST_CONV_CDECL, 1).body = [this] { step(); };
    g.fake(gfn::anim_fighter_step, GUEST_CONV_CDECL, 1).body = [this] { step(); };
}

size_t AnimScriptFake::position(guest_addr object) const
{
    auto it = pos_.find(object);
    return it == pos_.end() ? 0 : it->second;
}

void AnimScriptFake::show(guest_addr object)
{
    const AnimScriptStep& s = script_[pos_[object]];
    guest_st32(object + DS_CELL, s.cell);
    guest_st8(object + DS_FRAME_TIME, s.time);
}

void AnimScriptFake::start(bool fighter, bool at)
{
    const guest_addr object = guest_arg32(0);
    const uint8_t anim = (uint8_t)guest_arg32(1);
    const uint8_t sub = (uint8_t)guest_arg32(2);
    const size_t n = at ? guest_arg32(3) : 0;
    starts.push_back({object, anim, sub, fighter});
    guest_st8(object + DS_ANIM, anim);
    guest_st8(object + DS_SUB_ANIM, sub);
    pos_[object] = n < script_.size() ? n : script_.size() - 1;
    show(object);
    guest_cpu()->eax = 0;
}

void AnimScriptFake::step()
{
    const guest_addr object = guest_arg32(0);
    steps.push_back(object);
    size_t& p = pos_[object];
    if (p + 1 < script_.size())
        p++;
    show(object);
    guest_cpu()->eax = script_[p].signal;
}

// ---- Frame runner -----------------------------------------------------------------------

std::vector<uint32_t> FrameTrace::column(const std::string& name) const
{
    std::vector<uint32_t> out;
    for (size_t f = 0; f < names.size(); f++) {
        if (names[f] != name)
            continue;
        for (const auto& row : rows)
            out.push_back(row[f]);
        return out;
    }
    ADD_FAILURE() << "no watched field " << name;
    return out;
}

static uint32_t read_field(const WatchField& w)
{
    switch (w.width) {
    case 1:
        return guest_ld8(w.addr);
    case 2:
        return guest_ld16(w.addr);
    default:
        return guest_ld32(w.addr);
    }
}

FrameTrace run_frames(int frames, const std::function<void(int frame)>& frame, std::initializer_list<WatchField> fields)
{
    FrameTrace t;
    for (const WatchField& w : fields)
        t.names.push_back(w.name);
    for (int f = 0; f < frames; f++) {
        frame(f);
        std::vector<uint32_t> row;
        for (const WatchField& w : fields)
            row.push_back(read_field(w));
        t.rows.push_back(std::move(row));
    }
    return t;
}

// ---- Write-set check -------------------------------------------------------------------

WriteSet::WriteSet(std::initializer_list<GuestRange> ranges)
{
    for (const GuestRange& r : ranges) {
        Snapshot s{r, std::vector<uint8_t>(r.size)};
        guest_read(s.bytes.data(), r.start, r.size);
        snaps_.push_back(std::move(s));
    }
}

WriteSet& WriteSet::expect(guest_addr a, int width, uint32_t value)
{
    expected_.push_back({a, width, value});
    return *this;
}

WriteSet& WriteSet::expect_f32(guest_addr a, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return expect(a, 4, bits);
}

WriteSet& WriteSet::allow(guest_addr a, uint32_t size)
{
    allowed_.push_back({a, size});
    return *this;
}

::testing::AssertionResult WriteSet::check() const
{
    std::ostringstream bad;
    int faults = 0;
    for (const Expected& e : expected_) {
        const uint32_t mask = e.width >= 4 ? 0xFFFFFFFFu : (1u << (8 * e.width)) - 1;
        const uint32_t got = read_field({"", e.addr, e.width});
        if (got != (e.value & mask)) {
            if (faults++ < 16)
                bad << std::hex << "\n  0x" << e.addr << " (" << std::dec << e.width << " bytes) is 0x" << std::hex
                    << got << ", expected 0x" << (e.value & mask);
        }
    }
    for (const Snapshot& s : snaps_) {
        for (uint32_t i = 0; i < s.range.size; i++) {
            const guest_addr a = s.range.start + i;
            const uint8_t now = guest_ld8(a);
            if (now == s.bytes[i])
                continue;
            bool named = false;
            for (const Expected& e : expected_)
                named |= a >= e.addr && a < e.addr + (uint32_t)e.width;
            for (const GuestRange& r : allowed_)
                named |= a >= r.start && a < r.start + r.size;
            if (named)
                continue;
            if (faults++ < 16)
                bad << std::hex << "\n  0x" << a << " changed 0x" << (int)s.bytes[i] << " -> 0x" << (int)now
                    << " (not in the write set)";
        }
    }
    if (faults == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults << " fault(s):" << bad.str();
}

// ---- Object-pool fixture ----------------------------------------------------------------

ObjectPoolFixture::ObjectPoolFixture(TitleGuest& g) : g_(g)
{
    g.write_table32(OBJECT_LINK_TABLE, {gfn::object_link_head.addr, gfn::object_link_tail.addr,
                                        gfn::object_insert_before.addr, gfn::object_insert_after.addr});
    object_pool_init();
    recorder_addr_ = KIT_RECORDER_ROUTINE;
    g.fake(recorder_addr_, GUEST_CONV_CDECL, 1).body = [this] {
        const guest_addr r = guest_arg32(0);
        ran_.push_back(r);
        if (action_)
            action_(r);
    };
}

guest_addr ObjectPoolFixture::alloc(uint8_t list, ObjectLinkMode mode, guest_addr ref, bool core)
{
    const guest_addr r = g_.call_cdecl(core ? gfn::object_alloc_core : gfn::object_alloc, {ref, list, mode});
    if (r != 0) {
        guest_st32(r + OBJ_ROUTINE, recorder_addr_);
        guest_st8(r + OBJ_ACTIVE, 1);
    }
    return r;
}

void ObjectPoolFixture::free(guest_addr r) { g_.call_cdecl(gfn::object_free, {r}); }

void ObjectPoolFixture::run(std::initializer_list<uint8_t> lists, bool freeze,
                            std::initializer_list<uint8_t> suppressed)
{
    const guest_addr m = guest_ld32(MATCH_RECORD_PTR);
    if (freeze) {
        if (m == 0 || m == 0xCDCDCDCD)
            g_.match_record();
        guest_st8(guest_ld32(MATCH_RECORD_PTR) + MR_HOLD, 1);
    }
    for (uint8_t l : lists) {
        bool skip = false;
        for (uint8_t s : suppressed)
            skip |= s == l;
        if (!skip)
            g_.call_cdecl(gfn::object_list_run, {l});
    }
    if (freeze)
        guest_st8(guest_ld32(MATCH_RECORD_PTR) + MR_HOLD, 0);
}

std::vector<guest_addr> ObjectPoolFixture::list(uint8_t l) const
{
    std::vector<guest_addr> out;
    for (guest_addr r = guest_ld32(OBJECT_LIST_HEADS + 4u * l); r != 0 && out.size() <= OBJECT_POOL_RECORDS;
         r = guest_ld32(r + OBJ_NEXT))
        out.push_back(r);
    return out;
}

::testing::AssertionResult ObjectPoolFixture::check() const
{
    std::vector<int> seen(OBJECT_POOL_RECORDS, 0);
    auto index_of = [](guest_addr r) -> int {
        if (r < OBJECT_POOL || (r - OBJECT_POOL) % OBJECT_RECORD_SIZE != 0)
            return -1;
        const uint32_t n = (r - OBJECT_POOL) / OBJECT_RECORD_SIZE;
        return n < OBJECT_POOL_RECORDS ? (int)n : -1;
    };
    for (uint8_t l = 0; l < OBJECT_LIST_COUNT; l++) {
        const guest_addr head = guest_ld32(OBJECT_LIST_HEADS + 4u * l);
        const guest_addr tail = guest_ld32(OBJECT_LIST_TAILS + 4u * l);
        const std::vector<guest_addr> rs = list(l);
        if ((head == 0) != (tail == 0))
            return ::testing::AssertionFailure() << "list " << (int)l << ": head and tail disagree on emptiness";
        if (rs.size() > OBJECT_POOL_RECORDS)
            return ::testing::AssertionFailure() << "list " << (int)l << " loops";
        if (guest_ld16(OBJECT_LIST_COUNTS + 2u * l) != rs.size())
            return ::testing::AssertionFailure()
                   << "list " << (int)l << ": count " << guest_ld16(OBJECT_LIST_COUNTS + 2u * l) << ", records "
                   << rs.size();
        for (size_t i = 0; i < rs.size(); i++) {
            const int n = index_of(rs[i]);
            if (n < 0)
                return ::testing::AssertionFailure() << std::hex << "list " << (int)l << " holds 0x" << rs[i];
            seen[n]++;
            const guest_addr want_prev = i == 0 ? 0 : rs[i - 1];
            if (guest_ld32(rs[i] + OBJ_PREV) != want_prev || guest_ld8(rs[i] + OBJ_LIST) != l)
                return ::testing::AssertionFailure() << std::hex << "list " << std::dec << (int)l << ": record 0x"
                                                     << std::hex << rs[i] << " has a wrong back link or list byte";
        }
        if (!rs.empty() && tail != rs.back())
            return ::testing::AssertionFailure() << "list " << (int)l << ": tail is not the last record";
    }
    uint32_t free_n = 0;
    guest_addr last = 0;
    for (guest_addr r = guest_ld32(OBJECT_FREE_HEAD); r != 0 && free_n <= OBJECT_POOL_RECORDS;
         r = guest_ld32(r + OBJ_PREV)) {
        const int n = index_of(r);
        if (n < 0)
            return ::testing::AssertionFailure() << std::hex << "free list holds 0x" << r;
        seen[n]++;
        free_n++;
        last = r;
    }
    if (free_n != guest_ld16(OBJECT_FREE_COUNT))
        return ::testing::AssertionFailure()
               << "free count " << guest_ld16(OBJECT_FREE_COUNT) << ", free list " << free_n;
    if (guest_ld32(OBJECT_FREE_TAIL) != last)
        return ::testing::AssertionFailure() << "free tail is not the last free record";
    if ((int16_t)guest_ld16(OBJECT_ORDINARY_COUNT) != (int)free_n - (int)OBJECT_RESERVED)
        return ::testing::AssertionFailure() << "ordinary count is not the free count minus the reserve";
    for (uint32_t n = 0; n < OBJECT_POOL_RECORDS; n++)
        if (seen[n] != 1)
            return ::testing::AssertionFailure() << "record " << n << " is on " << seen[n] << " lists";
    return ::testing::AssertionSuccess();
}
