/*
 * Provides the task tests' shared phone monitor, a fake phone that connects and leaves by feeding
 * device events to it, and a collector window that unwraps what the tasks post. Posted messages
 * carry heap objects: the collector copies and deletes them, as the program's controller does.
 * Drain and WaitFor both dispatch every queued message of the calling thread, so results arrive
 * only while the test pumps.
 */
#include "tests/transfer/tasks/task_test_support.h"

#include <cstring>

#include "base/strings.h"
#include "device/usb_connection_helper.h"
#include "shell/messages.h"
#include "tests/support/test_support.h"

namespace {

// Starts from a zeroed struct and copies at most size - 1 bytes, so each id stays terminated and
// longer ids are cut short.
DeviceInfo Phone(bool ready, const std::string& deviceId = "DEV1", const std::string& serial = "SER1") {
    DeviceInfo info = {};
    strncpy(info.device_id, deviceId.c_str(), sizeof(info.device_id) - 1);
    strncpy(info.serial, serial.c_str(), sizeof(info.serial) - 1);
    info.attached = ready;
    info.ready = ready;
    return info;
}

}  // namespace

USBConnectionHelper* TestMonitor() {
    // Held in a function-local static and never deleted, so a task on another thread can still
    // reach it after its case ends.
    static USBConnectionHelper* monitor = new USBConnectionHelper();  // never destroyed: tasks may outlive a case
    return monitor;
}

ConnectedPhone::ConnectedPhone(const char* deviceId, const char* serial) : deviceId_(deviceId), serial_(serial) {
    USBConnectionHelper* monitor = TestMonitor();
    // Set before the arrival event, so the monitor records the phone without loading its packages.
    monitor->dialog_only = true;  // no package loading for the tests' phone
    monitor->HandleDeviceEvent(Phone(true, deviceId_, serial_));
}

ConnectedPhone::~ConnectedPhone() {
    USBConnectionHelper* monitor = TestMonitor();
    // With dialog_only set the leaving event would be ignored, so it is cleared just for this
    // event and then set again for the next case.
    monitor->dialog_only = false;  // a leaving phone is ignored in the dialog-only run
    monitor->HandleDeviceEvent(Phone(false, deviceId_, serial_));
    monitor->dialog_only = true;
}

// When no phone is recorded, nothing is sent; otherwise the current ids are replayed as a connect
// and, at scope end, a leave.
void DisconnectPhone() {
    DeviceInfo current;
    if (!TestMonitor()->CopyDevice(&current)) return;
    ConnectedPhone leaving(current.device_id, current.serial);  // its end is the phone's leaving
}

// The proxy window must exist before Window() is handed to a task, and only these two messages
// reach OnMessage.
ResultCollector::ResultCollector() {
    proxy_.Create();
    proxy_.Register(WM_INSTALL_DONE, this);
    proxy_.Register(WM_VIDEO_COPY_DONE, this);
}

void ResultCollector::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INSTALL_DONE && message != WM_VIDEO_COPY_DONE) return;
    Posted p;
    p.message = message;
    // wParam always points at a new std::string id; lParam is a new InstallResult for installs but
    // a plain result code for video copies.
    auto* id = reinterpret_cast<std::string*>(wParam);
    p.id = *id;
    delete id;
    if (message == WM_INSTALL_DONE) {
        auto* result = reinterpret_cast<InstallResult*>(lParam);
        p.install = *result;
        delete result;
    } else {
        p.value = lParam;
    }
    posted_.push_back(p);
}

const std::vector<Posted>& ResultCollector::Drain() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return posted_;
}

const std::vector<Posted>& ResultCollector::WaitFor(size_t count) {
    // Gives up after 20 seconds; the caller checks how many results came.
    testing_support::PumpUntil([&] { return posted_.size() >= count; }, 20000);
    return Drain();
}

std::string Utf8(const std::wstring& s) { return str::WideToUtf8(s); }
