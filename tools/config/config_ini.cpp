#include "tools/config/config_ini.h"

#include <string.h>

// Lines of the text without their line ends.
static void config_ini_split(const std::string& text, std::vector<std::string>* lines)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines->push_back(line);
        start = end + 1;
    }
}

static std::string config_ini_trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        b--;
    return s.substr(a, b - a);
}

// Section name of a "[name]" line, or false for any other line.
static bool config_ini_section_of(const std::string& line, std::string* name)
{
    const std::string t = config_ini_trim(line);
    if (t.empty() || t[0] != '[')
        return false;
    const size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    *name = config_ini_trim(t.substr(1, close - 1));
    return true;
}

static bool config_ini_key_is(const std::string& line, const char* key)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    return _stricmp(config_ini_trim(line.substr(0, eq)).c_str(), key) == 0;
}

void config_ini_set(std::string* text, const char* section, const char* key, const char* value)
{
    std::vector<std::string> lines;
    config_ini_split(*text, &lines);
    const std::string entry = std::string(key) + "=" + value;

    // The first section of that name and, in it, the first entry of that key
    // are the ones the profile reader finds.
    int section_line = -1, last_in_section = -1;
    for (int i = 0; i < (int)lines.size(); i++) {
        std::string name;
        if (config_ini_section_of(lines[i], &name)) {
            if (section_line >= 0)
                break;
            if (_stricmp(name.c_str(), section) == 0)
                section_line = last_in_section = i;
            continue;
        }
        if (section_line < 0)
            continue;
        if (config_ini_key_is(lines[i], key)) {
            lines[i] = entry;
            section_line = -2; // done
            break;
        }
        if (!config_ini_trim(lines[i]).empty())
            last_in_section = i;
    }
    if (section_line >= 0) {
        lines.insert(lines.begin() + last_in_section + 1, entry);
    } else if (section_line == -1) {
        if (!lines.empty() && !config_ini_trim(lines.back()).empty())
            lines.push_back("");
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(entry);
    }

    text->clear();
    for (const std::string& line : lines) {
        *text += line;
        *text += "\r\n";
    }
}
