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

// float window, tray, settings
#define IDD_ABOUT 136
#define ID_FLOAT_OPEN_MAIN 32777
#define ID_FLOAT_HIDE 32778
#define ID_FLOAT_MANAGE_TOP 32779
#define ID_FLOAT_OPEN_DOWNLOADS 32780
#define ID_FLOAT_SETTINGS 32781
#define ID_FLOAT_ABOUT 32783
// Added to the float window's menu while they apply (the phone link over Wi-Fi).
#define ID_FLOAT_WIFI_MOVE 32790
#define ID_FLOAT_WIFI_FORGET 32791
#define IDC_SET_BROWSE 1006
#define IDC_SET_OPEN_FOLDER 1007
#define IDC_SET_DOWNLOAD_PATH 1008
#define IDC_SET_AUTORUN 1009
#define IDC_SET_ASSOC_APK 1010
#define IDC_SET_VIDEO_FOLDER 1011
#define IDC_SET_INSTALL_AUTO 1013
#define IDC_SET_INSTALL_SDCARD 1014
#define IDC_SET_INSTALL_MEMORY 1015
#define IDC_SET_BACKUP_PATH 1016
#define IDC_ABOUT_ICON 1020
#define IDC_ABOUT_NAME 1021
#define IDC_ABOUT_VERSION 1022
#define IDC_ABOUT_FOLDER 1023

// main and manage windows
#define IDC_MAIN_SIDEBAR 1001
#define IDC_MAIN_CONTENT 1002
#define IDC_MAIN_PROGRESS 6

// the question before dropped files are installed
#define IDD_DROP_CONFIRM 138
#define IDC_DROP_QUESTION 1030
#define IDC_DROP_UNSUPPORTED 1031
