// What the three pages share for the life of the setup program.
#pragma once
#include <windows.h>

#include <string>

struct PageState {
    bool running = false;                // the welcome and finish pages loop while true
    HWND installerWindow = nullptr;      // stored by the progress and finish pages
    int finishCallback = -1;             // installer function run by the finish button
    bool startAutomatically = true;      // "开机自动启动"
    std::wstring installFolder;
    std::wstring agreementAddress;
    bool cancelled = false;              // the welcome page was closed
    bool openApkFiles = true;            // "双击打开 Apk 文件"
    POINT windowCentre = {0, 0};         // every page centres the installer window here
};

// Created on first use, never freed: the plug-in stays loaded for the whole setup run.
PageState& GetPageState();
