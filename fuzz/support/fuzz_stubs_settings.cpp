// The settings file of the harness lives in memory: the path is a name, and
// integer reads go through the profile-reader model.
#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz/support/fuzz_profile.h"
#include "runtime/core/settings.h"

static const std::string* s_text;

void fuzz_profile_set_text(const std::string* text) { s_text = text; }

static std::string fuzz_trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        b--;
    return s.substr(a, b - a);
}

int fuzz_profile_find(const std::string& text, const char* section, const char* key, std::string* out)
{
    int state = 0; // 0 before the section, 1 inside it
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string t = fuzz_trim(line);
        if (!t.empty() && t[0] == '[' && t.find(']') != std::string::npos) {
            if (state == 1)
                return 0;
            if (strcasecmp(fuzz_trim(t.substr(1, t.find(']') - 1)).c_str(), section) == 0)
                state = 1;
            continue;
        }
        const size_t eq = line.find('=');
        if (state == 1 && eq != std::string::npos && strcasecmp(fuzz_trim(line.substr(0, eq)).c_str(), key) == 0) {
            *out = fuzz_trim(line.substr(eq + 1));
            return 1;
        }
    }
    return 0;
}

int32_t fuzz_profile_int(const std::string& text, const char* section, const char* key, int32_t fallback)
{
    std::string v;
    if (!fuzz_profile_find(text, section, key, &v))
        return fallback;
    return (int32_t)(uint32_t)std::strtoull(v.c_str(), nullptr, 10);
}

int settings_path(char* buf, size_t size) { return std::snprintf(buf, size, "fuzz.ini") > 0; }

int32_t settings_read_int(const char*, const char* section, const char* key, int32_t fallback)
{
    return s_text ? fuzz_profile_int(*s_text, section, key, fallback) : fallback;
}
