// zeph_import <iso or folder> <dest folder>
// zeph_import --prepare <iso or folder> <dest folder>
#include "tools/import/import.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv)
{
    // The installer reads lines that end in a bare line feed.
    _setmode(_fileno(stdout), _O_BINARY);

    if (argc == 4 && wcscmp(argv[1], L"--prepare") == 0)
        return import_prepare_install(argv[2], argv[3]);
    if (argc >= 3)
        return import_game_files(argv[1], argv[2]);
    import_line("usage: zeph_import <iso or folder> <dest folder> | --prepare <iso or folder> <dest folder>");
    return IMPORT_EXIT_USAGE;
}
