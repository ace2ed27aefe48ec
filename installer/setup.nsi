; The minizum setup program: our plug-in draws the welcome, progress and finish pages; the script
; installs the programs and their data, writes the product key and registers the uninstaller.
;   makensis -DBIN_DIR=<programs> -DPLUGIN_DIR=<ZUMSetupWindow.dll folder> -DOUT_FILE=<setup.exe>
;            [-DHAVE_KICKOFF -DHAVE_LINKCORE -DHAVE_AAPT] [-DCHANNEL=<distribution channel>]
;            [-DVERSION=<product version, four numbers>]
;            [-DPLATFORM_TOOLS=<folder with adb.exe, AdbWinApi.dll, AdbWinUsbApi.dll>] setup.nsi
; With PLATFORM_TOOLS the adb files go beside the engine, which then finds adb without any other
; installation; an adb server running from them is asked to end before they are replaced or removed.
; Run over an existing installation (the updater runs "setup.exe /S /D=<folder>"), it keeps the
; user's start-with-Windows and .apk choices and never touches the data folder.
Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!addplugindir /amd64-unicode "${PLUGIN_DIR}"
!include LogicLib.nsh
!include WinMessages.nsh

!define PRODUCT_KEY "Software\BrightMoss\Minizum2"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\minizum2"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define FILE_EXTS_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts"
!define CHOICE_KEY "${FILE_EXTS_KEY}\.apk"
!ifndef VERSION
  !define VERSION "2.0.0.1"
!endif
!ifndef CHANNEL
  !define CHANNEL "official"
!endif

Name "迷你柯维萨"
Caption "迷你柯维萨 安装"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\minizum"
InstallDirRegKey HKCU "${PRODUCT_KEY}" "Install"
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText " "
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductName" "minizum"
VIAddVersionKey /LANG=2052 "CompanyName" "BrightMoss"
VIAddVersionKey /LANG=2052 "FileDescription" "迷你柯维萨 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "BrightMoss"

Var StartAutomatically
Var OpenApkFiles

Page custom WelcomePage
Page instfiles "" ShowProgressPage
Page custom FinishPage
UninstPage instfiles

Function .onInit
  StrCpy $StartAutomatically "1"
  StrCpy $OpenApkFiles "1"
  Call KeepChoicesOfAnInstallation
  InitPluginsDir
  File "/oname=$PLUGINSDIR\agreement.html" "agreement.html"
FunctionEnd

; Over an existing installation the start-up entry and the .apk type stay as the user left them
; (on or off) instead of the first installation's defaults; the welcome page may still change them.
Function KeepChoicesOfAnInstallation
  ReadRegStr $0 HKCU "${PRODUCT_KEY}" "Install"
  ${If} $0 == ""
    Return
  ${EndIf}
  ReadRegStr $0 HKCU "${RUN_KEY}" "ZedoKorvessa"
  ${If} $0 == ""
    StrCpy $StartAutomatically "0"
  ${EndIf}
  ; The launcher's own test of the .apk type, as the uninstaller reads it.
  StrCpy $OpenApkFiles "0"
  ReadRegStr $0 HKCR ".apk" ""
  ReadRegStr $1 HKCU "${CHOICE_KEY}\UserChoice" "Progid"
  ${If} $0 == "minizumapkfile"
  ${OrIf} $1 == "minizumapkfile"
    StrCpy $OpenApkFiles "1"
  ${EndIf}
FunctionEnd

; Pushes the agreement address, then the folder; reads back folder, start-automatically, open-APK.
Function WelcomePage
  Push "$PLUGINSDIR\agreement.html"
  Push "$INSTDIR"
  ZUMSetupWindow::ShowWelcomPage
  ClearErrors
  Pop $0
  ${If} ${Errors}
    Quit  ; closed: the plug-in has already ended the setup window and pushed nothing
  ${EndIf}
  Pop $StartAutomatically
  Pop $OpenApkFiles
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
  Abort  ; the page was ours: go straight on to the progress page
FunctionEnd

Function ShowProgressPage
  ZUMSetupWindow::ShowInstallPage
FunctionEnd

Function FinishPage
  GetFunctionAddress $0 LaunchProgram
  Push $0
  ZUMSetupWindow::ShowFinishPage
  Abort  ; nothing of the setup program's own is left to show
FunctionEnd

Function LaunchProgram
  ${If} ${FileExists} "$INSTDIR\kickoff.exe"
    Exec '"$INSTDIR\kickoff.exe" launch'
  ${Else}
    Exec '"$INSTDIR\minizum.exe"'
  ${EndIf}
FunctionEnd

