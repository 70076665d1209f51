// Editing the text of an INI file in memory, so a save can build the whole
// new file before it replaces the old one.
#pragma once

#include <string>
#include <vector>

// Sets key=value in section, keeping every other line as it was; adds the
// key at the end of the section, or the section at the end of the text.
// Section and key names compare without regard to case.
void config_ini_set(std::string* text, const char* section, const char* key, const char* value);
