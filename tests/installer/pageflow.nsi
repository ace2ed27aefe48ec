; The plug-in's three pages in a real installer that installs nothing and writes down, in the
; /OUT= file, what the pages hand back and which steps ran.
;   pageflow_setup.exe /OUT=<file> /FOLDER=<folder> [/LONG] [/SLOW]
;   (/LONG: a 1023-unit folder; /SLOW: a section of some seconds, for pictures of the progress page)
Unicode true
Target amd64-unicode
RequestExecutionLevel user
ShowInstDetails nevershow
!addplugindir /amd64-unicode "${PLUGIN_DIR}"
OutFile "${OUT_FILE}"
Name "page flow"
!include LogicLib.nsh
!include "record.nsh"

Var Folder
Var Slow

Page custom Welcome
Page instfiles "" ShowProgress
Page custom Finish

Function .onInit
  Call ReadOutOption
  ${GetOptions} $R0 "/FOLDER=" $Folder
  ClearErrors
  ${GetOptions} $R0 "/LONG" $R1
  ${IfNot} ${Errors}
    StrCpy $Folder "C:\"
    ${Do}
      StrCpy $Folder "$Folder0123456789"
      StrLen $R1 $Folder
    ${LoopUntil} $R1 >= 1023
    StrCpy $Folder $Folder 1023
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SLOW" $R1
  ${IfNot} ${Errors}
    StrCpy $Slow "1"
  ${EndIf}
FunctionEnd

Function Welcome
  Push "below"
  Push "C:\agreement.html"
  Push $Folder
  ZUMSetupWindow::ShowWelcomPage
  Pop $0
  Pop $1
  Pop $2
  Pop $3
  StrLen $4 $0
  StrCpy $5 $0 24
  !insertmacro Record "welcome folder=$5 length=$4 autorun=$1 openapk=$2 then=$3"
  ${If} $0 == "below"
    !insertmacro Record "closed"
    Quit
  ${EndIf}
  Abort
FunctionEnd

Function ShowProgress
  ZUMSetupWindow::ShowInstallPage
  !insertmacro Record "progress page"
FunctionEnd

Section
  !insertmacro Record "section"
  ${For} $0 1 10
    Sleep 50
  ${Next}
  ${If} $Slow == "1"
    ${For} $0 1 40
      Sleep 100
    ${Next}
    Sleep 100
    Sleep 100
    Sleep 100
    Sleep 100
  ${EndIf}
  GetDlgItem $0 $HWNDPARENT 1
  EnableWindow $0 1
  ZUMSetupWindow::OnInstallComplete
SectionEnd

Function Finish
  GetFunctionAddress $0 Finished
  Push $0
  ZUMSetupWindow::ShowFinishPage
  !insertmacro Record "finish page done"
  Abort
FunctionEnd

Function Finished
  !insertmacro Record "finish function"
FunctionEnd
