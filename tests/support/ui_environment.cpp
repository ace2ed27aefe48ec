// Every window test runs on an OLE thread with common controls ready, like the program's own.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <ole2.h>

namespace {

class UiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        OleInitialize(nullptr);
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
    }
    void TearDown() override { OleUninitialize(); }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
