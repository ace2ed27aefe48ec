/*
 * Decides and draws the float window's face. Plan turns a FloatFaceState into an ordered list of
 * named pictures with positions, and Draw paints that list from the pictures the constructor
 * loaded once. Plan also writes back into the state: speed clamped, percent rounded, battery
 * animation advanced. So each call is one redraw step, not a pure query. Digit positions depend on
 * picture widths, so a missing digit picture pulls the following ones left.
 */
#include "ui/float/float_face.h"

#include <cmath>
#include <cstdio>

#include "base/strings.h"
#include "wnd/gdiplus_session.h"

// Every picture the face may draw, plus the two it loads and never draws.
static std::vector<std::wstring> PictureNames() {
    std::vector<std::wstring> names = {L"bg.png", L"usb.png", L"dot.png", L"text-charging.png", L"kb.png",
                                       L"mb.png", L"percent.png", L"icon_download.png", L"charge.png"};
    // n0.png to n9.png, the digit pictures PlanDigits names.
    for (int d = 0; d <= 9; d++) names.push_back(str::Format(L"n%d.png", d));
    // The progress pictures 5.png to 100.png, one for each multiple of 5 that RoundUpToFive can
    // return.
    for (int p = 5; p <= 100; p += 5) names.push_back(str::Format(L"%d.png", p));
    for (int b = 0; b <= 100; b += 20) names.push_back(str::Format(L"battery%d.png", b));
    return names;
}

int RoundUpToFive(int value) {
    if (value <= 0) return value;
    // For example, 1 gives 5, 5 stays 5 and 96 gives 100; the cap only acts on values above 100,
    // as 101 would give 105.
    int r = (value + 4) / 5 * 5;
    return r > 100 ? 100 : r;
}

std::wstring SpeedText(double speed, bool* megabytes) {
    if (speed < 0) speed = 0;
    *megabytes = speed >= 1000;
    // Below 1000 the fraction is cut, not rounded: 999.9 shows "999".
    if (!*megabytes) return str::Format(L"%d", (int)speed);
    double mb = speed / 1000;
    wchar_t buf[64];
    // %.3g gives "12.3" for 12.345, "100" for 100 and "1" for 1; the lines below turn "1" into
    // "1.0" and "100" into "100.0".
    swprintf(buf, 64, L"%.3g", mb);
    std::wstring text = buf;
    if (text.find(L'e') != std::wstring::npos) {
        // Three significant digits would need an exponent here: whole MB/s instead.
        swprintf(buf, 64, L"%.0f", mb > 99999 ? 99999.0 : mb);
        return buf;
    }
    if (text.find(L'.') == std::wstring::npos) text += L".";
    if (text.back() == L'.') text += L"0";
    return text;
}

FloatFace::FloatFace(const std::wstring& folder) {
    EnsureGdiplus();
    for (const std::wstring& name : PictureNames()) {
        std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromFile((folder + name).c_str()));
        // A file that fails to load is stored as a null entry, so the map still holds every name
        // and lookups treat it like a missing picture.
        if (image && image->GetLastStatus() != Gdiplus::Ok) image.reset();
        pictures_[name] = std::move(image);
    }
}

FloatFace::~FloatFace() = default;

int FloatFace::Width(const std::wstring& name) const {
    auto it = pictures_.find(name);
    return it != pictures_.end() && it->second ? (int)it->second->GetWidth() : 0;
}

SIZE FloatFace::BackgroundSize() const {
    auto it = pictures_.find(L"bg.png");
    if (it == pictures_.end() || !it->second) return SIZE{0, 0};
    return SIZE{(LONG)it->second->GetWidth(), (LONG)it->second->GetHeight()};
}

int FloatFace::PlanDigits(const std::wstring& text, int x, int y, std::vector<PlacedPicture>& out) const {
    for (wchar_t c : text) {
        // Any character other than '.' maps to n<c>.png; a character with no such picture adds no
        // width, only the 1-pixel gap.
        std::wstring name = c == L'.' ? std::wstring(L"dot.png") : L"n" + std::wstring(1, c) + L".png";
        out.push_back({name, x, y});
        x += Width(name) + 1;
    }
    return x;
}

