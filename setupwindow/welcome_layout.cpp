/*
 * Pure arithmetic that turns elapsed animation time into the welcome page's window sizes and panel
 * positions.
 */
#include "setupwindow/welcome_layout.h"

#include <algorithm>

namespace setupui {

SIZE OpeningSize(DWORD elapsedMs) {
    // The height grows linearly and is clamped: 75 ms gives 300 by 200, and 150 ms or more gives
    // 600 by 400.
    int h = (int)std::min<DWORD>((DWORD)kPageHeight, elapsedMs * kPageHeight / kOpeningMs);
    return {h * 3 / 2, h};
}

double ExpandProgress(DWORD elapsedMs, bool expanding) {
    double p = std::min(1.0, (double)elapsedMs / kExpandMs);
    return expanding ? p : 1.0 - p;
}

int PanelTop(double t) { return kAgreementTop + (int)(kAgreementHeight * t + 0.5); }
int WelcomeHeight(double t) { return kPageHeight + (int)(kAgreementHeight * t + 0.5); }
bool AgreementVisible(double t) { return t > 0.01; }

}  // namespace setupui
