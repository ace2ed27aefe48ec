// The dialog that installs one .apk file opened from Explorer.
#pragma once
#include <string>

#include "wnd/dialog.h"

class CApkInstallDialog : public wnd::Dialog {
  public:
    explicit CApkInstallDialog(std::wstring fileText);

  protected:
    BOOL OnInitDialog() override;

  private:
    std::wstring fileText_;
};
