#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <stdlib.h>

#include "tools/config/config_win32.h"

static const char CONFIG_REPORT_DONE_WITH_LOG[] =
    "Two windows opened:\n"
    "  - your logs folder, with the newest log selected\n"
    "  - a new problem report on the project's code-hosting site (it needs a free account there)\n"
    "\n"
    "Say what happened, then drag the selected log file onto the report and submit it.\n"
    "\n"
    "The log is from the last time the game ran, so report right after the problem. It holds no personal "
    "information: your Windows user name is blanked out.\n"
    "\n"
    "If you start the game from its launcher, the launcher's own report button sends the log for you.";

static const char CONFIG_REPORT_DONE_NO_LOG[] =
    "Your logs folder and a new problem report on the project's code-hosting site opened.\n"
    "\n"
    "There is no log yet: play until the problem happens, then click Report a problem again.";

void config_report_problem(HWND main)
{
    ConfigWindowState* st = config_state();
    char folder[MAX_PATH], logs[MAX_PATH];
    if (!config_settings_folder(folder, sizeof(folder)) ||
        snprintf(logs, sizeof(logs), "%s\\" SETTINGS_LOGS_FOLDER_NAME, folder) >= (int)sizeof(logs))
        return;
    CreateDirectoryA(folder, NULL);
    CreateDirectoryA(logs, NULL);

    char log_name[MAX_PATH];
    const int have_log = config_newest_log(logs, log_name, sizeof(log_name));

    ConfigSystemInfo info;
    config_gather_system_info(st->program_folder, &info);
    char body[CONFIG_REPORT_BODY_MAX];
    config_report_body(&info, have_log ? log_name : NULL, body, sizeof(body));
    char* url = (char*)malloc(CONFIG_REPORT_URL_MAX);
    if (!url)
        return;
    config_report_url(CONFIG_NEW_PROBLEM_PAGE, body, url, CONFIG_REPORT_URL_MAX);

    // The file explorer by its full path: a bare "explorer.exe" would be
    // looked up in the current folder first.
    char explorer[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(explorer, MAX_PATH);
    if (have_log && n > 0 && n < MAX_PATH &&
        snprintf(explorer + n, MAX_PATH - n, "\\explorer.exe") < (int)(MAX_PATH - n)) {
        char params[MAX_PATH * 2];
        snprintf(params, sizeof(params), "/select,\"%s\\%s\"", logs, log_name);
        ShellExecuteA(main, "open", explorer, params, NULL, SW_SHOWNORMAL);
    } else {
        ShellExecuteA(main, "open", logs, NULL, NULL, SW_SHOWNORMAL);
    }
    // Only opens the page with the text filled in: the user reads it and
    // decides whether to submit.
    ShellExecuteA(main, "open", url, NULL, NULL, SW_SHOWNORMAL);
    free(url);

    MessageBoxA(main, have_log ? CONFIG_REPORT_DONE_WITH_LOG : CONFIG_REPORT_DONE_NO_LOG, CONFIG_WINDOW_TITLE,
                MB_OK | MB_ICONINFORMATION);
    config_set_status("The logs folder and the problem report page opened.");
}
