// The faces of the float window, drawn from messages sent to a real window into a bitmap and
// checked pixel by pixel where each picture must lie.
#include <gtest/gtest.h>

#include "base/strings.h"
#include "float_fixture.h"
#include "shell/messages.h"

using namespace float_testing;

namespace {

// A point inside a picture that nothing drawn later covers.
struct Probe {
    // Name looked up in the fixture's colour table; Colour() uses at(), so an unknown name throws
    // instead of comparing against a default.
    const wchar_t* picture;
    int x, y;
};

// Each test gets a fresh scratch folder, World and window, so nothing drawn or stored carries over
// from another test.
class FloatFaces : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pictures.Ok()) << "cannot write the picture fixture";
        window = std::make_unique<TestFloatWindow>(&world, pictures.Folder());
        ASSERT_TRUE(window->Create(nullptr));
    }
    void Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { SendMessageW(window->GetHwnd(), msg, wp, lp); }
    // One redraw's face.
    std::unique_ptr<FaceBitmap> Draw() {
        // 70 x 70, the float window's size, so probe coordinates are face coordinates.
        auto face = std::make_unique<FaceBitmap>(70, 70);
        window->RenderInto(*face);
        return face;
    }
    // Each probe is a separate EXPECT, so one misplaced picture still lets the others be reported.
    void ExpectAt(FaceBitmap& face, std::initializer_list<Probe> probes) {
        for (const Probe& p : probes) {
            EXPECT_EQ(face.Pixel(p.x, p.y), pictures.Colour(p.picture))
                << testing::PrintToString(std::wstring(p.picture)) << " at " << p.x << "," << p.y;
        }
    }

    PictureFixture pictures;
    World world;
    std::unique_ptr<TestFloatWindow> window;
};

// Digits are 7 wide and advance by 8, the dot is 3 wide and advances by 4; the unit sits at (29, 47).
TEST_F(FloatFaces, SpeedDigitsStartWhereTheirCountSays) {
    // Worked example for 42: the digits start at 30, so the 4 spans 30–36 and the 2, 8 further on,
    // spans 38–44; the probes at 33 and 41 lie inside each.
    struct Case {
        WPARAM speed;
        std::initializer_list<Probe> probes;
    } cases[] = {
        {7, {{L"n7.png", 38, 35}, {L"kb.png", 31, 50}}},                                  // x = 35
        {42, {{L"n4.png", 33, 35}, {L"n2.png", 41, 35}, {L"kb.png", 40, 50}}},            // x = 30
        {999, {{L"n9.png", 28, 35}, {L"n9.png", 36, 35}, {L"n9.png", 44, 35}, {L"kb.png", 31, 50}}},
        {1000, {{L"n1.png", 29, 35}, {L"dot.png", 35, 35}, {L"n0.png", 41, 35}, {L"mb.png", 31, 50}}},
        {12345, {{L"n1.png", 26, 35}, {L"n2.png", 34, 35}, {L"dot.png", 40, 35}, {L"n3.png", 46, 35}, {L"mb.png", 31, 50}}},
        // Where three significant digits would take an exponent: whole MB/s, "1500".
        {1500000, {{L"n1.png", 26, 35}, {L"n5.png", 34, 35}, {L"n0.png", 42, 35}, {L"n0.png", 50, 35}, {L"mb.png", 45, 50}}},
    };
    // One window takes every case in turn, so each case also checks that a new speed replaces the
    // previous digits and unit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        // Percent stays 50 in every case, so the ring is the same and only the text changes.
        Send(WM_FLOAT_TRANSFER, c.speed, 50);
        auto face = Draw();
        ExpectAt(*face, c.probes);
        EXPECT_EQ(window->State().mode, FloatFaceState::Transfer);
    }
    // Nothing is drawn right of the last digit of "999" (the dot of an MB text would be there).
    Send(WM_FLOAT_TRANSFER, 999, 50);
    auto face = Draw();
    // The 50 % ring shows at (50, 35), where no digit of "999" lies; a leftover dot or digit from
    // the MB case would give another colour.
    EXPECT_EQ(face->Pixel(50, 35), pictures.Colour(L"50.png"));
}

