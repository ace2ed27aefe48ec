#include "wnd/skin_list.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace skin {

static std::mutex listLock;
static std::vector<HWND> leftAlone;

void LeaveAlone(HWND hwnd) {
    if (!hwnd) return;
    std::lock_guard<std::mutex> lock(listLock);
    // Handles of windows that are gone may be reused by new windows: forget them.
    leftAlone.erase(std::remove_if(leftAlone.begin(), leftAlone.end(), [](HWND h) { return !IsWindow(h); }),
                    leftAlone.end());
    if (std::find(leftAlone.begin(), leftAlone.end(), hwnd) == leftAlone.end()) leftAlone.push_back(hwnd);
}

bool IsLeftAlone(HWND hwnd) {
    std::lock_guard<std::mutex> lock(listLock);
    return IsWindow(hwnd) && std::find(leftAlone.begin(), leftAlone.end(), hwnd) != leftAlone.end();
}

}  // namespace skin
