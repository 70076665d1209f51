// Trace hooks: object spawns and list links, and the frame traces that run
// while a trigger file exists (vertex uploads, object transforms, sprite
// draws, tile-cache lookups), with guest-memory dumps when the file appears.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/core/guest_cpu.h"
#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/core/title_hooks.h"

MLOG_MODULE("[ANIM] ");
MLOG_MODULE_NAMED(mlog_list, "[LIST] ");
MLOG_MODULE_NAMED(mlog_ramdump, "[RAMDUMP] ");
MLOG_MODULE_NAMED(mlog_spr, "[SPR] ");
MLOG_MODULE_NAMED(mlog_tile, "[TILE] ");

enum : uint32_t {
    TRACE_TRIGGER_REUSE_MS = 50,
    TRACE_SWITCH_TEXT_MAX = 1024, // trigger path and dump base name
    TRACE_LIMIT_DVUP = 4000,
    TRACE_LIMIT_OBJ = 3000,
    TRACE_LIMIT_SPR = 3000,
    TRACE_LIMIT_TILE = 20000,
    TRACE_RET_LOW = 0x11007,
    TRACE_RET_HIGH = 0x2C7000,
    TRACE_RAM_DUMP_BASE = 0x80000000, // RAM through its contiguous alias
    TRACE_RAM_DUMP_SIZE = 64u << 20,
    TRACE_VA_DUMP_BASE = 0x10000,
    TRACE_VA_DUMP_SIZE = 8u << 20,
};

// Each frame-trace hook tests the trigger file at its own pace.
struct TraceTrigger {
    int tested;       // a test has been made
    uint32_t last_ms; // time of the last test
    int present;      // its answer
    uint32_t lines;   // lines printed since the file was last seen
};

struct TitleTraceState {
    int spawnlog = -1;
    int path_read;
    std::string path;
    int dump_read;
    std::string dump_base;
    TraceTrigger trig_dvup;
    TraceTrigger trig_obj;
    TraceTrigger trig_spr;
    int spr_was_present; // the sprite hook's previous answer (the dump edge)
    int tile_on;         // the sprite hook's last answer
    int dump_number;
    uint32_t kept_frame;
    uint32_t tile_calls;
};
static TitleTraceState s_trace;

void title_hooks_trace_reset() { s_trace = TitleTraceState{}; }

static bool trace_spawn_on()
{
    if (s_trace.spawnlog < 0)
        s_trace.spawnlog = switch_flag(SW_OBJ_SPAWNLOG) ? 1 : 0;
    return s_trace.spawnlog != 0;
}

static const std::string& trace_trigger_path()
{
    if (!s_trace.path_read) {
        char v[TRACE_SWITCH_TEXT_MAX];
        switch_text(SW_FRAME_TRACE, v, sizeof v);
        s_trace.path = v;
        s_trace.path_read = 1;
    }
    return s_trace.path;
}

// Whether the trigger file exists, tested at most once per 51 ms; a test
// that finds it starts the hook's line count again.
static bool trace_trigger_test(TraceTrigger* t)
{
    const std::string& path = trace_trigger_path();
    if (path.empty())
        return false;
    const uint32_t now = title_hooks_host_ticks_ms();
    if (t->tested && now - t->last_ms <= TRACE_TRIGGER_REUSE_MS)
        return t->present != 0;
    t->tested = 1;
    t->last_ms = now;
    t->present = title_hooks_host_file_exists(path.c_str());
    if (t->present)
        t->lines = 0;
    return t->present != 0;
}

// While the trigger exists, whether this call may print (within the limit).
static bool trace_line_allowed(TraceTrigger* t, bool present, uint32_t limit)
{
    if (!present)
        return false;
    t->lines++;
    return t->lines <= limit;
}

static bool call_opcode_at(guest_addr g, uint32_t back)
{
    return guest_ld8(g - back) == 0xFF && (guest_ld8(g - back + 1) & 0x38) == 0x10;
}

