/*
 * Picks what the float window shows from the download figures and the monitor's connection state,
 * turns that choice into a float message, and posts it.
 */
#include "ui/float/float_status.h"

#include "device/usb_connection_helper.h"
#include "shell/messages.h"

namespace float_status {

Show Choose(int percent, int speed, bool connected, bool connecting) {
    // Progress or speed wins over the phone's state, so a transfer shows even with no phone
    // connected.
    if (speed > 0 || percent > 0) return Show::Transfer;
    if (!connected && !connecting) return Show::NoDevice;
    return Show::Battery;
}

Post MessageFor(Show show, int percent, int speed, int battery) {
    switch (show) {
        // Speed goes in wParam and percent in lParam, the layout the float window's
        // WM_FLOAT_TRANSFER handler reads.
        case Show::Transfer: return {WM_FLOAT_TRANSFER, (WPARAM)speed, (LPARAM)percent};
        case Show::NoDevice: return {WM_FLOAT_NO_DEVICE, 0, 0};
        case Show::Battery: break;
    }
    return {WM_FLOAT_BATTERY, (WPARAM)battery, 0};
}

}  // namespace float_status

void PostFloatStatus(HWND target, USBConnectionHelper* monitor, int percent, int speed) {
    if (!target || !monitor) return;
    using namespace float_status;
    Show show = Choose(percent, speed, monitor->IsConnected(), monitor->IsConnecting());
    // The battery is asked of the phone only when it is shown; 0 while none is connected.
    int battery = show == Show::Battery ? monitor->GetBatteryLevel() : 0;
    Post post = MessageFor(show, percent, speed, battery);
    PostMessageW(target, post.message, post.wParam, post.lParam);
}
