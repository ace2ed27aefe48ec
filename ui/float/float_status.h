// What the float window shows while the download controller ticks: transfer figures, the
// battery level, or the no-phone picture.
#pragma once
#include <windows.h>

namespace float_status {

enum class Show { Transfer, NoDevice, Battery };

// The choice of PostFloatStatus: transfer figures whenever there is speed or progress to show,
// else the phone's state (a phone being brought on line counts as present).
Show Choose(int percent, int speed, bool connected, bool connecting);

struct Post {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The message for a choice; `battery` is only read for Show::Battery.
Post MessageFor(Show show, int percent, int speed, int battery);

}  // namespace float_status

class USBConnectionHelper;

// Posts the float window's status to `target` (the float window). Reads the connection
// monitor under its lock and only posts, so any thread may call it. Nothing without a target.
void PostFloatStatus(HWND target, USBConnectionHelper* monitor, int percent, int speed);
