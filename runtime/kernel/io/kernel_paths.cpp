#include "runtime/kernel/io/kernel_paths.h"
#include "runtime/kernel/objects/kernel_handles.h"

#include <cctype>
#include <cstring>
#include <cwchar>
#include <type_traits>

// First match wins; the lower-case twins never win over their upper-case
// rows because prefixes compare case-insensitively.
const PathPrefixRow path_prefix_table[PATH_PREFIX_ROWS] = {
    {"\\Device\\CdRom0\\", PATH_ROOT_GAME, nullptr, nullptr},
    {"\\Device\\Harddisk0\\Partition1\\UDATA", PATH_ROOT_SAVE, "\\UDATA", "/UDATA"},
    {"\\Device\\Harddisk0\\Partition1\\TDATA", PATH_ROOT_SAVE, "\\TDATA", "/TDATA"},
    {"\\Device\\Harddisk0\\Partition1\\CACHE", PATH_ROOT_SAVE, "\\TitleCache", nullptr},
    {"\\Device\\Harddisk0\\Partition1\\", PATH_ROOT_GAME, nullptr, nullptr},
    {"\\Device\\Harddisk0\\Partition2\\", PATH_ROOT_GAME, nullptr, nullptr},
    {"C:\\", PATH_ROOT_GAME, nullptr, nullptr},
    {"\\??\\C:\\", PATH_ROOT_GAME, nullptr, nullptr},
    {"\\Device\\Harddisk0\\Partition2", PATH_ROOT_PARTITIONS, "\\SystemData", nullptr},
    {"\\Device\\Harddisk0\\Partition3", PATH_ROOT_PARTITIONS, "\\Cache", nullptr},
    {"\\Device\\Harddisk0\\Partition4", PATH_ROOT_PARTITIONS, "\\Cache", nullptr},
    {"\\Device\\Harddisk0\\Partition5", PATH_ROOT_PARTITIONS, "\\Cache", nullptr},
    {"D:\\", PATH_ROOT_GAME, nullptr, nullptr},
    {"d:\\", PATH_ROOT_GAME, nullptr, nullptr},
    {"Y:\\", PATH_ROOT_GAME, nullptr, nullptr},
    {"y:\\", PATH_ROOT_GAME, nullptr, nullptr},
    {"T:\\", PATH_ROOT_PARTITIONS, "\\TitleData", nullptr},
    {"U:\\", PATH_ROOT_PARTITIONS, "\\UserData", nullptr},
    {"Z:\\", PATH_ROOT_PARTITIONS, "\\Cache", nullptr},
    {"\\??\\D:\\", PATH_ROOT_GAME, nullptr, nullptr},
    {"\\??\\Y:\\", PATH_ROOT_GAME, nullptr, nullptr},
    {"\\??\\y:\\", PATH_ROOT_GAME, nullptr, nullptr},
    {"\\??\\T:\\", PATH_ROOT_PARTITIONS, "\\TitleData", nullptr},
};

static int path_prefix_equal(const char* path, const char* prefix, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (path[i] == 0)
            return 0;
        if (tolower((unsigned char)path[i]) != tolower((unsigned char)prefix[i]))
            return 0;
    }
    return 1;
}

int path_match_row(const char* path)
{
    if (!path)
        return -1;
    for (uint32_t i = 0; i < PATH_PREFIX_ROWS; i++) {
        const PathPrefixRow& r = path_prefix_table[i];
        const size_t n = strlen(r.prefix);
        if (!path_prefix_equal(path, r.prefix, n))
            continue;
        // The save rows name a whole folder: UDATAX is not UDATA.
        if (r.root_kind == PATH_ROOT_SAVE && path[n] != 0 && path[n] != '\\')
            continue;
        return (int)i;
    }
    return -1;
}

char path_partition_digit(const char* path)
{
    static const char head[] = "\\Device\\Harddisk0\\Partition";
    const size_t n = sizeof head - 1;
    if (!path || !path_prefix_equal(path, head, n))
        return 0;
    const char d = path[n];
    if (d < '0' || d > '9')
        return 0;
    const char* tail = path + n + 1;
    if (*tail == '\\' || *tail == '/')
        tail++;
    return *tail == 0 ? d : 0;
}

