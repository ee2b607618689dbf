#!/usr/bin/env python3
"""Writes the WiX sources of the development server's two packages (built with `wixl -a x64`):
  LibrantoDevServer.wxs   - the console and its configuration under
                            [ProgramFiles64Folder]Velmora\\Data Management Server\\ORVIS Console,
                            and the server's registry keys; product code: the first of
                            g_serverProductCodes.
  DevServerAltProduct.wxs - one harmless registry value; product code: the last of
                            g_altServerProductCodes.
Component and upgrade codes are derived from the product codes, so the output is reproducible.
The files to install are copied beside the .wxs and named relatively: wixl refuses absolute
Source paths."""
import argparse
import os
import shutil
import sys
import uuid
from xml.sax.saxutils import quoteattr

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import deployment_data  # noqa: E402

SERVER_VERSION = "12.0"
LANGUAGE = "enu"


def derived(product_code, what):
    return "{" + str(uuid.uuid5(uuid.UUID(product_code.strip("{}")), what)).upper() + "}"


def server_wxs(code, console_exe, config_file):
    a = quoteattr
    product_key = r"Software\Velmora\PLM"
    common_key = product_key + "\\" + SERVER_VERSION + r"\Common"
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{code}" Name="Velmora Data Management Server (development server)" Language="1033"
           Version="{SERVER_VERSION}.0" Manufacturer="Velmora" UpgradeCode="{derived(code, 'upgrade')}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="Development stand-in for the Velmora Data Management Server"/>
    <Media Id="1" Cabinet="devserver.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="VelmoraFolder" Name="Velmora">
          <Directory Id="INSTALLDIR" Name="Data Management Server">
            <Component Id="ServerKeys" Guid="{derived(code, 'ServerKeys')}" Win64="yes">
              <RegistryValue Root="HKLM" Key={a(product_key)} Name="CurVersion" Type="string"
                             Value="{SERVER_VERSION}" KeyPath="yes"/>
              <RegistryValue Root="HKLM" Key={a(common_key)} Name="InstallLocation" Type="string"
                             Value="[INSTALLDIR]"/>
              <RegistryValue Root="HKLM" Key={a(common_key)} Name="Language" Type="string"
                             Value="{LANGUAGE}"/>
              <RemoveFolder Id="RemoveInstallDir" On="uninstall"/>
            </Component>
            <Directory Id="CONSOLEDIR" Name="ORVIS Console">
              <Component Id="ConsoleFiles" Guid="{derived(code, 'ConsoleFiles')}" Win64="yes">
                <File Id="ConsoleExe" Name="Lattice.ORVISConsole.exe" Source={a(console_exe)} KeyPath="yes"/>
                <File Id="ConsoleConfig" Name="devserver.ini" Source={a(config_file)}/>
                <RemoveFolder Id="RemoveConsoleDir" On="uninstall"/>
              </Component>
            </Directory>
          </Directory>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Server" Level="1">
      <ComponentRef Id="ServerKeys"/>
      <ComponentRef Id="ConsoleFiles"/>
    </Feature>
  </Product>
</Wix>
"""


def alt_wxs(code):
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{code}" Name="Velmora Data Management Server (alternate development product)" Language="1033"
           Version="{SERVER_VERSION}.0" Manufacturer="Velmora" UpgradeCode="{derived(code, 'upgrade')}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="Carries a product code of the second table only"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Component Id="AltMarker" Guid="{derived(code, 'AltMarker')}" Win64="yes">
        <RegistryValue Root="HKLM" Key="Software\\Velmora\\DevServerAltProduct" Name="Installed" Type="string"
                       Value="1" KeyPath="yes"/>
      </Component>
    </Directory>
    <Feature Id="Marker" Level="1">
      <ComponentRef Id="AltMarker"/>
    </Feature>
  </Product>
</Wix>
"""


def write(path, text):
    temp = path + ".tmp"
    with open(temp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--deployment", required=True, help="path of DeploymentData.cpp")
    parser.add_argument("--console", required=True, help="path of the built Lattice.ORVISConsole.exe")
    parser.add_argument("--config", required=True, help="path of devserver.ini to install beside it")
    parser.add_argument("--out", required=True, help="folder for the two .wxs files")
    args = parser.parse_args()
    try:
        tables = deployment_data.read(args.deployment)
    except (OSError, ValueError) as error:
        print(f"make_packages: {error}", file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    shutil.copyfile(args.console, os.path.join(args.out, "Lattice.ORVISConsole.exe"))
    shutil.copyfile(args.config, os.path.join(args.out, "devserver.ini"))
    write(os.path.join(args.out, "LibrantoDevServer.wxs"),
          server_wxs(tables["g_serverProductCodes"][0], "Lattice.ORVISConsole.exe", "devserver.ini"))
    write(os.path.join(args.out, "DevServerAltProduct.wxs"), alt_wxs(tables["g_altServerProductCodes"][-1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
