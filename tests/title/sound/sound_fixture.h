// What the sound tests share: a title guest with recording fakes of the
// console libraries, critical sections that count their depth, and helpers
// to read and write the manager's ring, slots and library objects.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "title/sound/sound_common.h"

enum : guest_addr {
    // The fakes of the critical-section exports, which the thunk slots name.
    FIX_CS_INIT = 0x2C78A1,
    FIX_CS_ENTER = 0x2C78A3,
    FIX_CS_TRY_ENTER = 0x2C78A5,
    FIX_CS_LEAVE = 0x2C78A7,
    FIX_THREAD_HANDLE = 0x48000010,
    FIX_WAKE_EVENT = 0x48000011,
    FIX_STOP_EVENT = 0x48000012,
    FIX_OBJECTS = 0x6E0000, // music-library objects: one word each, the method table
    FIX_TABLES = 0x6E1000,  // their method tables
};

struct SoundCommandWords {
    uint32_t type, sub, value, value2;
    bool operator==(const SoundCommandWords& o) const
    {
        return type == o.type && sub == o.sub && value == o.value && value2 == o.value2;
    }
};
inline std::ostream& operator<<(std::ostream& os, const SoundCommandWords& c)
{
    return os << "{" << c.type << ", " << c.sub << ", 0x" << std::hex << c.value << ", 0x" << c.value2 << std::dec
              << "}";
}

class SoundFixture {
public:
    TitleGuest g;
    SdkFakes sdk;
    // Critical sections: depth by section now, and every init, in order.
    std::map<guest_addr, int> depth;
    std::vector<guest_addr> inits;
    bool try_enter_busy = false; // the try-enter then answers 0

    SoundFixture()
    {
        g.write32(SOUND_THUNK_CS_INIT, FIX_CS_INIT);
        g.write32(SOUND_THUNK_CS_ENTER, FIX_CS_ENTER);
        g.write32(SOUND_THUNK_CS_TRY_ENTER, FIX_CS_TRY_ENTER);
        g.write32(SOUND_THUNK_CS_LEAVE, FIX_CS_LEAVE);
        FakeFunction& init = g.fake(FIX_CS_INIT, GUEST_CONV_STDCALL, 1);
        init.body = [this, &init] { inits.push_back(init.calls.back().args[0]); };
        FakeFunction& enter = g.fake(FIX_CS_ENTER, GUEST_CONV_STDCALL, 1);
        enter.body = [this, &enter] { depth[enter.calls.back().args[0]]++; };
        FakeFunction& try_enter = g.fake(FIX_CS_TRY_ENTER, GUEST_CONV_STDCALL, 1);
        try_enter.body = [this, &try_enter] {
            guest_cpu()->eax = try_enter_busy ? 0 : 1;
            if (!try_enter_busy)
                depth[try_enter.calls.back().args[0]]++;
        };
        FakeFunction& leave = g.fake(FIX_CS_LEAVE, GUEST_CONV_STDCALL, 1);
        leave.body = [this, &leave] { depth[leave.calls.back().args[0]]--; };
    }

    bool balanced() const
    {
        for (const auto& d : depth)
            if (d.second != 0)
                return false;
        return true;
    }

    // The manager as if started: thread and events set, ring empty, slots
    // and levels at their start values, the performance and loader objects.
    void started()
    {
        g.write32(SOUND_THREAD_HANDLE, FIX_THREAD_HANDLE);
        g.write32(SOUND_WAKE_EVENT, FIX_WAKE_EVENT);
        g.write32(SOUND_STOP_EVENT, FIX_STOP_EVENT);
        guest_fill(SOUND_RING, 0, 0x1000);
        g.write32(SOUND_RING_READ, 0);
        g.write32(SOUND_RING_WRITE, 0);
        g.write32(SOUND_RING_RELEASE, 0);
        for (uint32_t i = 0; i < SOUND_SLOT_COUNT; i++) {
            const guest_addr s = sound_slot_record(i);
            guest_fill(s, 0, SOUND_SLOT_BYTES);
            g.write32(s + SLOT_SEGMENT_LEVEL, 128);
            g.write32(s + SLOT_KEY, 0xFFFFFFFF);
            g.write32(s + SLOT_LEVEL, 256);
        }
        for (uint32_t i = 0; i < SOUND_STREAM_SLOT_COUNT; i++) {
            const guest_addr s = sound_stream_slot(i);
            guest_fill(s, 0, SOUND_STREAM_SLOT_BYTES);
            g.write32(s + SSLOT_LEVEL, 256);
            g.write32(s + SSLOT_PAN0, (uint32_t)-15);
            g.write32(s + SSLOT_PAN1, 15);
            g.write32(s + SSLOT_TRACK, 0xFFFFFFFF);
        }
        g.write32(SOUND_MUTE, 0);
        g.write32(SOUND_SEGMENT_LEVEL, 256);
        g.write32(SOUND_EFFECTS_LEVEL, 256);
        g.write32(SOUND_STREAM_LEVEL, 256);
        g.write32(SOUND_MASTER_VOLUME, 0);
        g.write32(SOUND_STEREO, 1);
        g.write32(SOUND_PLAYER_MODE, 0);
        g.write32(SOUND_STREAM_CURRENT, 1);
        g.write32(SOUND_STREAM_BUFFER, 0);
        g.write32(SOUND_STREAM_BUFFER_SIZE, 0);
        g.write32(SOUND_PERFORMANCE, object("performance"));
        g.write32(SOUND_LOADER, object("loader"));
        for (int32_t l = 0; l <= 256; l++) // a recognisable attenuation per level
            g.write32(SOUND_ATTENUATION_TABLE + 4 * (uint32_t)l, (uint32_t)(-40 * (256 - l)));
        for (uint32_t m = 0; m < SOUND_MIX_BIN_MODES; m++) {
            g.write32(SOUND_MIX_BIN_TABLE + 8 * m, 2 * m);
            g.write32(SOUND_MIX_BIN_TABLE + 8 * m + 4, 2 * m + 1);
        }
    }

