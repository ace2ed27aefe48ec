/*
 * Helpers for the task tests. ConnectedPhone reports a ready phone to the shared connection
 * monitor for its lifetime, and DisconnectPhone reports it gone. ResultCollector owns a proxy
 * window that receives install and video-copy completions, frees the heap payloads posted with
 * them, and keeps them in arrival order until a test pumps with Drain or WaitFor. EngineLog copies
 * the fake engine's log text.
 */
#include "tests/tasks/task_test_support.h"

#include <cstring>

#include "base/strings.h"
#include "device/usb_connection_helper.h"
#include "shell/messages.h"
#include "tests/support/test_support.h"
#include "tests/tasks/fake_engine.h"

namespace {

// The attached and ready flags both follow the argument, so Phone(false) describes a phone that
// has left.
DeviceInfo Phone(bool ready) {
    DeviceInfo info = {};
    strcpy(info.device_id, "DEV1");
    strcpy(info.serial, "SER1");
    info.attached = ready;
    info.ready = ready;
    return info;
}

}  // namespace

ConnectedPhone::ConnectedPhone() {
    USBConnectionHelper* monitor = GetConnectionHelper();
    monitor->dialog_only = true;  // no package loading for the tests' phone
    monitor->HandleDeviceEvent(Phone(true));
}

ConnectedPhone::~ConnectedPhone() { DisconnectPhone(); }

void DisconnectPhone() {
    USBConnectionHelper* monitor = GetConnectionHelper();
    monitor->dialog_only = false;  // a leaving phone is ignored in the dialog-only run
    monitor->HandleDeviceEvent(Phone(false));
    // Restoring dialog_only leaves the monitor in the mode the constructor sets, for later events.
    monitor->dialog_only = true;
}

ResultCollector::ResultCollector() {
    proxy_.Create();
    proxy_.Register(WM_INSTALL_DONE, this);
    proxy_.Register(WM_VIDEO_COPY_DONE, this);
}

// wParam carries a heap std::string id that is copied and then deleted, so each posted message can
// be handled only once. An install result arrives as a heap InstallResult and is freed the same
// way, while a video copy's lParam is kept as a plain value.
void ResultCollector::OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INSTALL_DONE && message != WM_VIDEO_COPY_DONE) return;
    Posted p;
    p.message = message;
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
    // Pumps for up to 20 s, then drains once more. A timeout is not reported here, so callers must
    // check the returned size.
    testing_support::PumpUntil([&] { return posted_.size() >= count; }, 20000);
    return Drain();
}

std::string EngineLog() {
    // The null-buffer call gives the length. The extra byte holds the terminator the second call
    // writes, and the resize drops it: a 12-character log needs a 13-byte buffer and yields 12
    // characters.
    std::string log(FakeEngineLog(nullptr, 0) + 1, '\0');
    FakeEngineLog(log.data(), (int)log.size());
    log.resize(log.size() - 1);
    return log;
}

std::string Utf8(const std::wstring& s) { return str::WideToUtf8(s); }
