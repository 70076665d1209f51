// Running one test of the current test program in a child process, for
// behaviour that ends the process (closing the window exits it).
#pragma once

#include <windows.h>

#include <string>

struct ChildTestRun {
    DWORD exit_code;  // 0xFFFFFFFF when the child did not end within a minute
    std::string note; // what the child wrote into the file named by the variable
};

// Runs `test` (Suite.name) of this program in a child whose environment
// variable `env` names a fresh temporary file, and reads that file back.
ChildTestRun run_test_in_child(const char* test, const char* env);
