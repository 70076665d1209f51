// The music library's stand-in: the subset the title's sound manager uses.
// Its objects (loader, performance, audio paths, segment states, segments
// and waves) are guest objects whose first word is a guest method table
// with the stand-in's entries in the slots the title calls; their state is
// kept on the host, keyed by the object's guest address. A wave plays as a
// secondary segment on an audio path, whose sound buffer reads the wave's
// memory in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>

#include "title/sdk/dsound.h"

#define DM_REPORT(...) (std::fprintf(stderr, "[DMUSIC] " __VA_ARGS__), std::fflush(stderr))

inline constexpr uint32_t DM_CLSID_LOADER = 0x2D9E8C; // the title's class identifiers
inline constexpr uint32_t DM_CLSID_PERFORMANCE = 0x2D9EAC;
inline constexpr uint32_t DM_GUID_BYTES = 16;
inline constexpr uint32_t DM_E_CLASS_NOT_AVAILABLE = 0x80040111u;
inline constexpr uint32_t DM_E_NOT_FOUND = 0x88781161u;
inline constexpr uint32_t DM_STAGE_BUFFER = 0x6000; // audio path stage of the sound buffer
inline constexpr uint32_t DM_OBJECT_BYTES = 16;
inline constexpr uint32_t DM_OBJECT_TAG = 0x4D445A53; // "SZDM" in a memory dump

enum DmKind : uint8_t {
    DM_LOADER,
    DM_PERFORMANCE,
    DM_AUDIO_PATH,
    DM_SEGMENT_STATE,
    DM_SEGMENT,
    DM_WAVE,
    DM_KIND_COUNT,
};

struct DmObject {
    DmKind kind = DM_LOADER;
    uint32_t refs = 1;
    guest_addr buffer = 0;       // audio path: its sound buffer; segment state: the buffer it plays on
    uint64_t play_id = 0;        // segment state
    guest_addr source = 0;       // segment state: the wave it plays
    DsSource src{};              // wave
    bool loader_holds = false;   // wave: the loader's own reference
    guest_addr default_path = 0; // performance
    uint32_t master_volume = 0;  // performance
};

// A new guest object of a kind (one reference); 0 on failure.
guest_addr dm_object_new(DmKind kind);
// The object at a guest address when it has the kind, else null (reported under `what`).
DmObject* dm_object_find(guest_addr object, DmKind kind, const char* what);
// Drops one reference; at 0 the kind's teardown runs and the object goes. Returns the count.
uint32_t dm_object_release(guest_addr object, DmKind kind, const char* what);
// Every object (the performance's stop of everything walks the audio paths).
std::map<guest_addr, DmObject>& dm_objects(void);

// Reads a RIFF wave image of `bytes` bytes at `image` (tags as the title
// writes them) into a playable source; false (reported) when it is not one.
bool dm_wave_parse(guest_addr image, uint32_t bytes, DsSource* out);

// ---- Tests ------------------------------------------------------------------------------------

void dmusic_reset_for_test(void);
// The guest method table of an interface ("loader", "performance", ...), 0 before initialisation.
guest_addr dmusic_method_table(DmKind kind);
