; Example Inno Setup script: installs Libranto.exe with its thirteen library archives and runs it
; once, after the files are installed. Not compiled or run here (Inno Setup is not available on
; the build machine); written for Inno Setup 6.
; Put Libranto.exe and the archives into a folder "bin" beside this script, or change Source.

[Setup]
AppName=Catalix Libraries for Kintra 2020 (example)
AppVersion=1.0.0
AppPublisher=Example Setup Author
DefaultDirName={autopf}\Velmora\Content Libraries
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
PrivilegesRequired=admin
OutputBaseFilename=LibrantoContent

[Files]
; Libranto finds the archives beside its own .exe: they must share one folder.
Source: "bin\Libranto.exe"; DestDir: "{app}"; Flags: ignoreversion
Source: "bin\Kintra*.zip"; DestDir: "{app}"; Flags: ignoreversion
Source: "bin\Custom.zip"; DestDir: "{app}"; Flags: ignoreversion

[Code]
const
  ResultKey = 'Software\Velmora\ZBLibrary\Setup';

var
  LibrantoExitStatus: Integer;

procedure RunLibranto();
var
  Params: String;
  Stored: Cardinal;
begin
  // A silent setup (/SILENT, /VERYSILENT) runs Libranto without any window.
  Params := '"LOGFILE=' + ExpandConstant('{%TEMP}') + '\Libranto-setup.log"';
  if WizardSilent() then
    Params := 'QUIET=1 ' + Params;

  // Forget an earlier run's value: an invalid argument stores none.
  RegDeleteValue(HKCU, ResultKey, 'ReturnCode');

  if not Exec(ExpandConstant('{app}\Libranto.exe'), Params, '', SW_SHOWNORMAL,
              ewWaitUntilTerminated, LibrantoExitStatus) then
  begin
    // Exec failed: LibrantoExitStatus holds the Windows error code of the start.
    Log('Libranto could not be started: ' + SysErrorMessage(LibrantoExitStatus));
    LibrantoExitStatus := 1603;
    exit;
  end;
  Log('Libranto exit status: ' + IntToStr(LibrantoExitStatus));

  // The exact result code, for the log and for support: REG_DWORD, -2 reads as 4294967294.
  if RegQueryDWordValue(HKCU, ResultKey, 'ReturnCode', Stored) then
    Log('Libranto result code: ' + IntToStr(Integer(Stored)))
  else
    Log('Libranto stored no result code');

  if LibrantoExitStatus <> 0 then
    SuppressibleMsgBox('The content libraries could not all be loaded (exit status ' +
                       IntToStr(LibrantoExitStatus) + '). See ' +
                       ExpandConstant('{%TEMP}') + '\Libranto-setup.log.',
                       mbError, MB_OK, IDOK);
end;

procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssPostInstall then
    RunLibranto();
end;

// Hand Libranto's outcome on to whoever started the setup (0, 1602, 1603, 1639).
function GetCustomSetupExitCode(): Integer;
begin
  Result := LibrantoExitStatus;
end;
