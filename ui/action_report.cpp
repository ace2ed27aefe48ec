/*
 * Copies an ActionEvent's name and pairs into a UsageEvent and sends it.
 */
#include "ui/action_report.h"

#include "shell/usage_event.h"

void SendActionEvent(const ActionEvent& event) {
    UsageEvent* ev = UsageEvent::Create(event.name);
    for (const auto& pair : event.pairs) ev->set(pair.first, pair.second);
    UsageEvent::send(ev);
}
