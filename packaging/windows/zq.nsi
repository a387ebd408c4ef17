; The Windows installer (makensis, from make-installer). It installs the
; programs into C:\ZQ\PRG, where the system looks for them, creates C:\ZQ
; and the terminal's work folders, and adds the Start-menu folder and the
; entry in the installed programs, for the user who runs it. The uninstaller
; removes only the files the installer put there (the lists in FILES), so
; everything the installation wrote - ZQ.INI, the tables, HON.DTA, the
; exchange folders' contents, logs, receipts - stays.
;
; Defines: VERSION, OUTFILE, FILES (the include that make-installer writes:
; the macros InstallFiles and RemoveFiles).
; A 64-bit installer for 64-bit programs (it also runs under a 64-bit-only
; wine).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZQ"
!define UNINSTALLER "DESINSTALAR.EXE"

Name "ZQ ${VERSION}"
OutFile "${OUTFILE}"
; The system's paths are fixed: no page to choose another folder.
InstallDir "C:\ZQ\PRG"
BrandingText "ZQ ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

; The installation folder and the work folders that the terminal would
; otherwise create at its first start.
!macro WorkFolders Do
  ${Do} "C:\ZQ\TMP"
  ${Do} "C:\ZQ\TX"
  ${Do} "C:\ZQ\RX"
  ${Do} "C:\ZQ\AT"
  ${Do} "C:\ZQ\DTA"
!macroend

Section "ZQ"
  SetShellVarContext current
  CreateDirectory "C:\ZQ"
  ; C:\ZQ and what is made in it belong to the user who installs (the one
  ; who runs the terminal), the system and the administrators, to no one
  ; else: a folder made in C:\ would let every user of the PC change it,
  ; and the terminal refuses a ZQ.INI that others may read or whose folder
  ; others may write.
  ExpandEnvStrings $0 "%USERNAME%"
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "C:\ZQ" /inheritance:r /grant:r "$0:(OI)(CI)F" "*S-1-5-18:(OI)(CI)F" "*S-1-5-32-544:(OI)(CI)F" /Q'
  Pop $1
  !insertmacro WorkFolders CreateDirectory
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateDirectory "$SMPROGRAMS\ZQ"
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\ZQ\ZQ Autorizações.lnk" "$INSTDIR\ZQAUT.EXE"
  CreateShortcut "$SMPROGRAMS\ZQ\Guia do operador.lnk" "$WINDIR\notepad.exe" '"$INSTDIR\DOC\operador.md"'
  CreateShortcut "$SMPROGRAMS\ZQ\Guia do administrador.lnk" "$WINDIR\notepad.exe" '"$INSTDIR\DOC\admin-guide.md"'
  CreateShortcut "$SMPROGRAMS\ZQ\Desinstalar ZQ.lnk" "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "ZQ"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "ZQ"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ZQAUT.EXE"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  !insertmacro RemoveFiles
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "$SMPROGRAMS\ZQ\ZQ Autorizações.lnk"
  Delete "$SMPROGRAMS\ZQ\Guia do operador.lnk"
  Delete "$SMPROGRAMS\ZQ\Guia do administrador.lnk"
  Delete "$SMPROGRAMS\ZQ\Desinstalar ZQ.lnk"
  RMDir "$SMPROGRAMS\ZQ"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Folders go only when nothing is left in them: one that holds a file of
  ; the clinic stays as it is.
  !insertmacro WorkFolders RMDir
  RMDir "$INSTDIR"
  RMDir "C:\ZQ"
SectionEnd
