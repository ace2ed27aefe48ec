// The device monitor: owns the current phone and follows the device engine's events.
#pragma once

class USBConnectionHelper {
  public:
    // True in the APK file run: nothing is posted to the float window, no package loading.
    bool dialog_only = false;

    void StartListenDeviceEvent();
    void StopListenDeviceEvent();
};

USBConnectionHelper* GetUSBConnectionHelper();
