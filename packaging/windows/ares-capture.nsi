; The Windows installer of ARES Data Capture: the desktop program ares-capture.exe, the
; command-line program ares-capture-cli.exe and the web board's program ares-capture-board.exe
; that both start beside them, their licence, the README and the guide for Windows, Start
; menu entries for the desktop program, for a console in the programs' folder and for the
; guide, and an uninstaller.
; makensis -DVERSION=x.y.z -DDESKTOP_PROGRAM=path\to\ares-capture.exe
;          -DCLI_PROGRAM=path\to\ares-capture-cli.exe
;          -DBOARD_PROGRAM=path\to\ares-capture-board.exe -DLICENCE=... -DREADME=...
;          -DWINDOWS_GUIDE=...
;          -DOUTFILE=ares-capture-setup-x.y.z.exe ares-capture.nsi
; Silent install: ares-capture-setup-x.y.z.exe /S /D=C:\Program Files\ARES Data Capture

; A 64-bit installer for the 64-bit programs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

Name "ARES Data Capture ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\ARES Data Capture"
InstallDirRegKey HKLM "Software\ARES Data Capture" "InstallDir"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ARES Data Capture"
; The key of the earlier installer, which carried the command-line program only.
!define CLI_ONLY_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ARES Data Capture CLI"
!define MENU_FOLDER "$SMPROGRAMS\ARES Data Capture"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${LICENCE}"

Section "ARES Data Capture"
    SetOutPath "$INSTDIR"
    File "/oname=ares-capture.exe" "${DESKTOP_PROGRAM}"
    File "/oname=ares-capture-cli.exe" "${CLI_PROGRAM}"
    File "/oname=ares-capture-board.exe" "${BOARD_PROGRAM}"
    File "/oname=LICENCE.txt" "${LICENCE}"
    File "/oname=README.txt" "${README}"
    File "/oname=Windows.txt" "${WINDOWS_GUIDE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; All users' Start menu: the desktop program, a console in the programs' folder, the guide.
    ; The shortcuts start in the programs' folder (SetOutPath above).
    SetShellVarContext all
    CreateDirectory "${MENU_FOLDER}"
    CreateShortCut "${MENU_FOLDER}\ARES Data Capture.lnk" "$INSTDIR\ares-capture.exe"
    CreateShortCut "${MENU_FOLDER}\ARES Data Capture (command line).lnk" "$SYSDIR\cmd.exe" \
        '/K cd /d "$INSTDIR" && ares-capture-cli --help'
    CreateShortCut "${MENU_FOLDER}\ARES Data Capture on Windows.lnk" "$INSTDIR\Windows.txt"

    WriteRegStr HKLM "Software\ARES Data Capture" "InstallDir" "$INSTDIR"
    DeleteRegKey HKLM "${CLI_ONLY_UNINSTALL_KEY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "ARES Data Capture"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\ares-capture.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "${MENU_FOLDER}\ARES Data Capture.lnk"
    Delete "${MENU_FOLDER}\ARES Data Capture (command line).lnk"
    Delete "${MENU_FOLDER}\ARES Data Capture on Windows.lnk"
    RMDir "${MENU_FOLDER}"
    Delete "$INSTDIR\ares-capture.exe"
    Delete "$INSTDIR\ares-capture-cli.exe"
    Delete "$INSTDIR\ares-capture-board.exe"
    Delete "$INSTDIR\LICENCE.txt"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\Windows.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\ARES Data Capture"
SectionEnd
