/*
 * Chooses what the float face shows and builds the message posted for that choice, with the
 * figures packed into wParam and lParam.
 */
#include "ui/float_status.h"

#include "shell/messages.h"

namespace float_status {

Show Choose(int percent, int speed, bool connected, bool connecting) {
    // Any speed or progress wins, even while connected: speed 0 at 40 percent still gives
    // Transfer.
    if (speed > 0 || percent > 0) return Show::Transfer;
    if (!connected && !connecting) return Show::NoDevice;
    return Show::Battery;
}

Post MessageFor(Show show, int percent, int speed, int battery) {
    switch (show) {
        case Show::Transfer: return {WM_FLOAT_TRANSFER, (WPARAM)speed, (LPARAM)percent};
        case Show::NoDevice: return {WM_FLOAT_NO_DEVICE, 0, 0};
        case Show::Battery: break;
    }
    return {WM_FLOAT_BATTERY, (WPARAM)battery, 0};
}

}  // namespace float_status
