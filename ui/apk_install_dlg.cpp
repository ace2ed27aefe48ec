/*
 * A plain dialog that writes the given text into its file text control when it opens.
 */
#include "ui/apk_install_dlg.h"

#include "res/resource.h"

CApkInstallDialog::CApkInstallDialog(std::wstring fileText)
    : wnd::Dialog(IDD_APK_INSTALL), fileText_(std::move(fileText)) {}

BOOL CApkInstallDialog::OnInitDialog() {
    SetDlgItemTextW(GetHwnd(), IDC_APK_FILE_TEXT, fileText_.c_str());
    return TRUE;
}