Section "minizum" SecMain
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${BIN_DIR}/minizum.exe"
  File "${BIN_DIR}/minizum2updater.exe"
  !ifdef HAVE_KICKOFF
    File "${BIN_DIR}/kickoff.exe"
  !endif
  !ifdef HAVE_LINKCORE
    File "${BIN_DIR}/linkcore.dll"
  !endif
  !ifdef HAVE_AAPT
    File "${BIN_DIR}/aapt.exe"
  !endif
  !ifdef PLATFORM_TOOLS
    ; A server still running from the adb.exe being replaced would keep the old file in use.
    ${If} ${FileExists} "$INSTDIR\adb.exe"
      ZUMSetupWindow::EndAdbServer "$INSTDIR"
      Pop $0
    ${EndIf}
    File "${PLATFORM_TOOLS}/adb.exe"
    File "${PLATFORM_TOOLS}/AdbWinApi.dll"
    File "${PLATFORM_TOOLS}/AdbWinUsbApi.dll"
  !endif
  File /r "${BIN_DIR}/template"
  File /r "${BIN_DIR}/imgs"
  WriteUninstaller "$INSTDIR\uninst.exe"

  WriteRegStr HKCU "${PRODUCT_KEY}" "Install" "$INSTDIR"
  WriteRegStr HKCU "${PRODUCT_KEY}" "Path" "$INSTDIR\minizum.exe"
  WriteRegStr HKCU "${PRODUCT_KEY}" "LaunchParam" "--from-kickoff"
  WriteRegStr HKCU "${PRODUCT_KEY}" "Uninst" "$INSTDIR\uninst.exe"
  WriteRegStr HKCU "${PRODUCT_KEY}" "CurrentVersion" "${VERSION}"
  ; The first installation's channel stays; the latest one is always recorded.
  ReadRegStr $1 HKCU "${PRODUCT_KEY}" "Source"
  ${If} $1 == ""
    WriteRegStr HKCU "${PRODUCT_KEY}" "Source" "${CHANNEL}"
  ${EndIf}
  WriteRegStr HKCU "${PRODUCT_KEY}" "lastSource" "${CHANNEL}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "迷你柯维萨"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "BrightMoss"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\minizum.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninst.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninst.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "-options" SecOptions
  ; The launcher owns the start-up entry and the .apk type: setup only asks it.
  ${If} ${FileExists} "$INSTDIR\kickoff.exe"
    ${If} $StartAutomatically == "1"
      ExecWait '"$INSTDIR\kickoff.exe" --add-autorun'
    ${EndIf}
    ${If} $OpenApkFiles == "1"
      ExecWait '"$INSTDIR\kickoff.exe" --add-open-apk'
    ${EndIf}
  ${EndIf}
SectionEnd

Section "-done" SecDone
  ; Let the progress page's move to the finish page through, then ask for it.
  GetDlgItem $0 $HWNDPARENT 1
  EnableWindow $0 1
  ZUMSetupWindow::OnInstallComplete
SectionEnd

; Unties one extension from our file type: the user's classes, where a per-user install ties
; it, the machine-wide type and the per-user choice; another program's tie stays.
!macro UntieExtension EXT
  ReadRegStr $0 HKCU "Software\Classes\${EXT}" ""
  ${If} $0 == "minizumapkfile"
    DeleteRegValue HKCU "Software\Classes\${EXT}" ""
  ${EndIf}
  ReadRegStr $0 HKCR "${EXT}" ""
  ${If} $0 == "minizumapkfile"
    nsExec::Exec '"$SYSDIR\cmd.exe" /c assoc ${EXT}='
    Pop $0
  ${EndIf}
  ReadRegStr $0 HKCU "${FILE_EXTS_KEY}\${EXT}\UserChoice" "Progid"
  ${If} $0 == "minizumapkfile"
    DeleteRegValue HKCU "${FILE_EXTS_KEY}\${EXT}\UserChoice" "Progid"
  ${EndIf}
  ReadRegStr $0 HKCU "${FILE_EXTS_KEY}\${EXT}" "Progid"
  ${If} $0 == "minizumapkfile"
    DeleteRegValue HKCU "${FILE_EXTS_KEY}\${EXT}" "Progid"
  ${EndIf}
!macroend

Section "Uninstall"
  !ifdef PLATFORM_TOOLS
    ; Only a server whose program is this folder's adb.exe is asked to end (host:kill); one that
    ; another tool started from its own adb stays, and its phones with it.
    ZUMSetupWindow::EndAdbServer "$INSTDIR"
    Pop $0
  !endif
  ; Gone first, so the launcher's clean-up below does not start this uninstaller again.
  DeleteRegValue HKCU "${PRODUCT_KEY}" "Uninst"
  ${If} ${FileExists} "$INSTDIR\kickoff.exe"
    ExecWait '"$INSTDIR\kickoff.exe" uninstall'
  ${EndIf}
  ; What the launcher's clean-up also does, for an installation that lost its launcher.
  DeleteRegValue HKCU "${RUN_KEY}" "ZedoKorvessa"
  ; .apk files and the app bundles (.apks, .xapk, .apkm) are tied the same way.
  !insertmacro UntieExtension ".apk"
  !insertmacro UntieExtension ".apks"
  !insertmacro UntieExtension ".xapk"
  !insertmacro UntieExtension ".apkm"
  DeleteRegKey HKCU "Software\Classes\minizumapkfile"
  DeleteRegKey HKCR "minizumapkfile"

  Delete "$INSTDIR\minizum.exe"
  Delete "$INSTDIR\minizum2updater.exe"
  Delete "$INSTDIR\kickoff.exe"
  Delete "$INSTDIR\linkcore.dll"
  Delete "$INSTDIR\aapt.exe"
  !ifdef PLATFORM_TOOLS
    Delete "$INSTDIR\adb.exe"
    Delete "$INSTDIR\AdbWinApi.dll"
    Delete "$INSTDIR\AdbWinUsbApi.dll"
  !endif
  RMDir /r "$INSTDIR\template"
  RMDir /r "$INSTDIR\imgs"
  Delete "$INSTDIR\uninst.exe"
  RMDir "$INSTDIR"

  ; The product key's other values: the ones setup wrote. The key goes when nothing else is left.
  DeleteRegValue HKCU "${PRODUCT_KEY}" "Install"
  DeleteRegValue HKCU "${PRODUCT_KEY}" "Path"
  DeleteRegValue HKCU "${PRODUCT_KEY}" "LaunchParam"
  DeleteRegValue HKCU "${PRODUCT_KEY}" "CurrentVersion"
  DeleteRegValue HKCU "${PRODUCT_KEY}" "Source"
  DeleteRegValue HKCU "${PRODUCT_KEY}" "lastSource"
  DeleteRegKey /ifempty HKCU "${PRODUCT_KEY}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
