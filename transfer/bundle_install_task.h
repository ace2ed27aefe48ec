// Installs an app bundle (.apks, .xapk, .apkm) on the connected phone, on a thread of its own:
// unpacks it in a work folder of its own, picks the split APKs the phone needs, copies an XAPK's
// app data first and installs the APKs in one session. Reports with one WM_INSTALL_DONE and
// leaves no files behind.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/folders.h"
#include "base/ini_section.h"
#include "base/threads.h"
#include "device/phone_engine.h"
#include "shell/settings.h"
#include "transfer/apk_identity.h"
#include "transfer/app_install_task.h"
#include "transfer/bundle_archive.h"

// A bundle unpacked in a work folder, ready to install.
struct PreparedBundle {
    std::string failure;                  // one of the kBundle... codes; empty when ready
    std::wstring base;                    // the base APK (the one whose manifest names no split)
    std::string package;                  // UTF-8
    std::vector<std::wstring> splits;     // the other APKs
    std::vector<std::string> split_names;  // their split names, in the same order
    // The app's data, unpacked: each member and its place below the phone's obb folder
    // ("com.app/main.5.com.app.obb"). Members under "Android/obb/" keep their place; the
    // expansions of a manifest.json go to "<package>/<name>".
    struct DataFile {
        std::wstring member;
        std::wstring target;
    };
    std::vector<DataFile> data;
    bundle::Manifest manifest;  // read when the bundle has a manifest.json
};

// Unpacks the bundle's APKs (and with `withData` its app data) under `work` (ending with "\")
// and reads each APK's manifest with aapt. A manifest.json (the common .xapk layout) adds its
// expansions to the data; one that is refused, or names another package than the base APK,
// fails it with kBundleBroken and a "refused:" line. A package name that breaks Android's rule fails it
// with kBadPackageName and a "refused:" line. Setting `cancel`, an event, stops the unpacking and
// aapt early (kBundleBroken).
PreparedBundle PrepareBundle(const std::wstring& archive, const std::wstring& work, bool withData,
                             const std::wstring& aapt = AaptPath(), uint64_t maxBytes = bundle::kMaxBundleBytes,
                             HANDLE cancel = nullptr);

class BundleInstallTask : public GeneralThreadBase {
  public:
    // `pn` may be empty: the result then names the bundle's package. The work folder is
    // "<downloadFolder>bundle_install_temp\<id>\".
    BundleInstallTask(std::wstring archive, std::string id, std::string pn, HWND notify, USBConnectionHelper* monitor,
                      IniSection settings = GlobalSettings(), std::wstring downloadFolder = folders::DownloadFolder());

    // Installs and posts WM_INSTALL_DONE once. 0, or -1 when the bundle never reached the install.
    int Run() override;
    // Everything but the report; the work folder is gone when it returns.
    int Install(InstallResult* result);

    // "<downloadFolder>bundle_install_temp\<id>\"; empty when the id is no name of ours
    // (IsProgramMadeName), and the install is then refused.
    std::wstring WorkFolder() const;
    // For tests: our aapt's path and a lower cap on what the bundle may unpack to.
    void SetAapt(std::wstring aapt) { aapt_ = std::move(aapt); }
    void SetUnpackLimit(uint64_t bytes) { maxBytes_ = bytes; }

  private:
    std::wstring WorkRoot() const;
    int InstallPrepared(const PreparedBundle& b, InstallResult* result);
    bool CopyData(const DeviceInfo& phone, int sdk, const std::vector<PreparedBundle::DataFile>& data);

    std::wstring archive_;
    std::string id_;
    std::string pn_;
    HWND notify_;
    USBConnectionHelper* monitor_;
    IniSection settings_;
    std::wstring downloadFolder_;
    std::wstring aapt_ = AaptPath();
    uint64_t maxBytes_ = bundle::kMaxBundleBytes;
};
