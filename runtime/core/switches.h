// Switches: the environment variables the runtime reads, all listed in
// switches.def with their type, default and meaning. Code reads a switch only
// through these accessors and an SW_ constant, so an unlisted name does not
// compile, and a constant of one kind (flag, number, real, text) fits only the
// accessors of that kind plus switch_set/switch_text/switch_name.
//
// Every call reads the environment afresh (the Win32 block, which _putenv
// also updates); a module that reads a switch once keeps its own cached copy,
// and its test reset clears that copy.
#pragma once

#include <cstddef>
#include <cstdint>

enum SwitchType : uint8_t {
    SWT_FLAG_SET,
    SWT_FLAG_TRUTHY,
    SWT_FLAG_ONE,
    SWT_FLAG_NOT0,
    SWT_FLAG_NONZERO,
    SWT_INT,
    SWT_NUMBER,
    SWT_REAL,
    SWT_TEXT,
    SWT_CHOICE,
};

// Row indices of the table.
enum SwitchId : uint16_t {
#define SWITCH(id, name, type, def, start, meaning) SWI_##id,
#include "runtime/core/switches.def"
#undef SWITCH
    SWI_COUNT
};

// One constant type per kind, so a flag cannot be read as a number.
#define SW_KIND_FLAG_SET(id)     SW_##id = SWI_##id,
#define SW_KIND_FLAG_TRUTHY(id)  SW_##id = SWI_##id,
#define SW_KIND_FLAG_ONE(id)     SW_##id = SWI_##id,
#define SW_KIND_FLAG_NOT0(id)    SW_##id = SWI_##id,
#define SW_KIND_FLAG_NONZERO(id) SW_##id = SWI_##id,
#define SW_KIND_INT(id)
#define SW_KIND_NUMBER(id)
#define SW_KIND_REAL(id)
#define SW_KIND_TEXT(id)
#define SW_KIND_CHOICE(id)
enum SwitchFlag : uint16_t {
#define SWITCH(id, name, type, def, start, meaning) SW_KIND_##type(id)
#include "runtime/core/switches.def"
#undef SWITCH
};
#undef SW_KIND_FLAG_SET
#undef SW_KIND_FLAG_TRUTHY
#undef SW_KIND_FLAG_ONE
#undef SW_KIND_FLAG_NOT0
#undef SW_KIND_FLAG_NONZERO
#undef SW_KIND_INT
#undef SW_KIND_NUMBER

#define SW_KIND_FLAG_SET(id)
#define SW_KIND_FLAG_TRUTHY(id)
#define SW_KIND_FLAG_ONE(id)
#define SW_KIND_FLAG_NOT0(id)
#define SW_KIND_FLAG_NONZERO(id)
#define SW_KIND_INT(id)    SW_##id = SWI_##id,
#define SW_KIND_NUMBER(id) SW_##id = SWI_##id,
enum SwitchInt : uint16_t {
#define SWITCH(id, name, type, def, start, meaning) SW_KIND_##type(id)
#include "runtime/core/switches.def"
#undef SWITCH
};
#undef SW_KIND_INT
#undef SW_KIND_NUMBER
#undef SW_KIND_REAL
#define SW_KIND_INT(id)
#define SW_KIND_NUMBER(id)
#define SW_KIND_REAL(id) SW_##id = SWI_##id,
enum SwitchReal : uint16_t {
#define SWITCH(id, name, type, def, start, meaning) SW_KIND_##type(id)
#include "runtime/core/switches.def"
#undef SWITCH
};
#undef SW_KIND_REAL
#undef SW_KIND_TEXT
#undef SW_KIND_CHOICE
#define SW_KIND_REAL(id)
#define SW_KIND_TEXT(id)   SW_##id = SWI_##id,
#define SW_KIND_CHOICE(id) SW_##id = SWI_##id,
enum SwitchText : uint16_t {
#define SWITCH(id, name, type, def, start, meaning) SW_KIND_##type(id)
#include "runtime/core/switches.def"
#undef SWITCH
};
#undef SW_KIND_FLAG_SET
#undef SW_KIND_FLAG_TRUTHY
#undef SW_KIND_FLAG_ONE
#undef SW_KIND_FLAG_NOT0
#undef SW_KIND_FLAG_NONZERO
#undef SW_KIND_INT
#undef SW_KIND_NUMBER
#undef SW_KIND_REAL
#undef SW_KIND_TEXT
#undef SW_KIND_CHOICE

struct SwitchRow {
    const char* name;
    SwitchType type;
    const char* def;   // what an unset switch means
    const char* start; // value start-up sets when unset, or null
    const char* meaning;
};

// The whole table, SWI_COUNT rows in switches.def order.
const SwitchRow* switch_rows(void);

// The flag as its row's type reads it; an unset switch reads as its default.
bool switch_flag(SwitchFlag id);

// The number: decimal (INT) or with C base prefixes (NUMBER). Unset or empty
// gives the row's default; a value that is not a number reads as 0.
int64_t switch_int(SwitchInt id);
// true when the value begins with a number (sign and leading blanks allowed),
// stored in *out; otherwise false and *out holds the row's default.
bool switch_int_given(SwitchInt id, int64_t* out);

// The value as a floating-point number; unset or empty gives the default.
double switch_real(SwitchReal id);

// Any kind: set at all (even empty). The row-index form serves code that walks
// the table, such as start-up's defaults.
bool switch_set(SwitchId id);
bool switch_set(SwitchFlag id);
bool switch_set(SwitchInt id);
bool switch_set(SwitchReal id);
bool switch_set(SwitchText id);

// Any kind: true when set; buf receives the value, cut to cap - 1 characters
// when longer (empty when unset). cap must be at least 1.
bool switch_text(SwitchFlag id, char* buf, size_t cap);
bool switch_text(SwitchInt id, char* buf, size_t cap);
bool switch_text(SwitchReal id, char* buf, size_t cap);
bool switch_text(SwitchText id, char* buf, size_t cap);

// The variable's name, for messages and for start-up, which writes switches.
const char* switch_name(SwitchFlag id);
const char* switch_name(SwitchInt id);
const char* switch_name(SwitchReal id);
const char* switch_name(SwitchText id);

// The raw read under everything above (switches_win32.cpp): true when set;
// *full_len receives the value's whole length; buf as for switch_text.
bool switch_env_read(const char* name, char* buf, size_t cap, size_t* full_len);
