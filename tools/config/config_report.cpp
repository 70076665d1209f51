#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/config/config.h"

#ifndef CONFIG_NEW_PROBLEM_PAGE_URL
#define CONFIG_NEW_PROBLEM_PAGE_URL "https://zephduel2.invalid/issues/new"
#endif
#ifndef CONFIG_TEXTURE_PACK_PAGE_URL
#define CONFIG_TEXTURE_PACK_PAGE_URL "https://zephduel2.invalid/texture-pack"
#endif

const char CONFIG_NEW_PROBLEM_PAGE[] = CONFIG_NEW_PROBLEM_PAGE_URL;
const char CONFIG_TEXTURE_PACK_PAGE[] = CONFIG_TEXTURE_PACK_PAGE_URL;

static const char CONFIG_REPORT_TEMPLATE[] =
    "**What happened?**\n\n\n"
    "**What were you doing just before?** (menus, a fight, after losing, changing settings...)\n\n\n"
    "**Log:** drag the selected file from the logs folder that just opened (%s) into this box.\n\n"
    "---\n"
    "Game %s | %s %s (build %s) | %s | %s | %llu GB\n";

void config_fix_windows_name(char* product, const char* build)
{
    // Windows 11 still calls itself "Windows 10" in the registry; its builds
    // start at 22000.
    if (atoi(build) > 21999 && strncmp(product, "Windows 10", 10) == 0)
        product[9] = '1';
}

void config_report_body(const ConfigSystemInfo* info, const char* log_name, char* out, size_t size)
{
    // Only the log's file name goes into the text: its folder lies under the
    // user's profile and would name the user.
    snprintf(out, size, CONFIG_REPORT_TEMPLATE, log_name ? log_name : CONFIG_NO_LOG_NAME, info->game_version,
             info->product, info->display_version, info->build, info->processor, info->adapter, info->memory_gb);
}

static int config_url_plain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

size_t config_percent_encode(const char* in, char* out, size_t size)
{
    static const char hex[] = "0123456789ABCDEF";
    size_t n = 0;
    if (size == 0)
        return 0;
    for (const unsigned char* p = (const unsigned char*)in; *p; p++) {
        if (size - n < 4)
            break;
        if (config_url_plain(*p)) {
            out[n++] = (char)*p;
        } else {
            out[n++] = '%';
            out[n++] = hex[*p >> 4];
            out[n++] = hex[*p & 15];
        }
    }
    out[n] = 0;
    return n;
}

void config_report_url(const char* page, const char* body, char* out, size_t size)
{
    int n = snprintf(out, size, "%s?title=", page);
    if (n < 0 || (size_t)n >= size)
        return;
    size_t len = (size_t)n;
    len += config_percent_encode("Problem: ", out + len, size - len);
    if (size - len < 7)
        return;
    memcpy(out + len, "&body=", 7);
    len += 6;
    config_percent_encode(body, out + len, size - len);
}
