; Test installers append what they see, one line each, to the file named by /OUT=.
!include FileFunc.nsh
Var Out

Function ReadOutOption
  ${GetParameters} $R0
  ${GetOptions} $R0 "/OUT=" $Out
FunctionEnd

Function Record
  Exch $R9
  Push $R8
  FileOpen $R8 "$Out" a
  FileSeek $R8 0 END
  FileWrite $R8 "$R9$\r$\n"
  FileClose $R8
  Pop $R8
  Pop $R9
FunctionEnd

!macro Record text
  Push "${text}"
  Call Record
!macroend
