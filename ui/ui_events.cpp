/*
 * Builds each event from its pairs, shows it to the observer, then hands it to UsageEvent::send.
 */
#include "ui/ui_events.h"

#include <mutex>

#include "shell/usage_event.h"

namespace ui_events {

namespace {
std::mutex observerLock;
Observer observer;
}  // namespace

void Report(const wchar_t* name, std::initializer_list<Pair> pairs) {
    UsageEvent* ev = UsageEvent::Create(name);
    for (const Pair& p : pairs) {
        if (p.isNumber)
            ev->set(p.key, p.number);
        else
            ev->set(p.key, p.text);
    }
    {
        // Held across the observer call, so SetObserver waits until a running observer returns.
        std::lock_guard<std::mutex> hold(observerLock);
        if (observer) observer(*ev);
    }
    UsageEvent::send(ev);
}

void SetObserver(Observer o) {
    std::lock_guard<std::mutex> hold(observerLock);
    observer = std::move(o);
}

}  // namespace ui_events
