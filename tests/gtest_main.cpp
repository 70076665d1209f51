#include <gtest/gtest.h>

#include <windows.h>

int main(int argc, char** argv)
{
    // A test must never stop on a system error dialog: nobody answers it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
