// Security attributes made from a descriptor's SDDL text, for what the run makes that only it,
// SYSTEM and the administrators may use (the folder for the console's logs). The descriptor
// lives as long as this object.
#pragma once

#include "winapp/OwnedHandle_win32.h"

#include <sddl.h>

namespace libranto {

class SddlSecurityAttributes {
public:
    explicit SddlSecurityAttributes(const wchar_t* sddl)
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
            m_error = GetLastError();
            return;
        }
        m_descriptor = OwnedLocalMemory<PSECURITY_DESCRIPTOR>(descriptor);
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.lpSecurityDescriptor = descriptor;
        m_attributes.bInheritHandle = FALSE;
    }

    // Null when the text could not be made a descriptor; Error() says why.
    SECURITY_ATTRIBUTES* Get() { return m_descriptor ? &m_attributes : nullptr; }
    DWORD Error() const { return m_error; }

private:
    OwnedLocalMemory<PSECURITY_DESCRIPTOR> m_descriptor;
    SECURITY_ATTRIBUTES m_attributes{};
    DWORD m_error = ERROR_SUCCESS;
};

}  // namespace libranto