int path_resolve_drive_link(const char* path, char* out, size_t capacity)
{
    if (!path || !out)
        return 0;
    const char* p = path;
    if (path_prefix_equal(p, "\\??\\", 4) && p[4] != 0 && p[5] == ':')
        p += 4;
    if (!isalpha((unsigned char)p[0]) || p[1] != ':')
        return 0;
    const char name[] = {'\\', '?', '?', '\\', (char)toupper((unsigned char)p[0]), ':', 0};
    const char* target = symlink_target(name);
    if (!target || !target[0])
        return 0;
    const char* rest = p + 2;
    while (*rest == '\\' || *rest == '/')
        rest++;
    const size_t tlen = strlen(target), rlen = strlen(rest);
    if (capacity < tlen + rlen + 2)
        return 0;
    memcpy(out, target, tlen);
    size_t k = tlen;
    if (target[tlen - 1] != '\\' && target[tlen - 1] != '/')
        out[k++] = '\\';
    memcpy(out + k, rest, rlen + 1);
    return path_match_row(out) >= 0 ? 1 : 0;
}

static int path_is_dvd_device(const char* p)
{
    if (path_prefix_equal(p, "\\??\\", 4))
        p += 4;
    static const char dvd[] = "\\Device\\CdRom0";
    const size_t n = sizeof dvd - 1;
    if (!path_prefix_equal(p, dvd, n))
        return 0;
    p += n;
    if (*p == '\\')
        p++;
    return *p == 0;
}

int32_t path_classify(const char* path)
{
    if (!path)
        return PATH_KIND_UNKNOWN;
    if (path[0] != '\\' && !(isalpha((unsigned char)path[0]) && path[1] == ':'))
        return PATH_KIND_UNKNOWN;
    char a[512], b[512];
    const char* cur = path;
    for (uint32_t i = 0; i < PATH_LINK_DEPTH; i++) {
        char* dst = (cur == a) ? b : a;
        if (!path_resolve_drive_link(cur, dst, sizeof a))
            break;
        cur = dst;
    }
    if (path_partition_digit(cur) || path_is_dvd_device(cur))
        return PATH_KIND_DEVICE;
    const int row = path_match_row(cur);
    if (row < 0)
        return PATH_KIND_UNKNOWN;
    switch (path_prefix_table[row].root_kind) {
    case PATH_ROOT_GAME:
        return PATH_KIND_GAME;
    case PATH_ROOT_PARTITIONS:
        return PATH_KIND_HDD;
    default:
        return PATH_KIND_USER;
    }
}

// ---- Components ------------------------------------------------------------

template <typename C> static uint32_t path_unit(C c) { return (uint32_t)(std::make_unsigned_t<C>)c; }

// COM and LPT take 1-9 and the superscript digits 1-3 (code points, and the
// same bytes in the Western code page).
static int path_device_digit(uint32_t u) { return (u >= '1' && u <= '9') || u == 0xB9 || u == 0xB2 || u == 0xB3; }

// The host opens these names as devices in any folder, whatever follows a dot
// or a colon, and after dropping trailing spaces.
template <typename C> static int path_names_device(const C* s, const C* e)
{
    const C* b = s;
    while (b < e && path_unit(*b) != '.' && path_unit(*b) != ':')
        b++;
    while (b > s && path_unit(b[-1]) == ' ')
        b--;
    const size_t n = (size_t)(b - s);
    if (n < 3 || n > 7)
        return 0;
    char up[8];
    for (size_t i = 0; i < n; i++) {
        const uint32_t u = path_unit(s[i]);
        if (i == 3 && n == 4 && path_device_digit(u)) {
            up[i] = '1';
            continue;
        }
        if (u >= 0x80)
            return 0;
        up[i] = (char)toupper((int)u);
    }
    up[n] = 0;
    static const char* const names[] = {"CON", "PRN", "AUX", "NUL", "COM1", "LPT1", "CONIN$", "CONOUT$"};
    for (const char* name : names)
        if (strcmp(up, name) == 0)
            return 1;
    return 0;
}

template <typename C> static int32_t path_check_components(const C* rest)
{
    if (!rest)
        return PATH_BUILT_HOST;
    const C* s = rest;
    for (;;) {
        const C* e = s;
        int dots = 0, other = 0;
        while (*e && path_unit(*e) != '\\' && path_unit(*e) != '/') {
            if (path_unit(*e) == '.')
                dots++;
            else if (path_unit(*e) != ' ')
                other++;
            e++;
        }
        // The host drops trailing dots and spaces, so "..." and ". ." act as "..".
        if (dots >= 2 && other == 0)
            return PATH_BUILT_REFUSED_CLIMB;
        if (path_names_device(s, e))
            return PATH_BUILT_REFUSED_DEVICE;
        if (*e == 0)
            return PATH_BUILT_HOST;
        s = e + 1;
    }
}

