#include "device/usb_connection_helper.h"

USBConnectionHelper* GetUSBConnectionHelper() {
    static USBConnectionHelper* helper = new USBConnectionHelper();
    return helper;
}

// The device engine joins here; until then no phone is ever reported.
void USBConnectionHelper::StartListenDeviceEvent() {}
void USBConnectionHelper::StopListenDeviceEvent() {}
