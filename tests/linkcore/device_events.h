// Records the engine's device callbacks for the engine tests.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "linkcore/linkcore.h"
#include "tests/support/test_support.h"

struct DeviceEvents {
    std::mutex lock;
    std::vector<zum::linkcore::DeviceInfo> list;
    // Acts as the program's monitor does: a phone attached but not ready is asked to come on line.
    bool connectNotReady = false;

    static void Callback(zum::linkcore::DeviceInfo info, void* context) {
        auto* self = static_cast<DeviceEvents*>(context);
        {
            std::lock_guard<std::mutex> hold(self->lock);
            self->list.push_back(info);
        }
        if (self->connectNotReady && info.attached && !info.ready)
            zum::linkcore::ConnectDevice(info.device_id, nullptr, nullptr, nullptr);
    }
    void Listen() { zum::linkcore::StartListenDeviceEvent(Callback, "zedo", "00112233445566778899aabbccddeeff", this); }
    // Waits for an event of `serial` with the given flags, after the first `from` events.
    bool WaitFor(const std::string& serial, bool attached, bool ready, size_t from = 0, unsigned timeoutMs = 10000) {
        return testing_support::WaitUntil([&] { return Find(serial, attached, ready, from); }, timeoutMs);
    }
    bool Find(const std::string& serial, bool attached, bool ready, size_t from = 0) {
        std::lock_guard<std::mutex> hold(lock);
        for (size_t i = from; i < list.size(); ++i) {
            if (serial == list[i].device_id && list[i].attached == attached && list[i].ready == ready) return true;
        }
        return false;
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(lock);
        return list.size();
    }
};
