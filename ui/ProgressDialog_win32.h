// One library job's progress window: heading, archive, count, a bar and a Cancel button.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "winapp/Dialog_win32.h"
#include "winapp/OwnedHandle_win32.h"

namespace libranto {

class CProgressDialog : public Dialog {
public:
    // Loads the program's icon; the values below are set by the caller before Create.
    CProgressDialog();
    ~CProgressDialog() override;
    CProgressDialog(const CProgressDialog&) = delete;
    CProgressDialog& operator=(const CProgressDialog&) = delete;

    void SetHeading(std::wstring heading) { m_strHeading = std::move(heading); }

    std::wstring m_strHeading;
    std::wstring m_strArchive;
    std::wstring m_strCount;
    // The bar runs 0..m_nRange (low 16 bits only) and is stepped once by m_nStep.
    std::int32_t m_nRange = 0;
    std::int32_t m_nStep = 0;
    // Set by every Cancel click; read by the run when the job is over.
    bool m_bCancelled = false;
    // Told of every Cancel click after the flag is set; may be empty.
    std::function<void()> m_onCancelClicked;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notifyCode, HWND control) override;

private:
    // The steps of OnInitDialog, in order.
    void ShowIconAndCaption();
    void MakeHeadingBold();
    void ShowTexts();
    void DrawBarAtTemplatePlace();
    void OnBnClickedCancel();

    HWND m_hProgress = nullptr;  // a child: goes with the dialog's window
    OwnedFont m_hBoldFont;
    HICON m_hIcon = nullptr;  // a shared resource icon: never freed
};

}  // namespace libranto
