// The program's own window messages. Numbers repeat across targets; the target decides the meaning.
#pragma once
#include <windows.h>

constexpr UINT WM_DOWNLOAD_EVENT = WM_USER + 1;          // item/controller/monitor proxy: wParam code, lParam per code
constexpr UINT WM_MAIN_BUTTON = WM_USER + 1;             // main window to itself: wParam command 103..109
constexpr UINT CONTROLLER_TIMER = 1026;                  // download controller's proxy, every 1000 ms
constexpr UINT ITEM_TIMER = 1027;                        // a download item's proxy, every 1000 ms
constexpr UINT WM_FLOAT_TRANSFER = WM_USER + 4;          // float: wParam speed (1000-byte units/s), lParam percent
constexpr UINT WM_FLOAT_BATTERY = WM_USER + 5;           // float: wParam battery level
constexpr UINT WM_FLOAT_CONNECTING = WM_USER + 6;        // float
constexpr UINT WM_FLOAT_NO_DEVICE = WM_USER + 7;         // float
constexpr UINT WM_MANAGE_APPLIST = WM_USER + 10;         // manage dialog: wParam one result list (heap)
constexpr UINT WM_MANAGE_DEVICE_READY = WM_USER + 11;    // manage dialog
constexpr UINT WM_FLOAT_TRAY = WM_USER + 11;             // float: tray callback, lParam mouse message
constexpr UINT WM_MANAGE_DEVICE_GONE = WM_USER + 12;     // manage dialog, then float window
constexpr UINT WM_MANAGE_UNINSTALL_DONE = WM_USER + 13;  // manage dialog: wParam 1 removed, 0 not
constexpr UINT WM_MANAGE_SELECT_TAB = WM_USER + 14;      // manage dialog: wParam tab
constexpr UINT WM_PHONE_AUTH_STATE = WM_USER + 30;       // manage dialog and float: wParam what is wrong with the
                                                         // phone link (phone_trouble::Trouble; 1 the phone waits
                                                         // for the user to allow debugging), 0 nothing any more
constexpr UINT WM_INSTALL_DONE = WM_USER + 100;          // wParam item id (heap), lParam result (heap); receiver frees
constexpr UINT WM_VIDEO_COPY_DONE = WM_USER + 102;       // wParam item id (heap); lParam 0 copied, else failed
constexpr UINT WM_BACKUP_DONE = WM_USER + 120;           // download controller's proxy: wParam row id (heap
                                                         // string), lParam BackupResult (heap); receiver frees
constexpr UINT WM_DOWNLOAD_STOPPED = WM_USER + 103;      // download controller's proxy: wParam a stop that ended
                                                         // (ItemStop, heap); the receiver frees it

constexpr UINT CONTROLLER_TIMER_MS = 1000;
constexpr UINT ITEM_TIMER_MS = 1000;
