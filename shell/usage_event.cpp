#include "shell/usage_event.h"

// Upload comes with the statistics client; until then events are dropped.
UsageEvent* UsageEvent::Create(const std::wstring& name) { return new UsageEvent(name); }
void UsageEvent::set(const std::wstring&, const std::wstring&) {}
void UsageEvent::set(const std::wstring&, int) {}
void UsageEvent::send(UsageEvent* event) { delete event; }
