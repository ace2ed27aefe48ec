// The float window's face: what it draws for its mode (transfer, battery, no phone, connecting)
// and where, from the pictures under imgs\float\.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// What the face shows; the messages of the float window only store these values.
struct FloatFaceState {
    enum Mode { Transfer = 0, Battery = 1, NoPhone = 2, Connecting = 3 };
    int mode = NoPhone;
    int percent = 0;        // overall download progress, 0-100
    double speed = 0;       // overall download speed in units of 1000 bytes per second
    int battery = 0;        // battery level in percent
    int batteryFrame = 0;   // counter of the charging animation
    float opacity = 1.0f;   // alpha applied to every picture
};

// One picture of the face at its natural size; `name` is its file name under the folder.
struct PlacedPicture {
    std::wstring name;
    int x, y;
    bool operator==(const PlacedPicture& o) const { return name == o.name && x == o.x && y == o.y; }
};

// `value` rounded up to the next multiple of 5, at most 100 (values up to 0 stay as they are).
int RoundUpToFive(int value);

// The text of a speed and whether it is in MB/s: below 1000 the whole number of KB/s ("999");
// else MB/s with three significant digits and at least one decimal ("1.0", "12.3", "100.0").
// From 999.5 MB/s on, where three significant digits would need an exponent, the whole number
// of MB/s, rounded ("1500" for 1,500,000), at most "99999".
std::wstring SpeedText(double speed, bool* megabytes);

class FloatFace {
  public:
    // Loads every picture once from `folder` (ending with a separator); a missing file leaves an
    // empty picture that draws nothing and counts as 0 wide.
    explicit FloatFace(const std::wstring& folder);
    ~FloatFace();

    // The pictures of one redraw in drawing order. Like the redraw itself it updates `state`:
    // a negative speed becomes 0, the percent is rounded up, the no-phone face clears the
    // battery and the battery animation advances.
    std::vector<PlacedPicture> Plan(FloatFaceState& state) const;
    // Draws the plan with the state's opacity.
    void Draw(Gdiplus::Graphics& g, const std::vector<PlacedPicture>& plan, float opacity) const;
    // The background's size (bg.png); 0 x 0 when it is missing.
    SIZE BackgroundSize() const;
    int Width(const std::wstring& name) const;

  private:
    void PlanTransfer(FloatFaceState& s, std::vector<PlacedPicture>& out) const;
    void PlanBattery(FloatFaceState& s, std::vector<PlacedPicture>& out) const;
    // Digit pictures (and "." as dot.png) left to right from x, each advancing by its width + 1;
    // returns the x after the last one.
    int PlanDigits(const std::wstring& text, int x, int y, std::vector<PlacedPicture>& out) const;

    std::map<std::wstring, std::unique_ptr<Gdiplus::Image>> pictures_;
};