int32_t path_rest_check(const char* rest) { return path_check_components(rest); }
int32_t path_rest_check_wide(const wchar_t* rest) { return path_check_components(rest); }
int path_rest_is_safe(const char* rest) { return path_check_components(rest) == PATH_BUILT_HOST; }

// ---- Translation -------------------------------------------------------------

// Appends into a bounded host path; once something does not fit, nothing
// more is added and the result is refused rather than cut.
struct PathOut {
    wchar_t* out;
    size_t limit; // units, terminator included
    size_t len;
    bool fits;
};

static void path_out_units(PathOut& o, const wchar_t* s, size_t n)
{
    if (!o.fits || o.len + n + 1 > o.limit) {
        o.fits = false;
        return;
    }
    memcpy(o.out + o.len, s, n * sizeof(wchar_t));
    o.len += n;
    o.out[o.len] = 0;
}

static void path_out_wide(PathOut& o, const wchar_t* s) { path_out_units(o, s, wcslen(s)); }

// ASCII text of this module (prefix-table subfolders, fixed names).
static void path_out_ascii(PathOut& o, const char* s)
{
    while (*s && o.fits) {
        const wchar_t c = (wchar_t)(unsigned char)*s++;
        path_out_units(o, &c, 1);
    }
}

static void path_out_narrow(PathOut& o, const char* s, size_t bytes, path_widen_fn widen)
{
    if (!o.fits || o.len + 1 > o.limit) {
        o.fits = false;
        return;
    }
    const int n = bytes ? widen(s, bytes, o.out + o.len, o.limit - 1 - o.len) : 0;
    if (n < 0 || o.len + (size_t)n + 1 > o.limit) {
        o.fits = false;
        return;
    }
    o.len += (size_t)n;
    o.out[o.len] = 0;
}

static int path_widen_latin1(const char* text, size_t bytes, wchar_t* out, size_t capacity)
{
    if (bytes > capacity)
        return -1;
    for (size_t i = 0; i < bytes; i++)
        out[i] = (wchar_t)(unsigned char)text[i];
    return (int)bytes;
}

static int32_t path_refuse(PathBuilt* b, wchar_t* out, int32_t kind)
{
    out[0] = 0;
    b->kind = kind;
    return kind;
}

