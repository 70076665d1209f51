// Console path translation: prefix rows, drive links, partition devices and
// the whole host path that path_build makes. Input: a byte giving the length
// of the folder names (so that paths near the host's limit are reached), a
// byte giving the output capacity, then lines: the first is the console
// path, each further line "X<target>" makes \??\X: a link to <target>.
//
// Besides the sanitizers, a built host path must lie below its root as the
// host reads it ("." and ".." components, a last component losing its
// trailing dots and spaces), name no host device, and never be cut: a
// smaller buffer gives the same path or a refusal.
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_expect.h"
#include "runtime/kernel/io/kernel_paths.h"
#include "runtime/kernel/objects/kernel_handles.h"

static std::vector<std::string> s_links; // "\??\X:" followed by the target

// The link table's lookup, which the path code calls; this harness builds the
// path code alone and answers from the input's links.
const char* symlink_target(const char* name)
{
    for (const std::string& l : s_links)
        if (std::strlen(name) == 6 && std::strncmp(l.c_str(), name, 6) == 0)
            return l.c_str() + 6;
    return nullptr;
}

static std::wstring fuzz_upper(std::wstring s)
{
    for (wchar_t& c : s)
        if (c >= L'a' && c <= L'z')
            c = (wchar_t)(c - 32);
    return s;
}

// The host's reading of the part below the root: depth never below zero, no
// device name as the last component.
static void fuzz_check_below_root(const std::wstring& rest, const char* path)
{
    std::vector<std::wstring> parts(1);
    for (wchar_t c : rest) {
        if (c == L'\\' || c == L'/')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    int depth = 0;
    for (size_t i = 0; i < parts.size(); i++) {
        std::wstring c = parts[i];
        if (i + 1 == parts.size()) {
            while (!c.empty() && (c.back() == L'.' || c.back() == L' '))
                c.pop_back();
            // The device check of the last component: name before any dot or
            // colon, trailing spaces dropped.
            std::wstring base = parts[i].substr(0, parts[i].find_first_of(L".:"));
            while (!base.empty() && base.back() == L' ')
                base.pop_back();
            base = fuzz_upper(base);
            static const wchar_t* const devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
            for (const wchar_t* d : devices)
                fuzz_expect(base != d, "host path names a device: %s", path);
            const bool numbered =
                base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
                ((base[3] >= L'1' && base[3] <= L'9') || base[3] == 0xB9 || base[3] == 0xB2 || base[3] == 0xB3);
            fuzz_expect(!numbered, "host path names a port: %s", path);
        }
        if (c == L"..")
            depth--;
        else if (!c.empty() && c != L".")
            depth++;
        fuzz_expect(depth >= 0, "host path climbs above its root: %s", path);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t root_pad = data[0];
    const size_t small_cap = 1 + data[1];
    std::vector<std::string> lines(1);
    for (size_t i = 2; i < size; i++) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back().push_back((char)data[i]);
    }
    s_links.clear();
    for (size_t i = 1; i < lines.size() && i <= 8; i++)
        if (!lines[i].empty())
            s_links.push_back(std::string("\\??\\") + lines[i][0] + ":" + lines[i].substr(1));
    const char* path = lines[0].c_str();

    path_classify(path);
    char linked[512];
    if (path_resolve_drive_link(path, linked, sizeof linked))
        fuzz_expect(path_match_row(linked) >= 0, "link result matches no row: %s", path);

    const std::wstring game = L"C:\\games\\g" + std::wstring(root_pad, L'g');
    const std::wstring parts = L"C:\\users\\p" + std::wstring(root_pad / 2, L'p');
    const std::wstring save = L"C:\\users\\s";
    const PathRoots roots = {game.c_str(), parts.c_str(), save.c_str(), (int)(root_pad & 1), (int)(root_pad & 2)};

    static wchar_t out[PATH_CHARS + 8];
    static PathBuilt built;
    const int32_t kind = path_build(&roots, path, out, sizeof out / sizeof out[0], nullptr, &built);
    const size_t len = std::wcslen(out);
    fuzz_expect(len < PATH_CHARS, "host path of %zu units: %s", len, path);
    if (kind == PATH_BUILT_HOST) {
        const std::wstring host(out);
        const wchar_t* root = nullptr;
        for (const std::wstring* r : {&game, &parts, &save})
            if (host.compare(0, r->size(), *r) == 0 && (host.size() == r->size() || host[r->size()] == L'\\'))
                root = r->c_str();
        fuzz_expect(root != nullptr, "host path outside every root: %s", path);
        fuzz_check_below_root(host.substr(std::wcslen(root)), path);
    } else if (kind == PATH_BUILT_RELATIVE) {
        fuzz_expect(out[0] != L'\\' && out[0] != L'/' && !std::wcschr(out, L':'), "relative path is rooted: %s", path);
        fuzz_check_below_root(out, path);
    } else if (kind != PATH_BUILT_PARTITION) {
        fuzz_expect(len == 0, "refused path left text: %s", path);
    }

    // A smaller buffer: the same path, or refused for its length.
    static wchar_t small[PATH_CHARS + 8];
    static PathBuilt small_built;
    const int32_t small_kind = path_build(&roots, path, small, small_cap, nullptr, &small_built);
    if (len == 0)
        fuzz_expect(small[0] == 0, "refused path accepted in a smaller buffer: %s", path);
    else if (len < small_cap)
        fuzz_expect(small_kind == kind && std::wcscmp(small, out) == 0, "result depends on a roomy buffer: %s", path);
    else
        fuzz_expect(small_kind == PATH_BUILT_REFUSED_LENGTH && small[0] == 0, "path cut to its buffer: %s", path);
    return 0;
}