// A stack word that points just past a call instruction of the title's code.
static bool trace_is_return_address(uint32_t g, bool allow_seven)
{
    if (g < TRACE_RET_LOW || g >= TRACE_RET_HIGH)
        return false;
    if (guest_ld8(g - 5) == 0xE8)
        return true;
    if (call_opcode_at(g, 2) || call_opcode_at(g, 3) || call_opcode_at(g, 6))
        return true;
    return allow_seven && call_opcode_at(g, 7);
}

void hook_anim_spawn(int flag)
{
    if (!trace_spawn_on())
        return;
    const uint32_t esp = guest_cpu()->esp;
    const guest_addr o = guest_ld32(esp + 4);
    if (!o)
        return;
    LOG_TRACE("t=%lu %s obj %08X anim %u sub %u start %d ret %08X frame_before %08X layer %d x %.1f",
              (unsigned long)title_hooks_host_ticks_ms(), flag == 1 ? "set4" : "set3", o, (unsigned)guest_ld8(esp + 8),
              (unsigned)guest_ld8(esp + 12), flag == 1 ? (int)guest_ld32(esp + 16) : -1, guest_ld32(esp),
              guest_ld32(o + 0x154), (int)(int8_t)guest_ld8(o + 0x24), (double)guest_ldf32(o + 0x34));
}

void hook_object_list_insert(int flag)
{
    if (!trace_spawn_on())
        return;
    const uint32_t esp = guest_cpu()->esp;
    const guest_addr o = guest_ld32(esp + 8);
    if (!o)
        return;
    MLOG(mlog_list, MLOG_TRACE, "t=%lu %s list %u obj %08X ret %08X pos %.1f %.1f %.1f layer %d id %02X%02X",
         (unsigned long)title_hooks_host_ticks_ms(), flag == 1 ? "TAIL" : "HEAD", (unsigned)guest_ld8(esp + 12), o,
         guest_ld32(esp), (double)guest_ldf32(o + 0x34), (double)guest_ldf32(o + 0x38), (double)guest_ldf32(o + 0x3C),
         (int)guest_ld8(o + 0x24), (unsigned)guest_ld8(o), (unsigned)guest_ld8(o + 1));
}

void hook_vertex_upload_trace()
{
    if (!trace_line_allowed(&s_trace.trig_dvup, trace_trigger_test(&s_trace.trig_dvup), TRACE_LIMIT_DVUP))
        return;
    const uint32_t esp = guest_cpu()->esp;
    std::string line;
    char buf[256];
    std::snprintf(buf, sizeof buf, "[DVUP] ret %08X chain", guest_ld32(esp));
    line += buf;
    int found = 0;
    for (uint32_t j = 1; j <= 159 && found < 10; j++) {
        const uint32_t g = guest_ld32(esp + 4 * j);
        if (!trace_is_return_address(g, true))
            continue;
        std::snprintf(buf, sizeof buf, " %08X@%X", g, 4 * j);
        line += buf;
        found++;
    }
    const uint32_t n = guest_ld32(esp + 8), stride = guest_ld32(esp + 16);
    std::snprintf(buf, sizeof buf, " | prim %u n %u stride %u", guest_ld32(esp + 4), n, stride);
    line += buf;
    const guest_addr verts = guest_ld32(esp + 12);
    for (uint32_t i = 0; verts && i < n && i < 4; i++) {
        const guest_addr v = verts + stride * i;
        std::snprintf(buf, sizeof buf, " | v%u %.1f %.1f %g %g %08X %g %g", i, (double)guest_ldf32(v),
                      (double)guest_ldf32(v + 4), (double)guest_ldf32(v + 8), (double)guest_ldf32(v + 12),
                      guest_ld32(v + 16), (double)guest_ldf32(v + 20), (double)guest_ldf32(v + 24));
        line += buf;
    }
    MLOG(mlog_untagged, MLOG_TRACE, "%s", line.c_str()); // the line carries its own tag
}

