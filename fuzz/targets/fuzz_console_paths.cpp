// Console path rules: prefix rows, drive links, partition devices, the
// classification of the missing-files report and the climb check. Input:
// lines; the first is the console path, each further line "X<target>" makes
// \??\X: a symbolic link to <target> (links may point at each other).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_expect.h"
#include "runtime/kernel/io/kernel_paths.h"

static std::vector<std::string> s_links; // "\??\X:" followed by the target

static const char* fuzz_symlink_target(const char* name)
{
    for (const std::string& l : s_links)
        if (std::strncmp(l.c_str(), name, 6) == 0 && std::strlen(name) == 6)
            return l.c_str() + 6;
    return nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back().push_back((char)data[i]);
    }
    s_links.clear();
    for (size_t i = 1; i < lines.size() && i <= 8; i++)
        if (!lines[i].empty())
            s_links.push_back(std::string("\\??\\") + lines[i][0] + ":" + lines[i].substr(1));
    path_seams.symlink_target = fuzz_symlink_target;

    const char* path = lines[0].c_str();
    const int row = path_match_row(path);
    if (row >= 0) {
        const char* prefix = path_prefix_table[row].prefix;
        fuzz_expect(strncasecmp(path, prefix, std::strlen(prefix)) == 0, "%s: %s", "row does not prefix the path", path);
        path_rest_is_safe(path + std::strlen(prefix));
    }
    path_partition_digit(path);
    path_classify(path);

    char out[512];
    if (path_resolve_drive_link(path, out, sizeof out)) {
        fuzz_expect(std::strlen(out) < sizeof out, "%s: %s", "link result overruns", path);
        fuzz_expect(path_match_row(out) >= 0, "%s: %s", "link result matches no row", path);
    }
    // A small buffer must refuse, never cut.
    char small[16];
    if (path_resolve_drive_link(path, small, sizeof small))
        fuzz_expect(std::strlen(small) < sizeof small && std::strcmp(small, out) == 0, "%s: %s", "link result cut", path);

    return 0;
}
