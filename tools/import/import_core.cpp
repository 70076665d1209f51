// The game-file manifest and the tool's standard-output lines.
#include "tools/import/import.h"

#include <stdarg.h>
#include <stdio.h>

ImportRun import_run;

// The 82 files the title opens, in the order they are reported; the letter
// case of each name is the one the game folder gets from a folder source.
const GameFileEntry import_manifest[IMPORT_MANIFEST_COUNT] = {
    {"default.xbe", 3346432},
    {"media/Fonts/Font.xpr", 36864},
    {"media/Fonts/arialuni.ttf", 23274572},
    {"media/Shaders/SBuffer.xpu", 244},
    {"media/Shaders/SBuffer.xvu", 260},
    {"media/Shaders/pointlight.xvu", 388},
    {"media/Shaders/pointlight_s.xvu", 548},
    {"media/Shaders/spotlight.xvu", 516},
    {"media/Shaders/spotlight_s.xvu", 628},
    {"media/Shaders/vs0000.xvu", 244},
    {"media/Shaders/vs0001.xvu", 244},
    {"media/Shaders/vs0002.xvu", 772},
    {"media/Shaders/vs0003.xvu", 292},
    {"media/Shaders/vs0004.xvu", 292},
    {"media/Shaders/vs0005.xvu", 804},
    {"media/Shaders/vs0006.xvu", 132},
    {"media/Shaders/vs0007.xvu", 132},
    {"media/Shaders/vs0008.xvu", 516},
    {"media/Shaders/vs0009.xvu", 132},
    {"media/Shaders/vs000A.xvu", 116},
    {"media/Shaders/vs000B.xvu", 500},
    {"media/Shaders/vs000c.xvu", 308},
    {"media/Shaders/vs000d.xvu", 820},
    {"media/Shaders/vs000e.xvu", 356},
    {"media/Shaders/vs000f.xvu", 868},
    {"media/Shaders/vs0010.xvu", 196},
    {"media/Shaders/vs0011.xvu", 580},
    {"media/Shaders/vs0012.xvu", 180},
    {"media/Shaders/vs0013.xvu", 564},
    {"media/Shaders/vs0014.xvu", 724},
    {"media/Shaders/vs0015.xvu", 724},
    {"media/Shaders/vs0016.xvu", 1124},
    {"media/Shaders/vs0017.xvu", 788},
    {"media/Shaders/vs0018.xvu", 1188},
    {"media/Shaders/vs0019.xvu", 836},
    {"media/Shaders/vs001a.xvu", 772},
    {"media/Shaders/vs001b.xvu", 1204},
    {"media/Shaders/vs001c.xvu", 836},
    {"media/Shaders/vs001d.xvu", 1268},
    {"media/Shaders/vs0800.xvu", 292},
    {"media/Shaders/vs0801.xvu", 292},
    {"media/Shaders/vs0802.xvu", 804},
    {"media/Shaders/vs0803.xvu", 340},
    {"media/Shaders/vs0804.xvu", 340},
    {"media/Shaders/vs0805.xvu", 836},
    {"media/Shaders/vs0806.xvu", 180},
    {"media/Shaders/vs0807.xvu", 180},
    {"media/Shaders/vs0808.xvu", 548},
    {"media/Shaders/vs0809.xvu", 164},
    {"media/Shaders/vs080A.xvu", 164},
    {"media/Shaders/vs080B.xvu", 532},
    {"media/Shaders/vs080c.xvu", 356},
    {"media/Shaders/vs080d.xvu", 852},
    {"media/Shaders/vs080e.xvu", 404},
    {"media/Shaders/vs080f.xvu", 900},
    {"media/Shaders/vs0810.xvu", 244},
    {"media/Shaders/vs0811.xvu", 612},
    {"media/Shaders/vs0812.xvu", 228},
    {"media/Shaders/vs0813.xvu", 596},
    {"media/Shaders/vs0814.xvu", 772},
    {"media/Shaders/vs0815.xvu", 772},
    {"media/Shaders/vs0816.xvu", 1156},
    {"media/Shaders/vs0817.xvu", 836},
    {"media/Shaders/vs0818.xvu", 1220},
    {"media/Shaders/vs0819.xvu", 884},
    {"media/Shaders/vs081a.xvu", 820},
    {"media/Shaders/vs081b.xvu", 1220},
    {"media/Shaders/vs081c.xvu", 884},
    {"media/Shaders/vs081d.xvu", 1284},
    {"media/Shaders/vs1000.xvu", 356},
    {"media/Shaders/vs1001.xvu", 708},
    {"media/Shaders/vs1002.xvu", 276},
    {"media/Shaders/vs1003.xvu", 180},
    {"media/Shaders/vs1004.xvu", 852},
    {"media/dspimage.bin", 18036},
    {"xbox/0FLIST.DIR", 44},
    {"xbox/AFS00.AFS", 51025920},
    {"xbox/AFS01.AFS", 31735808},
    {"xbox/AFS03.AFS", 579584},
    {"xbox/afs02.afs", 138080256},
    {"xbox/media/XBCharaSele.bin", 3730944},
    {"xbox/media/saveimage.xbx", 4096},
};

// Disc names are matched by ASCII letter case only: the locale must not make
// other bytes equal to a manifest name (the matched name becomes a path).
static char import_ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

int import_manifest_find(const char* path, size_t len)
{
    for (int i = 0; i < IMPORT_MANIFEST_COUNT; i++) {
        const char* m = import_manifest[i].path;
        size_t j = 0;
        while (j < len && m[j] != '\0' && import_ascii_lower(m[j]) == import_ascii_lower(path[j]))
            j++;
        if (j == len && m[j] == '\0')
            return i;
    }
    return -1;
}

void import_line(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stdout, fmt, ap);
    va_end(ap);
    fputc('\n', stdout);
    fflush(stdout);
}

// The caller's progress bar moves with these, so each one is flushed at once.
void import_report_progress(void)
{
    if (import_run.progress_style)
        import_line("progress %.4f Copying game files",
                    0.05 + 0.9 * (double)import_run.bytes_copied / (double)IMPORT_TOTAL_BYTES);
    else
        import_line("PROGRESS %llu %llu", (unsigned long long)import_run.bytes_copied,
                    (unsigned long long)IMPORT_TOTAL_BYTES);
}
