; Runs silently; every check of the stack probe plug-in is one line in the /OUT= file.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
!addplugindir /amd64-unicode "${PLUGIN_DIR}"
OutFile "${OUT_FILE}"
Name "stack probe"
!include LogicLib.nsh
!include "record.nsh"

Function .onInit
  Call ReadOutOption
FunctionEnd

Function Callee
  !insertmacro Record "callee ran"
FunctionEnd

Section
  Push "below"
  Push "hello 安装"
  zumstackprobe::Echo
  Pop $0
  Pop $1
  !insertmacro Record "echo=$0 below=$1"

  Push "0x1F"
  zumstackprobe::EchoInt
  Pop $0
  Push "017"
  zumstackprobe::EchoInt
  Pop $1
  Push "-42"
  zumstackprobe::EchoInt
  Pop $2
  Push "12ab"
  zumstackprobe::EchoInt
  Pop $3
  !insertmacro Record "ints=$0,$1,$2,$3"

  ; The longest value this installer holds (1023 units) survives a round trip whole.
  StrCpy $0 ""
  ${Do}
    StrCpy $0 "$0abcdefghijklmnopqrstuvwxyz0123456789"
    StrLen $1 $0
  ${LoopUntil} $1 >= 1023
  StrCpy $0 $0 1023
  Push $0
  zumstackprobe::Echo
  Pop $2
  StrLen $1 $2
  ${If} $2 == $0
    !insertmacro Record "long=$1 same"
  ${Else}
    !insertmacro Record "long=$1 changed"
  ${EndIf}

  Push "abcdefgh"
  zumstackprobe::Cut
  Pop $0
  !insertmacro Record "cut=$0"

  zumstackprobe::PopState
  Pop $0
  !insertmacro Record "pop-empty=$0"

  GetFunctionAddress $0 Callee
  Push $0
  zumstackprobe::RunFunction
  !insertmacro Record "done"
SectionEnd
