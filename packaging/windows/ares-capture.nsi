; The Windows installer of ares-capture-cli: the program, its licence and README, a Start
; menu entry that opens a console in the program's folder, and an uninstaller.
; makensis -DVERSION=x.y.z -DPROGRAM=path\to\ares-capture-cli.exe -DLICENCE=... -DREADME=...
;          -DOUTFILE=ares-capture-cli-setup-x.y.z.exe ares-capture-cli.nsi
; Silent install: ares-capture-cli-setup-x.y.z.exe /S /D=C:\Program Files\ARES Data Capture

; A 64-bit installer for the 64-bit program.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

Name "ARES Data Capture (command line) ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\ARES Data Capture"
InstallDirRegKey HKLM "Software\ARES Data Capture" "InstallDir"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ARES Data Capture CLI"
!define MENU_FOLDER "$SMPROGRAMS\ARES Data Capture"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${LICENCE}"

Section "ares-capture-cli"
    SetOutPath "$INSTDIR"
    File "/oname=ares-capture-cli.exe" "${PROGRAM}"
    File "/oname=LICENCE.txt" "${LICENCE}"
    File "/oname=README.txt" "${README}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; All users' Start menu: a console in the program's folder, and the README.
    SetShellVarContext all
    CreateDirectory "${MENU_FOLDER}"
    CreateShortCut "${MENU_FOLDER}\ARES Data Capture (command line).lnk" "$SYSDIR\cmd.exe" \
        '/K cd /d "$INSTDIR" && ares-capture-cli --help'
    CreateShortCut "${MENU_FOLDER}\README.lnk" "$INSTDIR\README.txt"

    WriteRegStr HKLM "Software\ARES Data Capture" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "ARES Data Capture (command line)"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "${MENU_FOLDER}\ARES Data Capture (command line).lnk"
    Delete "${MENU_FOLDER}\README.lnk"
    RMDir "${MENU_FOLDER}"
    Delete "$INSTDIR\ares-capture-cli.exe"
    Delete "$INSTDIR\LICENCE.txt"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\ARES Data Capture"
SectionEnd