TEST_F(FloatFaces, ProgressRingIsRoundedUpToFive) {
    struct Case {
        LPARAM percent;
        const wchar_t* ring;  // null: none, the background shows
        int stored;
    } cases[] = {{1, L"5.png", 5}, {0, nullptr, 0}, {97, L"100.png", 100}, {50, L"50.png", 50}, {100, L"100.png", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        // Speed 5 stays fixed and only the percent varies. The stored percent is the rounded one:
        // 1 becomes 5, 97 becomes 100, and 0 stays 0 with no ring drawn.
        Send(WM_FLOAT_TRANSFER, 5, c.percent);
        auto face = Draw();
        // (6, 6) lies inside the 62 x 62 ring picture; (1, 1) is expected to show the background
        // even when a ring is drawn.
        EXPECT_EQ(face->Pixel(6, 6), pictures.Colour(c.ring ? c.ring : L"bg.png"));
        EXPECT_EQ(face->Pixel(1, 1), pictures.Colour(L"bg.png"));
        EXPECT_EQ(window->State().percent, c.stored);
    }
}

TEST_F(FloatFaces, ANegativeSpeedShowsZero) {
    // The cast keeps the bits of -5 in WPARAM. The test expects them read as a signed value and
    // clamped, giving a single 0 in KB/s rather than a huge speed.
    Send(WM_FLOAT_TRANSFER, (WPARAM)(LONG_PTR)-5, 0);
    auto face = Draw();
    ExpectAt(*face, {{L"n0.png", 38, 35}, {L"kb.png", 31, 50}});
    EXPECT_EQ(window->State().speed, 0);
}

TEST_F(FloatFaces, FullBatteryStandsStill) {
    Send(WM_FLOAT_BATTERY, 100);
    // Three redraws in a row must give the same battery100 frame: at 100 the charging picture does
    // not move.
    for (int redraw = 0; redraw < 3; redraw++) {
        auto face = Draw();
        // The digits 1, 0, 0 advance by 8 from 21, and the percent sign follows the last one.
        ExpectAt(*face, {{L"100.png", 6, 6}, {L"n1.png", 21, 36}, {L"n0.png", 29, 36}, {L"n0.png", 37, 36},
                         {L"percent.png", 46, 36}, {L"battery100.png", 36, 54}});
    }
    EXPECT_EQ(window->State().mode, FloatFaceState::Battery);
}

TEST_F(FloatFaces, BatteryBelowFullAnimatesOneFramePerRedraw) {
    Send(WM_FLOAT_BATTERY, 99);
    // Frames step by 20 per redraw and wrap from battery100 back to battery0.
    const wchar_t* frames[] = {L"battery20.png", L"battery40.png", L"battery60.png", L"battery80.png",
                               L"battery100.png", L"battery0.png", L"battery20.png"};
    for (const wchar_t* frame : frames) {
        auto face = Draw();
        // At 99 the ring is already 100.png, so battery levels round up to the next five like
        // transfer percents.
        ExpectAt(*face, {{L"100.png", 6, 6}, {L"n9.png", 28, 36}, {L"n9.png", 36, 36}, {L"percent.png", 45, 36},
                         {frame, 36, 54}});
    }
    // One digit starts at 28.
    Send(WM_FLOAT_BATTERY, 7);
    auto face = Draw();
    // 7 rounds up to ring 10.png; with one digit the percent sign sits at 40 instead of 45.
    ExpectAt(*face, {{L"10.png", 6, 6}, {L"n7.png", 31, 36}, {L"percent.png", 40, 36}});
}

TEST_F(FloatFaces, ConnectingWithBatteryZeroShowsChargingTextAndAnimatedBattery) {
    Send(WM_FLOAT_CONNECTING);
    EXPECT_EQ(window->State().mode, FloatFaceState::Connecting);
    // The first redraw after connecting shows frame 20 and the second frame 40, the same step as
    // the battery animation.
    auto first = Draw();
    ExpectAt(*first, {{L"text-charging.png", 35, 36}, {L"battery20.png", 36, 54}});
    EXPECT_EQ(first->Pixel(6, 6), pictures.Colour(L"bg.png")) << "no ring at 0";
    auto second = Draw();
    ExpectAt(*second, {{L"battery40.png", 36, 54}});
}

TEST_F(FloatFaces, BatteryOutsideZeroToHundredShowsOnlyTheBackground) {
    // -1 arrives as an all-ones WPARAM. Both it and 101 must leave the ring, text and battery
    // spots showing the background.
    for (WPARAM level : {(WPARAM)101, (WPARAM)(LONG_PTR)-1}) {
        Send(WM_FLOAT_BATTERY, level);
        auto face = Draw();
        for (POINT p : {POINT{6, 6}, POINT{35, 36}, POINT{36, 54}})
            EXPECT_EQ(face->Pixel(p.x, p.y), pictures.Colour(L"bg.png")) << level;
    }
}

TEST_F(FloatFaces, NoPhoneShowsOnlyTheUsbPictureAndForgetsTheBattery) {
    // A battery level is set and drawn first, so the later check shows that NO_DEVICE resets it to
    // 0.
    Send(WM_FLOAT_BATTERY, 60);
    Draw();
    Send(WM_FLOAT_NO_DEVICE);
    auto face = Draw();
    for (POINT p : {POINT{1, 1}, POINT{35, 35}, POINT{68, 68}}) EXPECT_EQ(face->Pixel(p.x, p.y), pictures.Colour(L"usb.png"));
    EXPECT_EQ(window->State().battery, 0);
    // The manage dialog's device-gone message goes here too and changes nothing.
    Send(WM_FLOAT_BATTERY, 60);
    Send(WM_MANAGE_DEVICE_GONE);
    EXPECT_EQ(window->State().mode, FloatFaceState::Battery);
}

TEST_F(FloatFaces, DimmedFaceDrawsEveryPictureAtSeventyPercent) {
    // Opacity is set directly instead of waiting for the dimming timer. 0.7 x 255 = 178.5, so each
    // alpha is expected within 2 of 178.
    window->MutableState().opacity = 0.7f;
    Send(WM_FLOAT_NO_DEVICE);
    auto usb = Draw();
    for (POINT p : {POINT{1, 1}, POINT{35, 35}, POINT{68, 68}})
        EXPECT_NEAR((int)(usb->Pixel(p.x, p.y) >> 24), 178, 2) << p.x << "," << p.y;
    Send(WM_FLOAT_BATTERY, 100);
    auto battery = Draw();
    EXPECT_NEAR((int)(battery->Pixel(1, 1) >> 24), 178, 2) << "the background";
    // Two 70 % layers cover 1 − 0.3 × 0.3 = 91 %, an alpha of about 232, which is well above the
    // bound of 200.
    EXPECT_GT((int)(battery->Pixel(6, 6) >> 24), 200) << "the ring over the background adds up";
}

// The pictures that ship: every file of the set, the face pictures 70 x 70.
TEST(FloatPictures, EveryShippedPictureIsThere) {
    // These are the real pictures beside the test binary, not the fixture's solid squares.
    std::wstring folder = testing_support::BinFolder() + L"imgs\\float\\";
    FloatFace face(folder);
    std::vector<std::wstring> names = {L"bg.png", L"usb.png", L"dot.png", L"text-charging.png", L"kb.png",
                                       L"mb.png", L"percent.png", L"icon_download.png", L"charge.png"};
    for (int d = 0; d <= 9; d++) names.push_back(str::Format(L"n%d.png", d));
    for (int p = 5; p <= 100; p += 5) names.push_back(str::Format(L"%d.png", p));
    for (int b = 0; b <= 100; b += 20) names.push_back(str::Format(L"battery%d.png", b));
    // A width above 0 is taken as the sign that the file loaded.
    for (const std::wstring& name : names) EXPECT_GT(face.Width(name), 0) << testing::PrintToString(name);
    EXPECT_EQ(face.BackgroundSize().cx, 70);
    EXPECT_EQ(face.BackgroundSize().cy, 70);
    // A second FloatFace on the same folder is asked only for usb.png, which must be the full 70
    // wide.
    FloatFace usb(folder);
    EXPECT_EQ(usb.Width(L"usb.png"), 70);
}

TEST(FloatSpeedText, ThreeSignificantDigitsAndNoExponent) {
    struct Case {
        double speed;
        const wchar_t* text;
        bool mb;
    } cases[] = {{0, L"0", false},          {999.9, L"999", false},     {1000, L"1.0", true},
                 {1234, L"1.23", true},     {12345, L"12.3", true},     {100000, L"100.0", true},
                 {999400, L"999.0", true},  {999600, L"1000", true},    {1500000, L"1500", true},
                 {1e12, L"99999", true}};
    // Below 1000 the value is cut, not rounded: 999.9 gives "999" in KB/s. From 1000 on it is MB/s
    // with three significant digits (1234 gives "1.23"), but 999600 reaches 1000 MB/s and is
    // written whole, and 1e12 stops at "99999".
    for (const Case& c : cases) {
        // Reset before each call, so a true from the previous case cannot carry into this one.
        bool mb = false;
        EXPECT_EQ(SpeedText(c.speed, &mb), c.text) << c.speed;
        EXPECT_EQ(mb, c.mb) << c.speed;
    }
}

}  // namespace
