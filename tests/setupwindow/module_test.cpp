// The built plug-in as the setup program sees it: its pictures and its COM registration.
#include <gtest/gtest.h>

#include <string>

#include "setupwindow/png_image.h"
#include "base/reg_key.h"
#include "tests/support/test_support.h"
#include "wnd/gdiplus_session.h"

namespace {

// Each test loads the built ZUMSetupWindow.dll from the binary folder. TearDown clears the
// resource module before unloading it, so no later LoadPng reads from a freed module.
class PluginModule : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureGdiplus();
        module_ = LoadLibraryW((testing_support::BinFolder() + L"ZUMSetupWindow.dll").c_str());
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        setupui::SetResourceModule(nullptr);
        FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

// Each row gives a resource id, its frame count, frame width and height; a zero skips that check.
// For 221: four 140 px frames must make a 560 px wide, 40 px high picture.
TEST_F(PluginModule, EveryPictureHasItsSizeAndFrames) {
    struct Picture {
        UINT id;
        int frames, frameWidth, height;  // 0: any
    } pictures[] = {
        {217, 1, 600, 250}, {218, 1, 16, 16}, {219, 1, 16, 16}, {220, 1, 0, 20},  {221, 4, 140, 40},
        {222, 1, 14, 14},   {223, 1, 14, 14}, {224, 1, 600, 322}, {225, 1, 0, 14}, {226, 1, 0, 14},
        {227, 1, 0, 14},    {228, 1, 0, 14},  {229, 1, 0, 14},  {230, 1, 0, 14},   {231, 1, 0, 0},
        {232, 3, 114, 36},
    };
    // LoadPng takes its resources from the module set here.
    setupui::SetResourceModule(module_);
    for (const Picture& p : pictures) {
        setupui::Image image = setupui::LoadPng(p.id);
        ASSERT_TRUE(image) << p.id;
        EXPECT_EQ(image->GetWidth() % p.frames, 0u) << p.id;
        if (p.frameWidth) EXPECT_EQ((int)image->GetWidth() / p.frames, p.frameWidth) << p.id;
        if (p.height) EXPECT_EQ((int)image->GetHeight(), p.height) << p.id;
    }
    EXPECT_FALSE(setupui::LoadPng(216));  // a missing picture is no picture, not a failure
}

// Each name is looked up undecorated, so the exports must carry exactly these names.
TEST_F(PluginModule, ExportsThePageFunctionsByName) {
    for (const char* name : {"ShowWelcomPage", "ShowInstallPage", "ShowFinishPage", "OnInstallComplete",
                             "DllRegisterServer", "DllUnregisterServer", "DllInstall", "DllCanUnloadNow",
                             "DllGetClassObject"}) {
        EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
    }
}

// Page functions take the installer's window, string size, variables, stack top and extra data.
// The queue is drained first, so any message found after the call came from it.
TEST_F(PluginModule, OnInstallCompleteBeforeAnyPageDoesNothing) {
    using PageFn = void (*)(HWND, int, wchar_t*, void**, void*);
    auto complete = (PageFn)GetProcAddress(module_, "OnInstallComplete");
    MSG stale;
    while (PeekMessageW(&stale, nullptr, 0, 0, PM_REMOVE)) {
    }
    void* top = nullptr;
    // The call gets no window and a string size of 1024, with the stack top set to nullptr.
    complete(nullptr, 1024, nullptr, &top, nullptr);  // no installer window stored yet
    // A post to the missing window would be a WM_COMMAND IDOK in this thread's own queue.
    MSG posted;
    EXPECT_FALSE(PeekMessageW(&posted, nullptr, 0, 0, PM_REMOVE)) << "message " << posted.message;
    EXPECT_EQ(top, nullptr) << "the setup program's stack is left alone";
}

// "USER" selects registration under HKEY_CURRENT_USER\Software\Classes. Unregistering with "user"
// shows the word is matched without regard to case.
TEST_F(PluginModule, PerUserRegistrationWritesAndRemovesTheAppId) {
    using InstallFn = HRESULT(WINAPI*)(BOOL, LPCWSTR);
    auto install = (InstallFn)GetProcAddress(module_, "DllInstall");
    const std::wstring key = L"Software\\Classes\\AppID\\{2CB0472E-4274-4186-8DAB-2D2AD6C6E1AE}";
    const std::wstring byName = L"Software\\Classes\\AppID\\ZUMSetupWindow.DLL";

    ASSERT_EQ(install(TRUE, L"USER"), S_OK);
    RegKey app(HKEY_CURRENT_USER, key, KEY_READ);
    EXPECT_EQ(app.StringOrEmpty(L""), L"ZUMSetupWindow");
    RegKey name(HKEY_CURRENT_USER, byName, KEY_READ);
    EXPECT_EQ(name.StringOrEmpty(L"AppID"), L"{2CB0472E-4274-4186-8DAB-2D2AD6C6E1AE}");
    // Both keys are closed before unregistering, so the later Open checks see only what the call
    // removed.
    app.Close();
    name.Close();

    ASSERT_EQ(install(FALSE, L"user"), S_OK);
    EXPECT_NE(RegKey().Open(HKEY_CURRENT_USER, key, KEY_READ), ERROR_SUCCESS);
    EXPECT_NE(RegKey().Open(HKEY_CURRENT_USER, byName, KEY_READ), ERROR_SUCCESS);
}

TEST_F(PluginModule, NoClassIsCreatable) {
    using GetClassFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto getClass = (GetClassFn)GetProcAddress(module_, "DllGetClassObject");
    // out starts at a non-null value, so the test can see that the call clears it even when it
    // fails.
    void* out = (void*)1;
    EXPECT_EQ(getClass(CLSID_NULL, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