void hook_object_trace()
{
    const bool present = trace_trigger_test(&s_trace.trig_obj);
    const uint32_t esp = guest_cpu()->esp;
    const guest_addr o = guest_ld32(esp + 4);
    if (!o || !trace_line_allowed(&s_trace.trig_obj, present, TRACE_LIMIT_OBJ))
        return;
    std::string line;
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "[OBJ] ret %08X obj %08X pos %.1f %.1f ang %g scale %g %g frame %08X f114 %08X f120 %08X b170 %02X "
                  "pri31 %d layer24 %d",
                  guest_ld32(esp), o, (double)guest_ldf32(o + 0xF0), (double)guest_ldf32(o + 0xF4),
                  (double)guest_ldf32(o + 0xF8), (double)guest_ldf32(o + 0xFC), (double)guest_ldf32(o + 0x100),
                  guest_ld32(o + 0x154), guest_ld32(o + 0x114), guest_ld32(o + 0x120), (unsigned)guest_ld8(o + 0x170),
                  (int)guest_ld8(o + 0x31), (int)guest_ld8(o + 0x24));
    line += buf;
    int found = 0;
    for (uint32_t j = 1; j <= 119 && found < 4; j++) {
        const uint32_t g = guest_ld32(esp + 4 * j);
        if (!trace_is_return_address(g, false))
            continue;
        std::snprintf(buf, sizeof buf, " %08X", g);
        line += buf;
        found++;
    }
    MLOG(mlog_untagged, MLOG_TRACE, "%s", line.c_str()); // the line carries its own tag
}

void hook_sprite_ram_dump()
{
    const bool present = trace_trigger_test(&s_trace.trig_spr);
    if (!s_trace.dump_read) {
        char v[TRACE_SWITCH_TEXT_MAX];
        switch_text(SW_RAM_DUMP, v, sizeof v);
        s_trace.dump_base = v;
        s_trace.dump_read = 1;
    }
    if (!s_trace.dump_base.empty() && present && !s_trace.spr_was_present) {
        // The file has just appeared: one dump per appearance.
        s_trace.dump_number++;
        char name[600];
        std::snprintf(name, sizeof name, "%s_%d.ram", s_trace.dump_base.c_str(), s_trace.dump_number);
        if (title_hooks_host_dump(name, TRACE_RAM_DUMP_BASE, TRACE_RAM_DUMP_SIZE))
            MLOG(mlog_ramdump, MLOG_DEBUG, "%s", name);
        std::snprintf(name, sizeof name, "%s_%d.va", s_trace.dump_base.c_str(), s_trace.dump_number);
        title_hooks_host_dump(name, TRACE_VA_DUMP_BASE, TRACE_VA_DUMP_SIZE);
    }
    s_trace.spr_was_present = present;
    s_trace.tile_on = present;
    const uint32_t esp = guest_cpu()->esp;
    s_trace.kept_frame = guest_ld32(esp + 8);
    if (!trace_line_allowed(&s_trace.trig_spr, present, TRACE_LIMIT_SPR))
        return;
    MLOG(mlog_spr, MLOG_DEBUG, "ret %08X args %08X %08X %08X %08X %08X %08X %08X %08X", guest_ld32(esp),
         guest_ld32(esp + 4), guest_ld32(esp + 8), guest_ld32(esp + 12), guest_ld32(esp + 16), guest_ld32(esp + 20),
         guest_ld32(esp + 24), guest_ld32(esp + 28), guest_ld32(esp + 32));
}

void hook_tile_cache_trace(uint32_t result)
{
    if (!s_trace.tile_on || s_trace.tile_calls >= TRACE_LIMIT_TILE)
        return;
    s_trace.tile_calls++;
    MLOG(mlog_tile, MLOG_TRACE, "frame %X key %X slot %u %s", s_trace.kept_frame, guest_ld32(guest_cpu()->esp),
         result & 0xFFFF, (result & 0x80000000u) ? "HIT" : "miss");
}
