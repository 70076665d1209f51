// Stands in for the installer whose process the download tool watches:
// prints its process id, then lives until its standard input closes.
#include <windows.h>

#include <stdio.h>

int main()
{
    printf("%lu\n", GetCurrentProcessId());
    fflush(stdout);
    char c;
    while (fread(&c, 1, 1, stdin) == 1) {
    }
    return 0;
}
