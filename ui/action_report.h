// The usage events of the float window and the settings box: an event name and text pairs,
// handed to a reporter that sends them (the program's) or keeps them (tests).
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ActionEvent {
    std::wstring name;                                         // "minizum2.floatwindow.action"
    std::vector<std::pair<std::wstring, std::wstring>> pairs;  // {"action", "show"}, ...
};

using ActionReporter = std::function<void(const ActionEvent&)>;

// Sends the event to the statistics server (fire and forget).
void SendActionEvent(const ActionEvent& event);