int32_t path_build(const PathRoots* roots, const char* console_path, wchar_t* out, size_t capacity, path_widen_fn widen,
                   PathBuilt* b)
{
    b->kind = PATH_BUILT_REFUSED_LENGTH;
    b->recognised = 0;
    b->row = -1;
    b->root_units = b->folder_units = 0;
    b->path = console_path;
    if (!out || capacity == 0)
        return b->kind;
    out[0] = 0;
    if (!roots || !console_path)
        return path_refuse(b, out, PATH_BUILT_REFUSED_NO_ROOT);
    if (!widen)
        widen = path_widen_latin1;
    // Host paths stay within the host's plain path limit and the thread's
    // path buffer, so neither ever cuts one.
    PathOut o = {out, capacity < PATH_CHARS ? capacity : (size_t)PATH_CHARS, 0, true};

    // A link back to its own drive would go round without end.
    for (uint32_t i = 0; i < PATH_LINK_DEPTH; i++) {
        char* dst = b->links[i & 1];
        if (!path_resolve_drive_link(b->path, dst, sizeof b->links[0]))
            break;
        b->path = dst;
    }
    const char* p = b->path;

    const char digit = path_partition_digit(p);
    if (digit) {
        b->recognised = 1;
        if (!roots->partitions || !roots->partitions[0])
            return path_refuse(b, out, PATH_BUILT_REFUSED_NO_ROOT);
        const char name[] = {'\\', 'P', 'a', 'r', 't', 'i', 't', 'i', 'o', 'n', digit, '.', 'i', 'm', 'g', 0};
        path_out_wide(o, roots->partitions);
        path_out_ascii(o, name);
        if (!o.fits)
            return path_refuse(b, out, PATH_BUILT_REFUSED_LENGTH);
        b->kind = PATH_BUILT_PARTITION;
        return b->kind;
    }

    b->row = path_match_row(p);
    if (b->row < 0) {
        // Only a plain relative path may resolve against the program folder;
        // a drive, a rooted or a UNC path would reach host files.
        if (p[0] == '\\' || p[0] == '/' || strchr(p, ':'))
            return path_refuse(b, out, PATH_BUILT_REFUSED_ROOTED);
        path_out_narrow(o, p, strlen(p), widen);
        if (!o.fits)
            return path_refuse(b, out, PATH_BUILT_REFUSED_LENGTH);
        const int32_t check = path_rest_check_wide(out);
        if (check != PATH_BUILT_HOST)
            return path_refuse(b, out, check);
        b->kind = PATH_BUILT_RELATIVE;
        return b->kind;
    }

    b->recognised = 1;
    const PathPrefixRow& row = path_prefix_table[b->row];
    const wchar_t* root = roots->game;
    if (row.root_kind == PATH_ROOT_PARTITIONS) {
        root = roots->partitions;
    } else if (row.root_kind == PATH_ROOT_SAVE) {
        root = roots->save;
        if ((b->row == 1 && roots->legacy_udata) || (b->row == 2 && roots->legacy_tdata))
            root = roots->game;
    }
    // An empty root would leave the rest rooted at the host's current drive.
    if (!root || !root[0])
        return path_refuse(b, out, PATH_BUILT_REFUSED_NO_ROOT);

    // Trailing separators go anyway (with the one before an empty rest);
    // dropping them first keeps a path that fits once they are gone.
    const char* rest = p + strlen(row.prefix);
    size_t rest_bytes = strlen(rest);
    while (rest_bytes > 0 && (rest[rest_bytes - 1] == '\\' || rest[rest_bytes - 1] == '/'))
        rest_bytes--;

    path_out_wide(o, root);
    b->root_units = o.len;
    if (row.subfolder) {
        path_out_ascii(o, row.subfolder);
        b->folder_units = o.len;
    }
    if (rest_bytes > 0)
        path_out_ascii(o, "\\");
    const size_t rest_at = o.len;
    path_out_narrow(o, rest, rest_bytes, widen);
    if (!o.fits)
        return path_refuse(b, out, PATH_BUILT_REFUSED_LENGTH);
    for (size_t i = rest_at; i < o.len; i++)
        if (out[i] == L'/')
            out[i] = L'\\';
    while (o.len > 1 && (out[o.len - 1] == L'\\' || out[o.len - 1] == L'/'))
        out[--o.len] = 0;

    // The final host path is what the host opens: check all of it below the
    // root (a root ending in a separator may have lost it just above).
    if (b->root_units > o.len)
        b->root_units = o.len;
    const int32_t check = path_rest_check_wide(out + b->root_units);
    if (check != PATH_BUILT_HOST)
        return path_refuse(b, out, check);
    b->kind = PATH_BUILT_HOST;
    return b->kind;
}

// ---- Partition table ------------------------------------------------------

static void path_put32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

void path_partition_table_build(uint8_t out[PATH_PARTITION_TABLE_BYTES])
{
    static const struct {
        const char* name;
        uint32_t first, count;
    } entries[5] = {
        {"XBOX_PART_X", 1024, 1536000},    {"XBOX_PART_Y", 1537024, 1536000}, {"XBOX_PART_Z", 3073024, 1536000},
        {"XBOX_PART_C", 4609024, 1024000}, {"XBOX_PART_E", 5633024, 4609024},
    };
    memset(out, 0, PATH_PARTITION_TABLE_BYTES);
    memcpy(out, "****PARTINFO****", 16);
    for (int i = 0; i < 5; i++) {
        uint8_t* e = out + 48 + 32 * i;
        memset(e, ' ', 16);
        memcpy(e, entries[i].name, strlen(entries[i].name));
        path_put32(e + 16, 0x80000000u);
        path_put32(e + 20, entries[i].first);
        path_put32(e + 24, entries[i].count);
    }
}

uint64_t path_partition_image_size(int n)
{
    switch (n) {
    case 1:
        return 0x8CA80000ull;
    case 2:
        return 0x1F400000ull;
    case 3:
    case 4:
    case 5:
        return 0x2EE00000ull;
    default:
        return 0;
    }
}
