// A model of the platform's profile reader for the settings harness: the
// first section of the name (compared without case) and in it the first line
// "key = value"; the value is read as a signed decimal integer.
#pragma once

#include <cstdint>
#include <string>

// 1 with the value in *out when section/key is present.
int fuzz_profile_find(const std::string& text, const char* section, const char* key, std::string* out);
int32_t fuzz_profile_int(const std::string& text, const char* section, const char* key, int32_t fallback);
// The text settings_read_int reads.
void fuzz_profile_set_text(const std::string* text);
