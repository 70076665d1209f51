#include "runtime/core/switches.h"

#include <cstdlib>
#include <cstring>

// Long enough for any number or flag word; a longer value keeps its start.
enum {
    SWITCH_WORD_MAX = 64
};

static const SwitchRow SWITCH_ROWS[SWI_COUNT] = {
#define SWITCH(id, name, type, def, start, meaning) {name, SWT_##type, def, start, meaning},
#include "runtime/core/switches.def"
#undef SWITCH
};

const SwitchRow* switch_rows(void) { return SWITCH_ROWS; }

static bool switch_read(SwitchId id, char* buf, size_t cap)
{
    size_t full = 0;
    return switch_env_read(SWITCH_ROWS[id].name, buf, cap, &full);
}

bool switch_flag(SwitchFlag flag)
{
    const SwitchId id = (SwitchId)flag;
    const SwitchRow& row = SWITCH_ROWS[id];
    char v[SWITCH_WORD_MAX];
    const bool unset_value = std::strcmp(row.def, "on") == 0;
    if (!switch_read(id, v, sizeof v))
        return unset_value;
    switch (row.type) {
    case SWT_FLAG_SET:
        return true;
    case SWT_FLAG_TRUTHY:
        return v[0] != '\0' && v[0] != '0';
    case SWT_FLAG_ONE:
        return v[0] == '1';
    case SWT_FLAG_NOT0:
        return v[0] != '0';
    case SWT_FLAG_NONZERO:
        return v[0] ? std::strtol(v, nullptr, 10) != 0 : unset_value;
    default:
        return false;
    }
}

static int64_t switch_default_int(const SwitchRow& row) { return std::strtoll(row.def, nullptr, 10); }

bool switch_int_given(SwitchInt num, int64_t* out)
{
    const SwitchId id = (SwitchId)num;
    const SwitchRow& row = SWITCH_ROWS[id];
    char v[SWITCH_WORD_MAX];
    *out = switch_default_int(row);
    if (!switch_read(id, v, sizeof v) || !v[0])
        return false;
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, row.type == SWT_NUMBER ? 0 : 10);
    if (end == v)
        return false;
    *out = n;
    return true;
}

int64_t switch_int(SwitchInt num)
{
    const SwitchId id = (SwitchId)num;
    const SwitchRow& row = SWITCH_ROWS[id];
    char v[SWITCH_WORD_MAX];
    if (!switch_read(id, v, sizeof v) || !v[0])
        return switch_default_int(row);
    return std::strtoll(v, nullptr, row.type == SWT_NUMBER ? 0 : 10);
}

double switch_real(SwitchReal real)
{
    const SwitchId id = (SwitchId)real;
    char v[SWITCH_WORD_MAX];
    if (!switch_read(id, v, sizeof v) || !v[0])
        return std::strtod(SWITCH_ROWS[id].def, nullptr);
    return std::strtod(v, nullptr);
}

bool switch_set(SwitchId id)
{
    char v[1];
    return switch_read(id, v, sizeof v);
}

bool switch_set(SwitchFlag id) { return switch_set((SwitchId)id); }
bool switch_set(SwitchInt id) { return switch_set((SwitchId)id); }
bool switch_set(SwitchReal id) { return switch_set((SwitchId)id); }
bool switch_set(SwitchText id) { return switch_set((SwitchId)id); }

bool switch_text(SwitchFlag id, char* buf, size_t cap) { return switch_read((SwitchId)id, buf, cap); }
bool switch_text(SwitchInt id, char* buf, size_t cap) { return switch_read((SwitchId)id, buf, cap); }
bool switch_text(SwitchReal id, char* buf, size_t cap) { return switch_read((SwitchId)id, buf, cap); }
bool switch_text(SwitchText id, char* buf, size_t cap) { return switch_read((SwitchId)id, buf, cap); }

const char* switch_name(SwitchFlag id) { return SWITCH_ROWS[id].name; }
const char* switch_name(SwitchInt id) { return SWITCH_ROWS[id].name; }
const char* switch_name(SwitchReal id) { return SWITCH_ROWS[id].name; }
const char* switch_name(SwitchText id) { return SWITCH_ROWS[id].name; }
