// The user interface in memory: every box, prompt and progress dialog, in order.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TranslatedTexts.h"
#include "common/Text.h"
#include "ui/StringTable.h"
#include "ui/UserInterface.h"

namespace libranto::testing {

// The program's string table, from the same definitions the resource script uses.
inline std::optional<std::wstring> StringTableText(int id)
{
    // Built once, on the first call. The empty wide literal before each macro joins with it into
    // one wide string. Ids without a row, such as 112 or 123, give nullopt.
    static const std::map<int, std::wstring> table = {
        {102, L"" IDS_TEXT_102}, {103, L"" IDS_TEXT_103}, {104, L"" IDS_TEXT_104}, {105, L"" IDS_TEXT_105},
        {106, L"" IDS_TEXT_106}, {107, L"" IDS_TEXT_107}, {108, L"" IDS_TEXT_108}, {109, L"" IDS_TEXT_109},
        {110, L"" IDS_TEXT_110}, {111, L"" IDS_TEXT_111}, {113, L"" IDS_TEXT_113}, {114, L"" IDS_TEXT_114},
        {115, L"" IDS_TEXT_115}, {116, L"" IDS_TEXT_116}, {117, L"" IDS_TEXT_117}, {118, L"" IDS_TEXT_118},
        {119, L"" IDS_TEXT_119}, {120, L"" IDS_TEXT_120}, {121, L"" IDS_TEXT_121}, {122, L"" IDS_TEXT_122},
        {130, L"" IDS_TEXT_130}, {131, L"" IDS_TEXT_131}, {132, L"" IDS_TEXT_132}, {133, L"" IDS_TEXT_133},
        {134, L"" IDS_TEXT_134}, {135, L"" IDS_TEXT_135}, {136, L"" IDS_TEXT_136}, {137, L"" IDS_TEXT_137},
        {138, L"" IDS_TEXT_138},
    };
    auto it = table.find(id);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

// Everything the run showed, in order, as one event list.
struct UiEvent {
    std::string kind;  // "message", "prompt", "progress+", "progress-"
    std::wstring text;
    std::wstring caption;
    unsigned style = 0;
    // Filled only for "progress+" events; the other kinds leave it default.
    ProgressContent progress;
};

// Everything shown lands in events in call order, while scripted answers come from promptAnswers,
// failProgress and dialogFailure. ShowProgress hands its caller a View that keeps a reference back
// to this object, so the fake must outlive every view it gave out.
class FakeUi : public UserInterface {
public:
    struct PromptAnswer {
        // Also the result of a prompt for which no answer was queued.
        int result = DIALOG_CANCEL;
        std::wstring user;
        std::wstring password;
    };

    class View : public ProgressView {
    public:
        View(FakeUi& ui, std::function<void()> onCancelClicked)
            : m_ui(ui),
              m_onCancelClicked(std::move(onCancelClicked))
        {
        }
        ~View() override
        {
            m_ui.events.push_back({"progress-", {}, {}, 0, {}});
            --m_ui.openDialogs;
            // A newer dialog may have taken over current. With A shown and then B, destroying A
            // leaves current at B; clearing it unconditionally would make PressCancel miss B.
            if (m_ui.current == this)
                m_ui.current = nullptr;
        }
        bool Cancelled() const override { return m_cancelled; }
        // As the real dialog does: the flag first, then the listener.
        void Cancel()
        {
            m_cancelled = true;
            if (m_onCancelClicked)
                m_onCancelClicked();
        }

    private:
        FakeUi& m_ui;
        std::function<void()> m_onCancelClicked;
        bool m_cancelled = false;
    };

    void PrepareFramework() override { prepared = true; }
    std::optional<bool> IsDesktopVisible() override { return desktopVisible; }
    void SetLanguage(UiLanguage chosen) override { languages.push_back(chosen); }
    // As the resources answer: the language's own text, else the English one.
    std::optional<std::wstring> LoadNumberedText(int id) override
    {
        // The language set last decides; before any SetLanguage call the English table answers.
        if (!languages.empty() && languages.back() != UiLanguage::English) {
            if (auto text = TranslatedNumberedText(languages.back(), id))
                return text;
        }
        return StringTableText(id);
    }
    int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned style) override
    {
        events.push_back({"message", text, caption, style, {}});
        // Runs after the event is recorded, so the hook already finds this message in events.
        if (onMessage)
            onMessage();
        return 1;
    }
    void PostQuit(int exitCode) override { quitCodes.push_back(exitCode); }
    PromptOutcome RunCredentialDialog(CredentialDialogKind kind, std::wstring& user, std::wstring& password) override
    {
        // Records the user name the dialog was opened with, before an answer overwrites it. The
        // caption field holds a tag for the dialog kind, not a title.
        events.push_back({"prompt", user, kind == CredentialDialogKind::Server ? L"server" : L"database", 0, {}});
        promptShownPasswords.push_back(password);
        PromptAnswer answer;
        if (!promptAnswers.empty()) {
            answer = promptAnswers.front();
            promptAnswers.pop_front();
        }
        // Any other result leaves the caller's user and password as they were passed in.
        if (answer.result == DIALOG_OK) {
            user = answer.user;
            password = answer.password;
        }
        return {answer.result, answer.result == DIALOG_FAILED ? dialogFailure : SystemFailure{}};
    }
    ShownProgress ShowProgress(const ProgressContent& content) override
    {
        // For progress events, text carries the heading and caption the count.
        events.push_back({"progress+", content.heading, content.count, 0, content});
        ++openDialogs;
        ++dialogsShown;
        // A failed dialog still leaves its "progress+" event and its count in dialogsShown. No
        // View exists to undo openDialogs on destruction, so it is taken back here, and no
        // "progress-" follows.
        if (failProgress) {
            --openDialogs;
            return {nullptr, dialogFailure};
        }
        auto view = std::make_unique<View>(*this, content.onCancelClicked);
        // Taken before the move: the caller then owns the view, and this plain pointer stays valid
        // until the view's destructor clears it.
        current = view.get();
        return {std::move(view), {}};
    }

    // Presses Cancel in the progress dialog that is up.
    void PressCancel()
    {
        // With no dialog up, the press does nothing and is not counted.
        if (current) {
            current->Cancel();
            cancelClicks++;
        }
    }

    std::vector<UiEvent> Messages() const
    {
        std::vector<UiEvent> out;
        for (const auto& e : events)
            if (e.kind == "message")
                out.push_back(e);
        return out;
    }

    bool prepared = false;
    std::optional<bool> desktopVisible = true;
    bool failProgress = false;
    // Why a dialog that fails (failProgress, a prompt answered DIALOG_FAILED) could not be made.
    SystemFailure dialogFailure{L"CreateDialogIndirectParamW", 1813};
    // FakeConsole copies this into each ConsoleCall, which shows whether a dialog was up when that
    // console started.
    int openDialogs = 0;
    int dialogsShown = 0;
    int cancelClicks = 0;
    View* current = nullptr;
    std::vector<UiEvent> events;
    // Used up front to back, one per prompt.
    std::deque<PromptAnswer> promptAnswers;
    std::vector<std::wstring> promptShownPasswords;
    std::vector<int> quitCodes;
    // Every language the run set, in order.
    std::vector<UiLanguage> languages;
    std::function<void()> onMessage;
};

}  // namespace libranto::testing
