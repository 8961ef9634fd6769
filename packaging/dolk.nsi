; The DOLK installer: a per-user install (no administrator rights) into
; %LOCALAPPDATA%\Programs\DOLK, a Start-menu entry, an entry in "Apps" with an uninstaller.
; makensis -DVERSION=2.14.3 -DVERSION4=2.14.3.0 -DCOPYRIGHT=... -DSTAGE=<folder> -DOUTFILE=<setup.exe> dolk.nsi
; STAGE holds the portable folder; STAGE.files.nsh, beside it, lists its files for the uninstaller.
; DOLK is 64-bit only, and so is the installer: it then runs where DOLK runs (a 64-bit-only
; Wine has no 32-bit loader for the default x86 stub).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define APP "DOLK"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\DOLK"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
ShowInstDetails show

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${APP}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION4}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "DOLK"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortcut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\dolk.exe"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\dolk.exe"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
SectionEnd

; DOLK's own settings: the look, the layout and the panes (the application's key), the serial
; service's settings, the Send view's and the Terminal's choices and the maker's DOLK key. Their parents are
; shared with other programs and go only when nothing else is left in them.
!define SETTINGS_KEY "Software\Local AppWizard-Generated Applications\${APP}"
!macro DOLK_SETTINGS_KEYS DO
  !insertmacro ${DO} "${SETTINGS_KEY}"
  !insertmacro ${DO} "Software\YX\SerialMonitorService"
  !insertmacro ${DO} "Software\YX\Send"
  !insertmacro ${DO} "Software\YX\Terminal"
  !insertmacro ${DO} "Software\YX\${APP}"
!macroend
!macro DOLK_KEY_EXISTS KEY
  ; EnumRegKey fails on a key that cannot be opened; an empty key with values opens.
  ClearErrors
  EnumRegKey $4 HKCU "${KEY}" 0
  ${IfNot} ${Errors}
    StrCpy $5 "yes"
  ${EndIf}
!macroend
!macro DOLK_KEY_DELETE KEY
  DeleteRegKey HKCU "${KEY}"
!macroend

; Only what the installer put there is removed, never the folder as a whole: the folder may
; be one the user chose, with files of their own. The day's logs (RuRIdo_*.txt), the record
; logs (RuRIdo_*.jsonl), the forwarding's spool and a crash dump are the user's records, the
; settings are the user's too: each kept unless the user says otherwise (asked in an
; interactive uninstall; in a silent one, /PURGE removes both).
Section "Uninstall"
  SetShellVarContext current
  !include "${STAGE}.files.nsh"
  Delete "$INSTDIR\uninstall.exe"

  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PURGE" $1
  ${IfNot} ${Errors}
    StrCpy $2 "yes"
    StrCpy $3 "yes"
  ${Else}
    StrCpy $2 "no"
    StrCpy $3 "no"
    ; The question comes whenever any of DOLK's records is there: the daily logs, the record
    ; logs or the forwarding's spool.
    StrCpy $6 "no"
    ${If} ${FileExists} "$INSTDIR\RuRIdo_*.txt"
    ${OrIf} ${FileExists} "$INSTDIR\RuRIdo_*.jsonl"
    ${OrIf} ${FileExists} "$INSTDIR\DOLK_forward.spool"
      StrCpy $6 "yes"
    ${EndIf}
    ${If} $6 == "yes"
      MessageBox MB_YESNO|MB_ICONQUESTION "Delete DOLK's logs (RuRIdo_*.txt, RuRIdo_*.jsonl) and its forwarding spool in $INSTDIR too?" /SD IDNO IDNO +2
      StrCpy $2 "yes"
    ${EndIf}
    StrCpy $5 "no"
    !insertmacro DOLK_SETTINGS_KEYS DOLK_KEY_EXISTS
    ${If} $5 == "yes"
      MessageBox MB_YESNO|MB_ICONQUESTION "Delete DOLK's settings too (window layout, look, serial port settings, send history, Terminal choices)?" /SD IDNO IDNO +2
      StrCpy $3 "yes"
    ${EndIf}
  ${EndIf}
  ${If} $2 == "yes"
    Delete "$INSTDIR\RuRIdo_*.txt"
    Delete "$INSTDIR\RuRIdo_*.jsonl"
    Delete "$INSTDIR\DOLK_forward.spool"
    Delete "$INSTDIR\minidump.dmp"
  ${EndIf}
  ${If} $3 == "yes"
    !insertmacro DOLK_SETTINGS_KEYS DOLK_KEY_DELETE
    DeleteRegKey /ifempty HKCU "Software\YX"
    DeleteRegKey /ifempty HKCU "Software\Local AppWizard-Generated Applications"
  ${EndIf}
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  RMDir "$SMPROGRAMS\${APP}"
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd
