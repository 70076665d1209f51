#include <windows.h>
#include <commctrl.h>

#include <stdio.h>

#include "tools/config/config_win32.h"

void config_create_key_controls(void)
{
    ConfigWindowState* st = config_state();
    st->key_list = config_add_control(CONFIG_TAB_CONTROLS, WC_LISTVIEWA, "",
                                      WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 20, 48, 560, 440,
                                      CONFIG_ID_KEY_LIST, WS_EX_CLIENTEDGE);
    SendMessageA(st->key_list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    static const char* const titles[3] = {"Action", "Key", "Alternate key"};
    static const int widths[3] = {210, 165, 165};
    for (int c = 0; c < 3; c++) {
        LVCOLUMNA col = {};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.pszText = (char*)titles[c];
        col.cx = widths[c];
        col.iSubItem = c;
        SendMessageA(st->key_list, LVM_INSERTCOLUMNA, (WPARAM)c, (LPARAM)&col);
    }
    for (int i = 0; i < SETTINGS_ACTION_COUNT; i++) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = (char*)SETTINGS_ACTIONS[i].display_name;
        SendMessageA(st->key_list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    }
    config_refresh_key_list();
    LVITEMA sel = {};
    sel.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    sel.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(st->key_list, LVM_SETITEMSTATE, 0, (LPARAM)&sel);

    const DWORD button = WS_TABSTOP | BS_PUSHBUTTON;
    config_add_control(CONFIG_TAB_CONTROLS, "BUTTON", "Change key", button, 20, 498, 100, 28, CONFIG_ID_CHANGE_KEY);
    config_add_control(CONFIG_TAB_CONTROLS, "BUTTON", "Change alternate", button, 126, 498, 120, 28,
                       CONFIG_ID_CHANGE_ALT);
    config_add_control(CONFIG_TAB_CONTROLS, "BUTTON", "Clear", button, 252, 498, 70, 28, CONFIG_ID_CLEAR_KEY);
}

void config_refresh_key_row(int action)
{
    ConfigWindowState* st = config_state();
    for (int slot = 0; slot < 2; slot++) {
        char name[64];
        config_key_name(st->settings.keys[action][slot], name, sizeof(name));
        LVITEMA item = {};
        item.iSubItem = slot + 1;
        item.pszText = name;
        SendMessageA(st->key_list, LVM_SETITEMTEXTA, (WPARAM)action, (LPARAM)&item);
    }
}

void config_refresh_key_list(void)
{
    for (int i = 0; i < SETTINGS_ACTION_COUNT; i++)
        config_refresh_key_row(i);
}

static int config_selected_action(void)
{
    return (int)SendMessageA(config_state()->key_list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
}

void config_begin_capture(int alternate)
{
    ConfigWindowState* st = config_state();
    const int action = config_selected_action();
    if (action < 0 || action >= SETTINGS_ACTION_COUNT) {
        config_set_status("Select an action in the list first.");
        return;
    }
    st->capture_action = action;
    st->capture_alternate = alternate ? 1 : 0;
    char status[256];
    snprintf(status, sizeof(status), "Press the new %s for \"%s\"  (Esc cancels).", alternate ? "alternate key" : "key",
             SETTINGS_ACTIONS[action].display_name);
    config_set_status(status);
    // Keys now go to the capture, not to a control.
    SetFocus(st->main);
}

void config_end_capture(void) { config_state()->capture_action = -1; }

void config_capture_key(uint32_t vk)
{
    ConfigWindowState* st = config_state();
    if (st->capture_action < 0)
        return;
    char status[256];
    uint32_t changed_rows = 0;
    const ConfigCaptureResult r = config_keys_assign(st->settings.keys, st->capture_action, st->capture_alternate, vk,
                                                     status, sizeof(status), &changed_rows);
    for (int i = 0; i < SETTINGS_ACTION_COUNT; i++)
        if (changed_rows & (1u << i))
            config_refresh_key_row(i);
    config_set_status(status);
    if (r == CONFIG_CAPTURE_REFUSED)
        return;
    st->capture_action = -1;
    if (r == CONFIG_CAPTURE_BOUND)
        st->changed = 1;
}

void config_clear_key(void)
{
    ConfigWindowState* st = config_state();
    const int action = config_selected_action();
    if (action < 0 || action >= SETTINGS_ACTION_COUNT) {
        config_set_status("Select an action in the list first.");
        return;
    }
    st->settings.keys[action][0] = 0;
    st->settings.keys[action][1] = 0;
    config_refresh_key_row(action);
    st->changed = 1;
    config_set_status("Cleared. That action has no key until you assign one.");
}

void config_key_list_notify(const NMHDR* hdr)
{
    if (hdr->code != NM_DBLCLK)
        return;
    const NMITEMACTIVATE* act = (const NMITEMACTIVATE*)hdr;
    if (act->iItem >= 0) {
        LVITEMA sel = {};
        sel.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        sel.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(config_state()->key_list, LVM_SETITEMSTATE, (WPARAM)act->iItem, (LPARAM)&sel);
    }
    // The third column is the alternate key.
    config_begin_capture(act->iSubItem == 2);
}

LRESULT config_key_list_custom_draw(NMLVCUSTOMDRAW* draw)
{
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
        // Without focus the list would draw its selection in the face colour,
        // almost white on white: draw it as if focused.
        HWND list = draw->nmcd.hdr.hwndFrom;
        const int item = (int)draw->nmcd.dwItemSpec;
        if (GetFocus() == list || !(SendMessageA(list, LVM_GETITEMSTATE, (WPARAM)item, LVIS_SELECTED) & LVIS_SELECTED))
            return CDRF_DODEFAULT;
        draw->nmcd.uItemState &= ~(UINT)CDIS_SELECTED;
        draw->clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
        draw->clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
        return CDRF_NEWFONT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}
