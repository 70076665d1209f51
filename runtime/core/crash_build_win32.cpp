// The "[BUILD]" line: version, symbols key, system, processor, display, memory.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "runtime/core/crash.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

void report_fix_product_name(char* product, unsigned long build)
{
    if (build > 21999 && std::strncmp(product, "Windows 10", 10) == 0)
        product[9] = '1';
}

typedef DWORD(WINAPI* build_version_size_fn)(LPCSTR, LPDWORD);
typedef BOOL(WINAPI* build_version_info_fn)(LPCSTR, DWORD, DWORD, LPVOID);
typedef BOOL(WINAPI* build_version_query_fn)(LPCVOID, LPCSTR, LPVOID*, PUINT);

static void build_file_version(char* out, size_t size)
{
    std::snprintf(out, size, "dev");
    char path[MAX_PATH];
    if (!GetModuleFileNameA(nullptr, path, sizeof path))
        return;
    HMODULE lib = LoadLibraryA("version.dll");
    if (!lib)
        return;
    auto get_size = (build_version_size_fn)(void*)GetProcAddress(lib, "GetFileVersionInfoSizeA");
    auto get_info = (build_version_info_fn)(void*)GetProcAddress(lib, "GetFileVersionInfoA");
    auto query = (build_version_query_fn)(void*)GetProcAddress(lib, "VerQueryValueA");
    static char data[8192];
    DWORD handle = 0;
    const DWORD n = get_size && get_info && query ? get_size(path, &handle) : 0;
    VS_FIXEDFILEINFO* fi = nullptr;
    UINT len = 0;
    if (n && n <= sizeof data && get_info(path, 0, n, data) && query(data, "\\", (LPVOID*)&fi, &len) && fi &&
        len >= sizeof *fi)
        std::snprintf(out, size, "%u.%u.%u", (unsigned)HIWORD(fi->dwFileVersionMS),
                      (unsigned)LOWORD(fi->dwFileVersionMS), (unsigned)HIWORD(fi->dwFileVersionLS));
}

struct BuildCodeView {
    DWORD signature;
    GUID guid;
    DWORD age;
};

static void build_pdb_key(char* out, size_t size)
{
    std::snprintf(out, size, "none");
    const uint8_t* base = (const uint8_t*)&__ImageBase;
    const IMAGE_NT_HEADERS64* nt = (const IMAGE_NT_HEADERS64*)(base + __ImageBase.e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
    const IMAGE_DEBUG_DIRECTORY* d = (const IMAGE_DEBUG_DIRECTORY*)(base + dir.VirtualAddress);
    for (DWORD i = 0; dir.VirtualAddress && i < dir.Size / sizeof *d; i++) {
        if (d[i].Type != IMAGE_DEBUG_TYPE_CODEVIEW || d[i].SizeOfData < sizeof(BuildCodeView) || !d[i].AddressOfRawData)
            continue;
        const BuildCodeView* cv = (const BuildCodeView*)(base + d[i].AddressOfRawData);
        if (cv->signature != 0x53445352)
            continue; // "RSDS"
        const GUID& g = cv->guid;
        std::snprintf(out, size, "%08lX%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X%lX", (unsigned long)g.Data1, g.Data2,
                      g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                      g.Data4[7], (unsigned long)cv->age);
        return;
    }
}

static void build_reg_string(HKEY key, const char* name, char* out, DWORD size, const char* fallback)
{
    DWORD type = 0, n = size;
    if (RegQueryValueExA(key, name, nullptr, &type, (BYTE*)out, &n) != ERROR_SUCCESS || type != REG_SZ) {
        std::snprintf(out, size, "%s", fallback);
        return;
    }
    out[n < size ? n : size - 1] = '\0';
}

static void build_os(char* out, size_t size)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        std::snprintf(out, size, "?");
        return;
    }
    char product[128], display[64], build[32];
    build_reg_string(key, "ProductName", product, sizeof product, "Windows");
    build_reg_string(key, "DisplayVersion", display, sizeof display, "");
    build_reg_string(key, "CurrentBuild", build, sizeof build, "");
    DWORD ubr = 0, n = sizeof ubr, type = 0;
    if (RegQueryValueExA(key, "UBR", nullptr, &type, (BYTE*)&ubr, &n) != ERROR_SUCCESS || type != REG_DWORD)
        ubr = 0;
    RegCloseKey(key);
    report_fix_product_name(product, std::strtoul(build, nullptr, 10));
    std::snprintf(out, size, "%s %s (%s.%lu)", product, display, build, (unsigned long)ubr);
}

static void build_cpu(char* out, size_t size)
{
    std::snprintf(out, size, "?");
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return;
    char name[96];
    build_reg_string(key, "ProcessorNameString", name, sizeof name, "?");
    RegCloseKey(key);
    size_t n = std::strlen(name);
    while (n && name[n - 1] == ' ')
        name[--n] = '\0';
    std::snprintf(out, size, "%s", name);
}

static void build_display(char* out, size_t size)
{
    std::snprintf(out, size, "?");
    DISPLAY_DEVICEA dd = {};
    dd.cb = sizeof dd;
    for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &dd, 0); i++) {
        if (dd.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) {
            std::snprintf(out, size, "%s", dd.DeviceString);
            return;
        }
        dd.cb = sizeof dd;
    }
}

void log_build_info(void)
{
    char version[32], pdb[64], os[256], cpu[128], display[160];
    build_file_version(version, sizeof version);
    build_pdb_key(pdb, sizeof pdb);
    build_os(os, sizeof os);
    build_cpu(cpu, sizeof cpu);
    build_display(display, sizeof display);
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    MEMORYSTATUSEX ms = {};
    ms.dwLength = sizeof ms;
    GlobalMemoryStatusEx(&ms);
    report_print("[BUILD] zeph_recomp %s, symbols %s | %s | %s, %lu logical CPUs | display %s | %llu GB\n", version,
                 pdb, os, cpu, (unsigned long)si.dwNumberOfProcessors, display,
                 (unsigned long long)((ms.ullTotalPhys + (512ull << 20)) >> 30));
}
