// Sizes and places of the welcome page as its animations run: pure numbers, no windows.
#pragma once
#include <windows.h>

namespace setupui {

constexpr int kPageWidth = 600, kPageHeight = 400;
constexpr int kAgreementTop = 250, kAgreementHeight = 160, kPanelHeight = 150;
constexpr DWORD kOpeningMs = 150, kExpandMs = 300;

// Window size during the opening: the height grows to 400 over 150 ms, the width is 1.5 x it.
SIZE OpeningSize(DWORD elapsedMs);
// Expansion t in [0, 1] after `elapsedMs` of an expand (up) or collapse (down) animation.
double ExpandProgress(DWORD elapsedMs, bool expanding);
int PanelTop(double t);
int WelcomeHeight(double t);
bool AgreementVisible(double t);

}  // namespace setupui
