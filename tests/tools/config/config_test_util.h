// Folders and files for the settings program's tests. Everything lives under
// the build folder (test-tmp), never in the user's profile.
#pragma once

#include <string>

// The folder of the running test program (the build's bin folder).
std::string cfgtest_bin_dir(void);
// <build>\test-tmp\config\<name>, emptied and created anew.
std::string cfgtest_fresh_dir(const char* name);
// <build>\artifacts\config, created when missing.
std::string cfgtest_artifact_dir(void);
void cfgtest_remove_tree(const std::string& path);
bool cfgtest_make_dirs(const std::string& path);
bool cfgtest_write_file(const std::string& path, const std::string& bytes);
bool cfgtest_read_file(const std::string& path, std::string* bytes);
bool cfgtest_exists(const std::string& path);
// Points LOCALAPPDATA (and the temp folders) of this process and of every
// program it starts at folders below root.
void cfgtest_use_profile(const std::string& root);
