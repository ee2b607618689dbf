// The descriptors of files and folders as Windows reports them, read through handles.
#pragma once

#include <vector>

#include "env/FileSecurity.h"
#include "winapp/OwnedHandle_win32.h"

namespace libranto {

class Win32FileSecurityApi : public FileSecurityApi {
public:
    Win32FileSecurityApi() = default;
    // Lets go of the console files it holds.
    ~Win32FileSecurityApi() override = default;
    Win32FileSecurityApi(const Win32FileSecurityApi&) = delete;
    Win32FileSecurityApi& operator=(const Win32FileSecurityApi&) = delete;

    // The folders come from GetFinalPathNameByHandleW on the held handle; where the path as named
    // (GetFullPathNameW) differs, its own folders and links are read too, each link as itself
    // (FILE_FLAG_OPEN_REPARSE_POINT). The handle is kept until the object is destroyed.
    ConsoleFileFacts HoldConsoleFile(const std::wstring& path) override;
    std::vector<SecuredObject> ReadFolderSecurity(const std::wstring& folder) override;
    ObjectSecurity ReadFileSecurity(const std::wstring& path) override;
    TrustedAccounts ReadTrustedAccounts() override;
    AccountName NameOfAccount(const std::wstring& sid) override;

private:
    std::vector<OwnedFile> m_heldFiles;
};

}  // namespace libranto
