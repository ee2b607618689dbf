; Example NSIS script: installs Libranto.exe with its thirteen library archives and runs it once,
; after the files are installed, the way a setup does: quiet, with a run log of its own, then
; Libranto's exit status and the result code it stored are read back and explained in this
; setup's log, and the setup is aborted unless the result code is 0 or 24.
;
; Build (NSIS 3):
;     makensis -DLIBRANTO_BIN=<folder with Libranto.exe and the archives> LibrantoContent.nsi
;     -DOUTFILE=<path>   where the setup is written (default LibrantoContent-setup.exe)
;     -DAMD64            a 64-bit setup (needs NSIS's amd64-unicode stubs, which Debian's nsis
;                        has; the installer from nsis.sourceforge.io ships the x86 ones only)
; Run:
;     LibrantoContent-setup.exe [/S] [/D=<install folder>] [/LOG=<this setup's log>]
;     /S runs it silently; its exit status is then the outcome: 0 when the libraries are loaded,
;     else Libranto's own exit status (1602, 1603, 1618, 1639), 1603 when it could not start.
;     This setup's log is %TEMP%\LibrantoContent-setup.log unless /LOG= names another file;
;     Libranto's run log goes to %TEMP%\Libranto-setup.log.
;
; Replace the names with your own before you ship.

!ifdef AMD64
  Target amd64-unicode
!else
  Unicode true
!endif

!include LogicLib.nsh
!include FileFunc.nsh

!ifndef LIBRANTO_BIN
  !define LIBRANTO_BIN "bin"
!endif
!ifndef OUTFILE
  !define OUTFILE "LibrantoContent-setup.exe"
!endif
!define RESULT_KEY "Software\Velmora\ZBLibrary\Setup"

Name "Catalix Libraries for Kintra 2020 (example)"
OutFile "${OUTFILE}"
; Libranto is a 64-bit program: it goes to the 64-bit Program Files, also from a 32-bit setup.
InstallDir "$PROGRAMFILES64\Velmora\Content Libraries"
RequestExecutionLevel admin
ShowInstDetails show

Page directory
Page instfiles

Var SetupLog   ; this setup's own log file
Var LogFile    ; its handle while the section runs

; One line in the details list and in the setup's log.
!macro Log text
  DetailPrint "${text}"
  FileWrite $LogFile "${text}$\r$\n"
!macroend

Function .onInit
  ; Libranto writes ReturnCode with the 64-bit view; a 32-bit setup must read the same.
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LOG=" $SetupLog
  ${If} ${Errors}
  ${OrIf} $SetupLog == ""
    StrCpy $SetupLog "$TEMP\LibrantoContent-setup.log"
  ${EndIf}
FunctionEnd

; $R0: Libranto's exit status -> $R1: what it means.
Function ExitStatusMeaning
  ${Switch} $R0
    ${Case} 0
      StrCpy $R1 "success"
      ${Break}
    ${Case} 1602
      StrCpy $R1 "cancelled by a person"
      ${Break}
    ${Case} 1603
      StrCpy $R1 "failure"
      ${Break}
    ${Case} 1618
      StrCpy $R1 "another Libranto run is in progress on this machine: try again later"
      ${Break}
    ${Case} 1639
      StrCpy $R1 "invalid argument"
      ${Break}
    ${Default}
      StrCpy $R1 "unknown exit status"
  ${EndSwitch}
FunctionEnd

; $R0: the result code Libranto stored (signed), or "none" -> $R1: what it means.
Function ResultMeaning
  ${Switch} $R0
    ${Case} 0
      StrCpy $R1 "every library imported or already present"
      ${Break}
    ${Case} 24
      StrCpy $R1 "the last import answered 24 (success)"
      ${Break}
    ${Case} 2
      StrCpy $R1 "no server product is installed, or an import could not stop IIS"
      ${Break}
    ${Case} -1
      StrCpy $R1 "the server's registry keys are missing: its console cannot be located"
      ${Break}
    ${Case} -2
      StrCpy $R1 "the migrations gave up, an import answered -2, or the run was cancelled"
      ${Break}
    ${Case} -3
      StrCpy $R1 "the server's console could not be started"
      ${Break}
    ${Case} 1
      StrCpy $R1 "the server refused the administrator's sign-on during an import"
      ${Break}
    ${Case} 14
      StrCpy $R1 "the database refused the administrator's sign-on during an import"
      ${Break}
    ${Case} -4
      StrCpy $R1 "the run was stopped or crashed before it stored its result"
      ${Break}
    ${Case} 87
      StrCpy $R1 "an invalid argument: a standard or CONTINUE= index that names no library, or a bad CONSOLETIMEOUT="
      ${Break}
    ${Case} 1460
      StrCpy $R1 "a console call ran longer than CONSOLETIMEOUT= allows and was ended"
      ${Break}
    ${Case} none
      StrCpy $R1 "none stored: an invalid install option, or another run or an earlier run's console was still at work"
      ${Break}
    ${Default}
      StrCpy $R1 "an import failed with the server console's answer $R0"
  ${EndSwitch}
FunctionEnd

Function RunLibranto
  ; Forget an earlier run's value: an invalid argument stores none.
  DeleteRegValue HKCU "${RESULT_KEY}" "ReturnCode"
  StrCpy $2 '"$INSTDIR\Libranto.exe" QUIET=1 "LOGFILE=$TEMP\Libranto-setup.log"'
  !insertmacro Log "Running $2"
  ClearErrors
  ExecWait $2 $R0
  ${If} ${Errors}
    !insertmacro Log "Libranto could not be started."
    StrCpy $R0 1603
    StrCpy $R2 none
  ${Else}
    Call ExitStatusMeaning
    !insertmacro Log "Libranto exit status $R0: $R1"
    ClearErrors
    ReadRegDWORD $R2 HKCU "${RESULT_KEY}" "ReturnCode"
    ${If} ${Errors}
      StrCpy $R2 none
    ${Else}
      ; A REG_DWORD in two's complement (-2 is stored as 4294967294): read it back signed.
      IntFmt $R2 "%d" $R2
    ${EndIf}
    Push $R0
    StrCpy $R0 $R2
    Call ResultMeaning
    Pop $R0
    !insertmacro Log "Libranto result code $R2: $R1"
  ${EndIf}

  ${If} $R0 = 0
    ${If} $R2 == 0
    ${OrIf} $R2 == 24
      !insertmacro Log "The content libraries are loaded."
      Return
    ${EndIf}
  ${EndIf}

  ; Anything else: the setup fails, with Libranto's exit status as its own.
  ${If} $R0 = 0
    StrCpy $R0 1603
  ${EndIf}
  SetErrorLevel $R0
  !insertmacro Log "Setup aborted with exit status $R0: the content libraries are not all loaded."
  !insertmacro Log "Libranto's run log: $TEMP\Libranto-setup.log"
  FileClose $LogFile
  MessageBox MB_ICONSTOP|MB_OK "The content libraries could not all be loaded (result code $R2: $R1).$\r$\nSee $TEMP\Libranto-setup.log." /SD IDOK
  Abort
FunctionEnd

Section "Content libraries"
  FileOpen $LogFile $SetupLog a
  FileSeek $LogFile 0 END
  !insertmacro Log "===== Setup of $(^Name)"
  !insertmacro Log "Installing into $INSTDIR"
  SetOutPath $INSTDIR
  ; Libranto finds the archives beside its own .exe: they must share one folder.
  File "${LIBRANTO_BIN}\Libranto.exe"
  File "${LIBRANTO_BIN}\Kintra*.zip"
  File "${LIBRANTO_BIN}\Custom.zip"
  Call RunLibranto
  FileClose $LogFile
SectionEnd
