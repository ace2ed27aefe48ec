// Resource numbers of the main program.
#pragma once

#define IDD_MAIN_DIALOG 102
#define IDD_MANAGE_DIALOG 103
#define IDD_FLOAT_WINDOW 129
#define IDD_MANAGE_SHELL 132
#define IDD_SETTINGS 133
#define IDD_APK_INSTALL 134
#define IDR_FLOAT_MENU 135
#define IDI_MAIN 128
#define IDI_TRAY 137

#define IDC_APK_INFO_PAGE 1012
#define ID_FLOAT_EXIT 32782

// main and manage windows
#define IDC_MAIN_SIDEBAR 1001
#define IDC_MAIN_CONTENT 1002
#define IDC_MAIN_PROGRESS 6
