#include "runtime/kernel/io/kernel_paths.h"

#include <cctype>
#include <cstring>

PathSeams path_seams;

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
    if (!path || !out || !path_seams.symlink_target)
        return 0;
    const char* p = path;
    if (path_prefix_equal(p, "\\??\\", 4) && p[4] != 0 && p[5] == ':')
        p += 4;
    if (!isalpha((unsigned char)p[0]) || p[1] != ':')
        return 0;
    const char name[] = {'\\', '?', '?', '\\', (char)toupper((unsigned char)p[0]), ':', 0};
    const char* target = path_seams.symlink_target(name);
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

int path_rest_is_safe(const char* rest)
{
    if (!rest)
        return 1;
    const char* s = rest;
    for (;;) {
        const char* e = s;
        int dots = 0, other = 0;
        while (*e && *e != '\\' && *e != '/') {
            if (*e == '.')
                dots++;
            else if (*e != ' ')
                other++;
            e++;
        }
        // The host drops trailing dots and spaces, so "..." and ". ." act as "..".
        if (dots >= 2 && other == 0)
            return 0;
        if (*e == 0)
            return 1;
        s = e + 1;
    }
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
        {"XBOX_PART_X", 1024, 1536000},    {"XBOX_PART_Y", 1537024, 1536000},
        {"XBOX_PART_Z", 3073024, 1536000}, {"XBOX_PART_C", 4609024, 1024000},
        {"XBOX_PART_E", 5633024, 4609024},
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