std::vector<PlacedPicture> FloatFace::Plan(FloatFaceState& s) const {
    std::vector<PlacedPicture> out;
    // The no-phone face has no background, only usb.png.
    if (s.mode != FloatFaceState::NoPhone) out.push_back({L"bg.png", 0, 0});
    switch (s.mode) {
    case FloatFaceState::NoPhone:
        s.battery = 0;
        out.push_back({L"usb.png", 0, 0});
        break;
    case FloatFaceState::Transfer: PlanTransfer(s, out); break;
    case FloatFaceState::Battery:
    case FloatFaceState::Connecting: PlanBattery(s, out); break;
    }
    return out;
}

void FloatFace::PlanTransfer(FloatFaceState& s, std::vector<PlacedPicture>& out) const {
    if (s.speed < 0) s.speed = 0;
    s.percent = RoundUpToFive(s.percent);
    // At 0 percent no progress picture is drawn.
    if (s.percent > 0) out.push_back({str::Format(L"%d.png", s.percent), 4, 4});
    bool megabytes = false;
    std::wstring text = SpeedText(s.speed, &megabytes);
    int x;
    // Shorter texts start further right: "7" at 35, "42" at 30, "512" at 25; in MB/s a
    // three-character text such as "1.5" starts at 26, longer ones at 23.
    if (!megabytes) x = text.size() == 1 ? 35 : text.size() == 2 ? 30 : 25;
    else x = text.size() == 3 ? 26 : 23;
    PlanDigits(text, x, 29, out);
    out.push_back({megabytes ? L"mb.png" : L"kb.png", 29, 47});
}

void FloatFace::PlanBattery(FloatFaceState& s, std::vector<PlacedPicture>& out) const {
    // A level outside 0-100 adds nothing after the background, and the animation counter does not
    // advance.
    if (s.battery < 0 || s.battery > 100) return;
    int r = RoundUpToFive(s.battery);
    // RoundUpToFive keeps 0, so only a level of exactly 0 shows the charging text.
    if (r == 0) {
        out.push_back({L"text-charging.png", 24, 30});
    } else {
        out.push_back({str::Format(L"%d.png", r), 4, 4});
        std::wstring text = str::Format(L"%d", s.battery);
        // Three digits can only be 100 here.
        int x = text.size() == 1 ? 28 : text.size() == 2 ? 25 : 18;
        x = PlanDigits(text, x, 30, out);
        out.push_back({L"percent.png", x, 30});
    }
    int frame = 100;
    // At 100 the full battery picture stays still and the counter is left unchanged.
    if (s.battery != 100) {
        s.batteryFrame++;
        frame = (s.batteryFrame % 6) * 20;  // 20, 40, 60, 80, 100, 0, ...
    }
    out.push_back({str::Format(L"battery%d.png", frame), 33, 49});
}

void FloatFace::Draw(Gdiplus::Graphics& g, const std::vector<PlacedPicture>& plan, float opacity) const {
    // Scales only the alpha channel by opacity and leaves colours as they are; 0.7 keeps 70% of
    // each pixel's alpha.
    Gdiplus::ColorMatrix matrix = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, opacity, 0},
                                    {0, 0, 0, 0, 1}}};
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&matrix);
    for (const PlacedPicture& p : plan) {
        auto it = pictures_.find(p.name);
        if (it == pictures_.end() || !it->second) continue;
        Gdiplus::Image* image = it->second.get();
        int w = (int)image->GetWidth(), h = (int)image->GetHeight();
        // Each picture is drawn at its natural size with its top-left corner at the planned point.
        g.DrawImage(image, Gdiplus::Rect(p.x, p.y, w, h), 0, 0, w, h, Gdiplus::UnitPixel, &attributes);
    }
}
