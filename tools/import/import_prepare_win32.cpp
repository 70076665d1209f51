// The staged install: the new game folder is built beside the old one and
// swapped in only when the whole import succeeded.
#include "tools/import/import.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

// Leaves room below the path limit for the stage suffix and the longest
// manifest path beneath it.
constexpr size_t IMPORT_GAME_FOLDER_MAX = 196;
constexpr int IMPORT_LEFTOVER_MAX = 64;

static wchar_t s_full[IMPORT_PATH_MAX];
static wchar_t s_stage[IMPORT_PATH_MAX];
static wchar_t s_old[IMPORT_PATH_MAX];

static bool import_is_plain_folder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

static bool import_is_absent(const wchar_t* path)
{
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

// True when name is base + tag + 1-10 decimal digits (base compared the way
// the file system compares names).
static bool import_is_leftover_name(const wchar_t* name, const wchar_t* base, const wchar_t* tag)
{
    const size_t base_len = wcslen(base), tag_len = wcslen(tag), len = wcslen(name);
    if (len <= base_len + tag_len || len > base_len + tag_len + 10)
        return false;
    if (CompareStringOrdinal(name, (int)base_len, base, (int)base_len, TRUE) != CSTR_EQUAL ||
        CompareStringOrdinal(name + base_len, (int)tag_len, tag, (int)tag_len, TRUE) != CSTR_EQUAL)
        return false;
    for (const wchar_t* p = name + base_len + tag_len; *p; p++)
        if (*p < L'0' || *p > L'9')
            return false;
    return true;
}

// A killed run may have left its stage folder, or its renamed old folder
// with no game folder in its place. Stages are removed; an old folder goes
// back when the game folder is missing, and is otherwise what that run
// would have deleted after its swap.
static void import_clean_leftovers(void)
{
    const wchar_t* slash = wcsrchr(s_full, L'\\');
    if (!slash || slash[1] == L'\0')
        return; // a drive root has no leftovers of its own
    const wchar_t* base = slash + 1;
    const size_t folder_len = (size_t)(slash - s_full);
    wchar_t pattern[IMPORT_PATH_MAX];
    if (swprintf(pattern, IMPORT_PATH_MAX, L"%ls.*", s_full) < 0)
        return;

    static wchar_t stages[IMPORT_LEFTOVER_MAX][IMPORT_PATH_MAX];
    static wchar_t olds[IMPORT_LEFTOVER_MAX][IMPORT_PATH_MAX];
    int stage_count = 0, old_count = 0;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!import_is_plain_folder(fd.dwFileAttributes))
            continue;
        const bool stage = import_is_leftover_name(fd.cFileName, base, L".stage-");
        const bool old = !stage && import_is_leftover_name(fd.cFileName, base, L".old-");
        if (!stage && !old)
            continue;
        wchar_t(*list)[IMPORT_PATH_MAX] = stage ? stages : olds;
        int& count = stage ? stage_count : old_count;
        if (count < IMPORT_LEFTOVER_MAX &&
            swprintf(list[count], IMPORT_PATH_MAX, L"%.*ls\\%ls", (int)folder_len, s_full, fd.cFileName) > 0)
            count++;
    } while (FindNextFileW(find, &fd));
    FindClose(find);

    for (int i = 0; i < stage_count; i++)
        import_delete_tree(stages[i]);
    int first_old = 0;
    if (old_count > 0 && import_is_absent(s_full) && MoveFileW(olds[0], s_full))
        first_old = 1;
    if (!import_is_plain_folder(GetFileAttributesW(s_full)))
        return; // keep the old folders while nothing else holds the game
    for (int i = first_old; i < old_count; i++)
        import_delete_tree(olds[i]);
}

int import_prepare_install(const wchar_t* source, const wchar_t* dest)
{
    import_run.progress_style = true;
    import_full_path(dest, s_full, IMPORT_PATH_MAX);
    import_trim_separators(s_full);
    const size_t len = wcslen(s_full);
    if (len == 0 || len >= IMPORT_GAME_FOLDER_MAX) {
        import_line("ERROR The game folder path is not usable.");
        return IMPORT_EXIT_WRITE;
    }
    const unsigned long pid = GetCurrentProcessId();
    swprintf(s_stage, IMPORT_PATH_MAX, L"%ls.stage-%lu", s_full, pid);
    swprintf(s_old, IMPORT_PATH_MAX, L"%ls.old-%lu", s_full, pid);

    wchar_t parent[IMPORT_PATH_MAX];
    wcscpy(parent, s_full);
    if (wchar_t* slash = wcsrchr(parent, L'\\')) {
        *slash = L'\0';
        import_create_folder(parent);
    }
    import_clean_leftovers();

    import_line("progress 0.02 Checking your Xbox game source");
    import_delete_tree(s_stage);
    const int rc = import_game_files(source, s_stage);
    if (rc != IMPORT_EXIT_OK) {
        import_delete_tree(s_stage);
        return rc;
    }

    bool have_old = false;
    if (!import_is_absent(s_full)) {
        if (!import_is_plain_folder(GetFileAttributesW(s_full))) {
            import_line("ERROR The game folder is not a plain folder.");
            import_delete_tree(s_stage);
            return IMPORT_EXIT_WRITE;
        }
        if (!MoveFileW(s_full, s_old)) {
            import_line("ERROR Could not replace the old game files.");
            import_delete_tree(s_stage);
            return IMPORT_EXIT_WRITE;
        }
        have_old = true;
    }

    if (!MoveFileW(s_stage, s_full)) {
        import_line("ERROR Could not put the game files in place.");
        if (have_old)
            MoveFileW(s_old, s_full);
        import_delete_tree(s_stage);
        return IMPORT_EXIT_WRITE;
    }
    if (have_old)
        import_delete_tree(s_old);
    import_line("progress 1 Game files are ready");
    return IMPORT_EXIT_OK;
}