    std::vector<SoundCommandWords> pending() const
    {
        std::vector<SoundCommandWords> out;
        for (uint32_t i = guest_ld32(SOUND_RING_READ); i != guest_ld32(SOUND_RING_WRITE); i = (i + 1) & 0xFF)
            out.push_back(at(i));
        return out;
    }
    SoundCommandWords at(uint32_t i) const
    {
        const guest_addr e = SOUND_RING + 16 * i;
        return {guest_ld32(e), guest_ld32(e + 4), guest_ld32(e + 8), guest_ld32(e + 12)};
    }
    std::vector<SoundCommandWords> drain()
    {
        std::vector<SoundCommandWords> out;
        const guest_addr dest = g.alloc(16);
        while (call_reg(gfn::sound_queue_pop, SOUND_REG_EAX, dest) == 1)
            out.push_back({guest_ld32(dest), guest_ld32(dest + 4), guest_ld32(dest + 8), guest_ld32(dest + 12)});
        return out;
    }
    void write_command(uint32_t index, SoundCommandWords c)
    {
        const guest_addr e = SOUND_RING + 16 * index;
        g.write32(e, c.type);
        g.write32(e + 4, c.sub);
        g.write32(e + 8, c.value);
        g.write32(e + 12, c.value2);
    }

    // A music-library object of an interface ("segment_state", ...), each
    // with its own method table.
    guest_addr object(const char* iface)
    {
        const guest_addr obj = next_object_;
        next_object_ += 16;
        g.write32(obj, next_table_);
        next_table_ += sdk_fake_method_table(next_table_, iface);
        return obj;
    }

    uint32_t call_reg2(GuestEntry f, SoundReg r1, uint32_t v1, SoundReg r2, uint32_t v2,
                       std::initializer_list<uint32_t> args = {})
    {
        uint32_t r = 0;
        g.run_host([&] { r = sound_call_reg2(f, r1, v1, r2, v2, args); });
        return r;
    }
    uint32_t call_reg(GuestEntry f, SoundReg reg, uint32_t value, std::initializer_list<uint32_t> args = {})
    {
        return call_reg2(f, reg, value, reg, value, args);
    }

private:
    guest_addr next_object_ = FIX_OBJECTS;
    guest_addr next_table_ = FIX_TABLES;
};

// Recording fakes of the voice player's operations (thiscall), for the
// manager's tests.
struct PlayerOpCall {
    std::string op;
    guest_addr player;
    std::vector<uint32_t> args;
};

class PlayerFakes {
public:
    std::vector<PlayerOpCall> calls;
    explicit PlayerFakes(SoundFixture& f)
    {
        add(f, "stop_tracks", gfn::sound_player_stop_tracks, 2);
        add(f, "set_track_params", gfn::sound_player_set_track_params, 5);
        add(f, "start_track", gfn::sound_player_start_track, 5);
        add(f, "set_mute", gfn::sound_player_set_mute, 1);
        add(f, "set_stereo", gfn::sound_player_set_stereo, 1);
        add(f, "set_level", gfn::sound_player_set_level, 1);
        add(f, "set_mode", gfn::sound_player_set_mode, 2);
    }
    std::vector<PlayerOpCall> of(const std::string& op) const
    {
        std::vector<PlayerOpCall> out;
        for (const PlayerOpCall& c : calls)
            if (c.op == op)
                out.push_back(c);
        return out;
    }

private:
    void add(SoundFixture& f, const char* op, GuestEntry at, int nargs)
    {
        FakeFunction& fake = f.g.fake(at, GUEST_CONV_THISCALL, nargs);
        fake.body = [this, op, &fake] { calls.push_back({op, fake.calls.back().ecx, fake.calls.back().args}); };
    }
};
