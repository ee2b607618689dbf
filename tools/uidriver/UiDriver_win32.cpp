// uidriver.exe: looks at and operates the windows of other programs under the same Wine,
// the way a person at the screen would, for the end-to-end scenarios.
//
// Persistent mode (no arguments): one JSON command per line on stdin, one JSON answer per
// line on stdout, flushed after each, so a scenario pays Wine's start-up once.
// One-shot mode: `uidriver.exe '{"cmd":"list"}'` or `uidriver.exe find caption=Title
// timeout_ms=2000` (key=value pairs; all-digit values are numbers).
//
// Every answer carries "ok"; a failed command says why in "error". Waiting commands poll
// every 50 ms up to their "timeout_ms" (default 5000) and never sleep a fixed time.

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Json_win32.h"
#include "winapp/OwnedHandle_win32.h"

using uidriver::JsonValue;
using uidriver::JsonWriter;

namespace {

constexpr DWORD kPollMs = 50;
constexpr double kDefaultTimeoutMs = 5000;
constexpr UINT kSendTimeoutMs = 2000;  // a hung target must not hang the driver

// ---- small helpers -------------------------------------------------------------------

struct Request {
    const JsonValue& json;
    bool Has(const wchar_t* key) const { return json.Find(key) != nullptr; }
    std::wstring Str(const wchar_t* key, const std::wstring& fallback = L"") const
    {
        const JsonValue* v = json.Find(key);
        return v && v->kind == JsonValue::Kind::String ? v->text : fallback;
    }
    double Num(const wchar_t* key, double fallback) const
    {
        const JsonValue* v = json.Find(key);
        return v && v->kind == JsonValue::Kind::Number ? v->number : fallback;
    }
    bool Flag(const wchar_t* key, bool fallback) const
    {
        const JsonValue* v = json.Find(key);
        return v && v->kind == JsonValue::Kind::Bool ? v->b : fallback;
    }
    HWND Hwnd(const wchar_t* key = L"hwnd") const { return reinterpret_cast<HWND>(static_cast<intptr_t>(Num(key, 0))); }
    DWORD TimeoutMs() const { return static_cast<DWORD>(std::max(0.0, Num(L"timeout_ms", kDefaultTimeoutMs))); }
};

int64_t HwndValue(HWND h)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(h));
}

JsonWriter Ok()
{
    JsonWriter w;
    w.BeginObject().Key(L"ok").Bool(true);
    return w;
}

std::string Fail(const std::wstring& error)
{
    JsonWriter w;
    w.BeginObject().Key(L"ok").Bool(false).Key(L"error").String(error).EndObject();
    return w.Text();
}

// Polls `done` every 50 ms until it holds or the time limit passes; checks once at least.
bool PollUntil(DWORD timeoutMs, const std::function<bool()>& done)
{
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (true) {
        if (done())
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(kPollMs);
    }
}

std::wstring ClassOf(HWND h)
{
    // Window class names are at most 256 characters long.
    wchar_t buf[257] = {};
    int n = GetClassNameW(h, buf, 257);
    return std::wstring(buf, static_cast<size_t>(n > 0 ? n : 0));
}

// The caption the window manager keeps; sends no message, so a busy target cannot stall us.
std::wstring StoredText(HWND h)
{
    std::vector<wchar_t> buf(256);
    while (true) {
        int n = InternalGetWindowText(h, buf.data(), static_cast<int>(buf.size()));
        if (n < static_cast<int>(buf.size()) - 1)
            return std::wstring(buf.data(), static_cast<size_t>(n > 0 ? n : 0));
        buf.resize(buf.size() * 4);
    }
}

// The text the control itself answers (an edit box's contents), whole, any length. Falls
// back to the stored caption when the target does not answer in time.
std::wstring ControlText(HWND h, bool* answered = nullptr)
{
    if (answered)
        *answered = false;
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length))
        return StoredText(h);
    // The text may grow between the two messages: retry with a larger buffer when it filled up.
    size_t capacity = static_cast<size_t>(length) + 1;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::vector<wchar_t> buf(capacity + 1, L'\0');
        DWORD_PTR copied = 0;
        if (!SendMessageTimeoutW(h, WM_GETTEXT, capacity, reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG,
                                 kSendTimeoutMs, &copied))
            return StoredText(h);
        if (copied + 1 < capacity || attempt == 3) {
            if (answered)
                *answered = true;
            return std::wstring(buf.data(), std::min<size_t>(copied, capacity));
        }
        capacity *= 2;
    }
    return std::wstring();
}

DWORD ProcessOf(HWND h, DWORD* thread = nullptr)
{
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(h, &pid);
    if (thread)
        *thread = tid;
    return pid;
}

std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> out;
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

std::vector<HWND> ChildWindows(HWND parent)
{
    std::vector<HWND> out;
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

struct WindowFilter {
    std::wstring caption;
    bool bCaption = false;
    std::wstring className;
    bool bVisibleOnly = true;
    DWORD pid = 0;

    static WindowFilter From(const Request& r)
    {
        WindowFilter f;
        f.bCaption = r.Has(L"caption");
        f.caption = r.Str(L"caption");
        f.className = r.Str(L"class");
        f.bVisibleOnly = r.Flag(L"visible", true);
        f.pid = static_cast<DWORD>(r.Num(L"pid", 0));
        return f;
    }
    bool Matches(HWND h) const
    {
        if (bVisibleOnly && !IsWindowVisible(h))
            return false;
        if (pid != 0 && ProcessOf(h) != pid)
            return false;
        if (!className.empty() && ClassOf(h) != className)
            return false;
        if (bCaption && StoredText(h) != caption)
            return false;
        return true;
    }
    std::vector<HWND> All() const
    {
        std::vector<HWND> out;
        for (HWND h : TopLevelWindows())
            if (Matches(h))
                out.push_back(h);
        return out;
    }
};

void WriteRect(JsonWriter& w, HWND h)
{
    RECT r = {};
    GetWindowRect(h, &r);
    w.Key(L"rect").BeginArray().Int(r.left).Int(r.top).Int(r.right).Int(r.bottom).EndArray();
}

bool HasIcon(HWND h)
{
    DWORD_PTR icon = 0;
    for (WPARAM kind : std::initializer_list<WPARAM>{ICON_BIG, ICON_SMALL, ICON_SMALL2}) {
        if (SendMessageTimeoutW(h, WM_GETICON, kind, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &icon) && icon)
            return true;
    }
    return GetClassLongPtrW(h, GCLP_HICON) != 0 || GetClassLongPtrW(h, GCLP_HICONSM) != 0;
}

void WriteWindow(JsonWriter& w, HWND h)
{
    DWORD tid = 0;
    DWORD pid = ProcessOf(h, &tid);
    w.BeginObject()
        .Key(L"hwnd")
        .Int(HwndValue(h))
        .Key(L"caption")
        .String(StoredText(h))
        .Key(L"class")
        .String(ClassOf(h))
        .Key(L"visible")
        .Bool(IsWindowVisible(h) != FALSE)
        .Key(L"enabled")
        .Bool(IsWindowEnabled(h) != FALSE)
        .Key(L"owner")
        .Int(HwndValue(GetWindow(h, GW_OWNER)))
        .Key(L"pid")
        .Int(pid)
        .Key(L"tid")
        .Int(tid)
        .Key(L"style")
        .Int(static_cast<uint32_t>(GetWindowLongPtrW(h, GWL_STYLE)))
        .Key(L"exstyle")
        .Int(static_cast<uint32_t>(GetWindowLongPtrW(h, GWL_EXSTYLE)));
    WriteRect(w, h);
    w.EndObject();
}

// A control named by "hwnd" alone, or by "hwnd" (its dialog) plus "id", or plus "text" (a
// button's caption, '&' mnemonics ignored).
HWND ResolveControl(const Request& r, std::wstring& error)
{
    HWND h = r.Hwnd();
    if (!IsWindow(h)) {
        error = L"no such window";
        return nullptr;
    }
    if (r.Has(L"id")) {
        HWND c = GetDlgItem(h, static_cast<int>(r.Num(L"id", 0)));
        if (!c)
            error = L"no control with that id";
        return c;
    }
    if (r.Has(L"text")) {
        auto strip = [](std::wstring s) {
            s.erase(std::remove(s.begin(), s.end(), L'&'), s.end());
            return s;
        };
        std::wstring wanted = strip(r.Str(L"text"));
        for (HWND c : ChildWindows(h))
            if (strip(StoredText(c)) == wanted || strip(ControlText(c)) == wanted)
                return c;
        error = L"no control with that text";
        return nullptr;
    }
    return h;
}

// ---- commands ------------------------------------------------------------------------

std::string CmdList(const Request& r)
{
    WindowFilter f = WindowFilter::From(r);
    f.bVisibleOnly = r.Flag(L"visible", false);  // listing shows hidden windows unless asked
    JsonWriter w = Ok();
    w.Key(L"windows").BeginArray();
    for (HWND h : f.All())
        WriteWindow(w, h);
    w.EndArray().EndObject();
    return w.Text();
}

std::string CmdFind(const Request& r)
{
    WindowFilter f = WindowFilter::From(r);
    std::vector<HWND> found;
    PollUntil(r.TimeoutMs(), [&] {
        found = f.All();
        return !found.empty();
    });
    if (found.empty())
        return Fail(L"timeout: no such window");
    JsonWriter w = Ok();
    w.Key(L"hwnd").Int(HwndValue(found.front()));
    w.Key(L"all").BeginArray();
    for (HWND h : found)
        w.Int(HwndValue(h));
    w.EndArray();
    w.Key(L"window");
    WriteWindow(w, found.front());
    w.EndObject();
    return w.Text();
}

std::string CmdWaitGone(const Request& r)
{
    bool gone = false;
    if (r.Has(L"hwnd")) {
        HWND h = r.Hwnd();
        bool hiddenIsGone = r.Flag(L"or_hidden", false);
        gone = PollUntil(r.TimeoutMs(), [&] { return !IsWindow(h) || (hiddenIsGone && !IsWindowVisible(h)); });
    } else {
        WindowFilter f = WindowFilter::From(r);
        gone = PollUntil(r.TimeoutMs(), [&] { return f.All().empty(); });
    }
    if (!gone)
        return Fail(L"timeout: window still there");
    JsonWriter w = Ok();
    w.EndObject();
    return w.Text();
}

std::string CmdInfo(const Request& r)
{
    HWND h = r.Hwnd();
    if (!IsWindow(h)) {
        JsonWriter w = Ok();
        w.Key(L"exists").Bool(false).EndObject();
        return w.Text();
    }
    JsonWriter w = Ok();
    w.Key(L"exists").Bool(true);
    w.Key(L"window");
    WriteWindow(w, h);
    w.Key(L"parent").Int(HwndValue(GetAncestor(h, GA_PARENT) == GetDesktopWindow() ? nullptr : GetParent(h)));
    w.Key(L"foreground").Bool(GetForegroundWindow() == h);
    w.Key(L"has_icon").Bool(HasIcon(h));
    w.EndObject();
    return w.Text();
}

std::string CmdControls(const Request& r)
{
    HWND parent = r.Hwnd();
    if (!IsWindow(parent))
        return Fail(L"no such window");
    DWORD tid = 0;
    ProcessOf(parent, &tid);
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    HWND focus = GetGUIThreadInfo(tid, &gui) ? gui.hwndFocus : nullptr;

    JsonWriter w = Ok();
    w.Key(L"controls").BeginArray();
    for (HWND c : ChildWindows(parent)) {
        std::wstring cls = ClassOf(c);
        LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
        w.BeginObject()
            .Key(L"hwnd")
            .Int(HwndValue(c))
            .Key(L"parent")
            .Int(HwndValue(GetParent(c)))
            .Key(L"id")
            .Int(GetDlgCtrlID(c))
            .Key(L"class")
            .String(cls)
            .Key(L"text")
            .String(ControlText(c))
            .Key(L"visible")
            .Bool(IsWindowVisible(c) != FALSE)
            .Key(L"enabled")
            .Bool(IsWindowEnabled(c) != FALSE)
            .Key(L"focused")
            .Bool(c == focus)
            .Key(L"style")
            .Int(static_cast<uint32_t>(style))
            .Key(L"exstyle")
            .Int(static_cast<uint32_t>(GetWindowLongPtrW(c, GWL_EXSTYLE)));
        WriteRect(w, c);
        if (_wcsicmp(cls.c_str(), PROGRESS_CLASSW) == 0) {
            // lParam 0: the limit comes back as the result, since a pointer cannot cross processes.
            DWORD_PTR low = 0, high = 0, pos = 0;
            SendMessageTimeoutW(c, PBM_GETRANGE, TRUE, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &low);
            SendMessageTimeoutW(c, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &high);
            SendMessageTimeoutW(c, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &pos);
            w.Key(L"range").BeginArray().Int(static_cast<int32_t>(low)).Int(static_cast<int32_t>(high)).EndArray();
            w.Key(L"pos").Int(static_cast<int32_t>(pos));
        } else if (_wcsicmp(cls.c_str(), L"Button") == 0) {
            LONG type = static_cast<LONG>(style & BS_TYPEMASK);
            if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE) {
                DWORD_PTR check = 0;
                SendMessageTimeoutW(c, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &check);
                w.Key(L"checked").Int(static_cast<int64_t>(check));
            }
        }
        w.EndObject();
    }
    w.EndArray().EndObject();
    return w.Text();
}

std::string CmdGetText(const Request& r)
{
    std::wstring error;
    HWND c = ResolveControl(r, error);
    if (!c)
        return Fail(error);
    bool answered = false;
    std::wstring text = ControlText(c, &answered);
    JsonWriter w = Ok();
    w.Key(L"text").String(text).Key(L"answered").Bool(answered).EndObject();
    return w.Text();
}

std::string CmdSetText(const Request& r)
{
    std::wstring error;
    HWND c = ResolveControl(r, error);
    if (!c)
        return Fail(error);
    if (!r.Has(L"value"))
        return Fail(L"set_text needs \"value\"");
    if (!r.Flag(L"force", false) && (!IsWindowVisible(c) || !IsWindowEnabled(c)))
        return Fail(L"control is hidden or disabled");
    std::wstring value = r.Str(L"value");
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()), SMTO_ABORTIFHUNG,
                             kSendTimeoutMs, &result))
        return Fail(L"target did not answer WM_SETTEXT");
    if (!result)
        return Fail(L"WM_SETTEXT refused");
    JsonWriter w = Ok();
    w.Key(L"text").String(ControlText(c)).EndObject();
    return w.Text();
}

std::string CmdClick(const Request& r)
{
    std::wstring error;
    HWND button = ResolveControl(r, error);
    if (!button)
        return Fail(error);
    HWND parent = GetParent(button);
    HWND top = GetAncestor(button, GA_ROOT);
    if (!parent)
        return Fail(L"not a child control");
    // A person cannot press what is hidden or disabled, nor anything in a disabled window.
    if (!r.Flag(L"force", false)) {
        if (!IsWindowVisible(button) || !IsWindowEnabled(button))
            return Fail(L"button is hidden or disabled");
        if (!IsWindowEnabled(top))
            return Fail(L"window is disabled");
    }
    std::wstring method = r.Str(L"method", L"command");
    BOOL posted = FALSE;
    if (method == L"command") {
        // Posted to the parent: works for modal dialogs and message boxes alike and needs
        // neither focus nor mouse capture in the target.
        posted = PostMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                              reinterpret_cast<LPARAM>(button));
    } else if (method == L"bm_click") {
        posted = PostMessageW(button, BM_CLICK, 0, 0);
    } else {
        return Fail(L"method is \"command\" or \"bm_click\"");
    }
    if (!posted)
        return Fail(L"PostMessage failed");
    JsonWriter w = Ok();
    w.Key(L"button").Int(HwndValue(button)).Key(L"id").Int(GetDlgCtrlID(button)).EndObject();
    return w.Text();
}

std::string CmdClose(const Request& r)
{
    HWND h = r.Hwnd();
    if (!IsWindow(h))
        return Fail(L"no such window");
    if (!PostMessageW(h, WM_CLOSE, 0, 0))
        return Fail(L"PostMessage failed");
    JsonWriter w = Ok();
    w.EndObject();
    return w.Text();
}

// Brings a window to the foreground, as a person's click on it would.
std::string CmdActivate(const Request& r)
{
    HWND h = r.Hwnd();
    if (!IsWindow(h))
        return Fail(L"no such window");
    if (!SetForegroundWindow(h))
        return Fail(L"SetForegroundWindow failed");
    JsonWriter w = Ok();
    w.Key(L"foreground").Int(HwndValue(GetForegroundWindow()));
    w.EndObject();
    return w.Text();
}

// Moves a window (x, y) and puts it on top of the others, for a picture of it.
std::string CmdMove(const Request& r)
{
    HWND h = r.Hwnd();
    if (!IsWindow(h))
        return Fail(L"no such window");
    if (!SetWindowPos(h, HWND_TOP, static_cast<int>(r.Num(L"x", 0)), static_cast<int>(r.Num(L"y", 0)), 0, 0,
                      SWP_NOSIZE | SWP_NOACTIVATE))
        return Fail(L"SetWindowPos failed");
    JsonWriter w = Ok();
    w.EndObject();
    return w.Text();
}

std::string CmdActive(const Request& r)
{
    JsonWriter w = Ok();
    w.Key(L"foreground").Int(HwndValue(GetForegroundWindow()));
    if (r.Has(L"hwnd")) {
        HWND h = r.Hwnd();
        if (!IsWindow(h))
            return Fail(L"no such window");
        DWORD tid = 0;
        ProcessOf(h, &tid);
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        if (GetGUIThreadInfo(tid, &gui)) {
            w.Key(L"active").Int(HwndValue(gui.hwndActive));
            w.Key(L"focus").Int(HwndValue(gui.hwndFocus));
            w.Key(L"capture").Int(HwndValue(gui.hwndCapture));
        }
        w.Key(L"enabled").Bool(IsWindowEnabled(h) != FALSE);
    }
    w.EndObject();
    return w.Text();
}

std::string CmdMessageBox(const Request& r)
{
    WindowFilter f = WindowFilter::From(r);
    if (f.className.empty())
        f.className = L"#32770";
    std::vector<HWND> found;
    HWND text = nullptr;
    // The box counts once its text control exists: the window may be found mid-creation.
    PollUntil(r.TimeoutMs(), [&] {
        found = f.All();
        text = found.empty() ? nullptr : GetDlgItem(found.front(), 0xFFFF);
        return text != nullptr;
    });
    if (!text)
        return Fail(found.empty() ? L"timeout: no such message box" : L"window has no message text");
    HWND box = found.front();
    JsonWriter w = Ok();
    w.Key(L"hwnd").Int(HwndValue(box));
    w.Key(L"caption").String(StoredText(box));
    w.Key(L"text").String(ControlText(text));
    w.Key(L"owner").Int(HwndValue(GetWindow(box, GW_OWNER)));
    w.Key(L"buttons").BeginArray();
    for (HWND c : ChildWindows(box)) {
        if (_wcsicmp(ClassOf(c).c_str(), L"Button") != 0 || !IsWindowVisible(c))
            continue;
        w.BeginObject().Key(L"id").Int(GetDlgCtrlID(c)).Key(L"text").String(StoredText(c)).EndObject();
    }
    w.EndArray();
    w.Key(L"has_icon_control").Bool([&] {
        for (HWND c : ChildWindows(box))
            if ((GetWindowLongPtrW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                _wcsicmp(ClassOf(c).c_str(), L"Static") == 0)
                return IsWindowVisible(c) != FALSE && SendMessageW(c, STM_GETICON, 0, 0) != 0;
        return false;
    }());
    w.EndObject();
    return w.Text();
}

// ---- processes: started here so that the full 32-bit exit status can be read -----------

std::map<DWORD, HANDLE> g_started;

// Windows argument rules: quote when blank, tab or quote (or empty); double the
// backslashes that precede a quote, escape the quote.
std::wstring QuoteArgument(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(backslashes * 2 + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

HANDLE OpenInheritable(const std::wstring& path)
{
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    if (path.empty())
        return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                           0, nullptr);
    return CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_ALWAYS, 0,
                       nullptr);
}

std::string CmdStart(const Request& r)
{
    std::wstring commandLine = r.Str(L"cmdline");
    if (const JsonValue* argv = r.json.Find(L"argv"); argv && argv->kind == JsonValue::Kind::Array) {
        commandLine.clear();
        for (const JsonValue& a : argv->items) {
            if (!commandLine.empty())
                commandLine.push_back(L' ');
            commandLine += QuoteArgument(a.text);
        }
    }
    if (commandLine.empty())
        return Fail(L"start needs \"argv\" or \"cmdline\"");
    std::wstring cwd = r.Str(L"cwd");
    // The child's standard handles never reach our own stdout: that pipe carries the protocol.
    HANDLE in = OpenInheritable(L"");
    HANDLE out = OpenInheritable(r.Str(L"output"));
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) {
        if (in != INVALID_HANDLE_VALUE)
            CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        return Fail(L"cannot open the child's standard handles");
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write to the command line: hand it a copy it owns.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    BOOL created = CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
    DWORD lastError = GetLastError();
    CloseHandle(in);
    CloseHandle(out);
    if (!created)
        return Fail(L"CreateProcessW failed, error " + std::to_wstring(lastError));
    CloseHandle(pi.hThread);
    g_started[pi.dwProcessId] = pi.hProcess;
    JsonWriter w = Ok();
    w.Key(L"pid").Int(pi.dwProcessId).Key(L"cmdline").String(commandLine).EndObject();
    return w.Text();
}

std::string CmdWaitExit(const Request& r)
{
    DWORD pid = static_cast<DWORD>(r.Num(L"pid", 0));
    auto it = g_started.find(pid);
    if (it == g_started.end())
        return Fail(L"no process started with that pid");
    DWORD wait = WaitForSingleObject(it->second, r.TimeoutMs());
    if (wait != WAIT_OBJECT_0)
        return Fail(L"timeout: process still running");
    DWORD code = 0;
    GetExitCodeProcess(it->second, &code);
    JsonWriter w = Ok();
    w.Key(L"exit_code").Int(code).Key(L"exit_code_signed").Int(static_cast<int32_t>(code)).EndObject();
    return w.Text();
}

struct ProcessEntry {
    DWORD pid, ppid;
    std::wstring exe;
};

std::vector<ProcessEntry> Processes()
{
    std::vector<ProcessEntry> out;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return out;
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof pe;
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe))
        out.push_back({pe.th32ProcessID, pe.th32ParentProcessID, pe.szExeFile});
    CloseHandle(snap);
    return out;
}

std::string CmdProcesses(const Request&)
{
    JsonWriter w = Ok();
    w.Key(L"processes").BeginArray();
    for (const ProcessEntry& p : Processes())
        w.BeginObject().Key(L"pid").Int(p.pid).Key(L"ppid").Int(p.ppid).Key(L"exe").String(p.exe).EndObject();
    w.EndArray().EndObject();
    return w.Text();
}

// Ends a process and, with "tree", every process it started (children first found by the
// parent ids of one snapshot).
std::string CmdTerminate(const Request& r)
{
    DWORD root = static_cast<DWORD>(r.Num(L"pid", 0));
    UINT code = static_cast<UINT>(r.Num(L"code", 1));
    std::vector<DWORD> victims = {root};
    if (r.Flag(L"tree", true)) {
        std::vector<ProcessEntry> all = Processes();
        for (size_t i = 0; i < victims.size(); ++i)
            for (const ProcessEntry& p : all)
                if (p.ppid == victims[i] && p.pid != GetCurrentProcessId() &&
                    std::find(victims.begin(), victims.end(), p.pid) == victims.end())
                    victims.push_back(p.pid);
    }
    JsonWriter w = Ok();
    w.Key(L"terminated").BeginArray();
    for (DWORD pid : victims) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!h)
            continue;
        // A process that has already ended is no leftover (its handle may still be open here).
        if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT && TerminateProcess(h, code)) {
            WaitForSingleObject(h, 5000);
            w.Int(pid);
        }
        CloseHandle(h);
    }
    w.EndArray().EndObject();
    return w.Text();
}

// ---- the registry, 64-bit view -------------------------------------------------------
// The scenarios read and write many values; one `wine reg` each would start a process each.

struct RegistryPath {
    HKEY root = nullptr;
    std::wstring subkey;
};

// The request's "key" ("HKLM\\Software\\...", the roots short or long); nullopt for another root.
std::optional<RegistryPath> KeyOf(const Request& r)
{
    static const std::pair<const wchar_t*, HKEY> roots[] = {
        {L"HKLM", HKEY_LOCAL_MACHINE}, {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {L"HKCU", HKEY_CURRENT_USER},  {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {L"HKCR", HKEY_CLASSES_ROOT},  {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {L"HKU", HKEY_USERS},          {L"HKEY_USERS", HKEY_USERS},
    };
    const std::wstring key = r.Str(L"key");
    const size_t slash = key.find(L'\\');
    const std::wstring root = key.substr(0, slash);
    for (const auto& [name, handle] : roots) {
        if (CompareStringOrdinal(root.c_str(), -1, name, -1, TRUE) == CSTR_EQUAL)
            return RegistryPath{handle, slash == std::wstring::npos ? L"" : key.substr(slash + 1)};
    }
    return std::nullopt;
}

std::string UnknownRoot(const Request& r)
{
    return Fail(L"unknown root key in \"" + r.Str(L"key") + L"\"");
}

std::string RegFail(const wchar_t* what, LSTATUS status)
{
    return Fail(std::wstring(what) + L" failed with error " + std::to_wstring(status));
}

LSTATUS OpenKey(const RegistryPath& path, REGSAM access, libranto::OwnedKey& key)
{
    return RegOpenKeyExW(path.root, path.subkey.c_str(), 0, access | KEY_WOW64_64KEY, key.Put());
}

const wchar_t* TypeName(DWORD type)
{
    switch (type) {
    case REG_SZ: return L"REG_SZ";
    case REG_EXPAND_SZ: return L"REG_EXPAND_SZ";
    case REG_MULTI_SZ: return L"REG_MULTI_SZ";
    case REG_DWORD: return L"REG_DWORD";
    case REG_QWORD: return L"REG_QWORD";
    case REG_BINARY: return L"REG_BINARY";
    default: return L"REG_NONE";
    }
}

std::wstring TextOf(const std::vector<BYTE>& data)
{
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    return text;
}

std::vector<BYTE> BytesOf(const std::wstring& text)  // with its terminator
{
    const auto* first = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(first, first + (text.size() + 1) * sizeof(wchar_t));
}

// {key, name} -> {found, type, value}: numbers as numbers, REG_MULTI_SZ as its non-empty
// strings, binary data as upper-case hex, text as it is. name "" is the key's default value.
std::string CmdRegQuery(const Request& r)
{
    const std::optional<RegistryPath> path = KeyOf(r);
    if (!path)
        return UnknownRoot(r);
    libranto::OwnedKey key;
    LSTATUS status = OpenKey(*path, KEY_QUERY_VALUE, key);
    const std::wstring name = r.Str(L"name");
    DWORD type = 0;
    std::vector<BYTE> data;
    if (status == ERROR_SUCCESS) {
        DWORD size = 0;
        status = RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size);
        while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
            data.resize(size);
            status = RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, data.data(), &size);
            if (status == ERROR_SUCCESS) {
                data.resize(size);
                break;
            }
        }
    }
    JsonWriter w = Ok();
    if (status == ERROR_FILE_NOT_FOUND) {
        w.Key(L"found").Bool(false).EndObject();
        return w.Text();
    }
    if (status != ERROR_SUCCESS)
        return RegFail(L"reading the value", status);
    w.Key(L"found").Bool(true).Key(L"type").String(TypeName(type)).Key(L"value");
    if (type == REG_DWORD || type == REG_QWORD) {
        uint64_t number = 0;
        std::memcpy(&number, data.data(), std::min(data.size(), sizeof number));
        w.Int(static_cast<int64_t>(number));
    } else if (type == REG_MULTI_SZ) {
        w.BeginArray();
        const std::wstring all = TextOf(data);
        for (size_t start = 0; start < all.size();) {
            const size_t end = std::min(all.find(L'\0', start), all.size());
            if (end > start)
                w.String(all.substr(start, end - start));
            start = end + 1;
        }
        w.EndArray();
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        const std::wstring value = TextOf(data);
        w.String(value.substr(0, value.find(L'\0')));
    } else {
        static const wchar_t digits[] = L"0123456789ABCDEF";
        std::wstring hex;
        for (BYTE b : data) {
            hex.push_back(digits[b >> 4]);
            hex.push_back(digits[b & 15]);
        }
        w.String(hex);
    }
    w.EndObject();
    return w.Text();
}

// {key, name?, type, data?}: creates the key, and with a name sets that value. Numbers are
// numbers; REG_MULTI_SZ takes an array of strings; REG_BINARY a hex string.
std::string CmdRegSet(const Request& r)
{
    const std::optional<RegistryPath> path = KeyOf(r);
    if (!path)
        return UnknownRoot(r);
    libranto::OwnedKey key;
    LSTATUS status = RegCreateKeyExW(path->root, path->subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                                     nullptr, key.Put(), nullptr);
    if (status != ERROR_SUCCESS)
        return RegFail(L"RegCreateKeyExW", status);
    if (r.Has(L"name")) {
        static const std::map<std::wstring, DWORD> kinds = {
            {L"REG_SZ", REG_SZ},       {L"REG_EXPAND_SZ", REG_EXPAND_SZ}, {L"REG_MULTI_SZ", REG_MULTI_SZ},
            {L"REG_DWORD", REG_DWORD}, {L"REG_QWORD", REG_QWORD},         {L"REG_BINARY", REG_BINARY},
        };
        const std::wstring type = r.Str(L"type", L"REG_SZ");
        const auto kind = kinds.find(type);
        if (kind == kinds.end())
            return Fail(L"unknown value type " + type);
        std::vector<BYTE> bytes;
        if (kind->second == REG_DWORD || kind->second == REG_QWORD) {
            const auto number = static_cast<uint64_t>(static_cast<int64_t>(r.Num(L"data", 0)));
            bytes.resize(kind->second == REG_DWORD ? 4 : 8);
            std::memcpy(bytes.data(), &number, bytes.size());  // little-endian: the low bytes first
        } else if (kind->second == REG_MULTI_SZ) {
            std::wstring all;
            if (const JsonValue* items = r.json.Find(L"data"); items && items->kind == JsonValue::Kind::Array)
                for (const JsonValue& item : items->items)
                    all += item.text + L'\0';
            bytes = BytesOf(all);  // the list's closing terminator
        } else if (kind->second == REG_BINARY) {
            const std::wstring hex = r.Str(L"data");
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        } else {
            bytes = BytesOf(r.Str(L"data"));
        }
        status = RegSetValueExW(key.Get(), r.Str(L"name").c_str(), 0, kind->second, bytes.data(),
                                static_cast<DWORD>(bytes.size()));
        if (status != ERROR_SUCCESS)
            return RegFail(L"RegSetValueExW", status);
    }
    JsonWriter w = Ok();
    w.EndObject();
    return w.Text();
}

// {key, name?} -> {existed}: with a name that value, without one the whole key and its subkeys.
std::string CmdRegDelete(const Request& r)
{
    const std::optional<RegistryPath> path = KeyOf(r);
    if (!path)
        return UnknownRoot(r);
    const bool oneValue = r.Has(L"name");
    libranto::OwnedKey key;
    LSTATUS status = OpenKey(*path, oneValue ? KEY_SET_VALUE : KEY_ALL_ACCESS, key);
    if (status == ERROR_SUCCESS && oneValue) {
        status = RegDeleteValueW(key.Get(), r.Str(L"name").c_str());
    } else if (status == ERROR_SUCCESS) {
        status = RegDeleteTreeW(key.Get(), nullptr);
        key.Reset();
        if (status == ERROR_SUCCESS)
            status = RegDeleteKeyExW(path->root, path->subkey.c_str(), KEY_WOW64_64KEY, 0);
    }
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return RegFail(L"deleting", status);
    JsonWriter w = Ok();
    w.Key(L"existed").Bool(status == ERROR_SUCCESS).EndObject();
    return w.Text();
}

std::string CmdRegKeyExists(const Request& r)
{
    const std::optional<RegistryPath> path = KeyOf(r);
    if (!path)
        return UnknownRoot(r);
    libranto::OwnedKey key;
    const LSTATUS status = OpenKey(*path, KEY_READ, key);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return RegFail(L"RegOpenKeyExW", status);
    JsonWriter w = Ok();
    w.Key(L"exists").Bool(status == ERROR_SUCCESS).EndObject();
    return w.Text();
}

std::string Dispatch(const JsonValue& json, bool& quit)
{
    if (json.kind != JsonValue::Kind::Object)
        return Fail(L"a command is a JSON object");
    Request r{json};
    std::wstring cmd = r.Str(L"cmd");
    if (cmd == L"ping") {
        JsonWriter w = Ok();
        w.Key(L"pid").Int(GetCurrentProcessId()).EndObject();
        return w.Text();
    }
    if (cmd == L"quit") {
        quit = true;
        JsonWriter w = Ok();
        w.EndObject();
        return w.Text();
    }
    static const std::map<std::wstring, std::string (*)(const Request&)> commands = {
        {L"list", CmdList},
        {L"find", CmdFind},
        {L"wait_gone", CmdWaitGone},
        {L"info", CmdInfo},
        {L"controls", CmdControls},
        {L"get_text", CmdGetText},
        {L"set_text", CmdSetText},
        {L"click", CmdClick},
        {L"close", CmdClose},
        {L"active", CmdActive},
        {L"activate", CmdActivate},
        {L"move", CmdMove},
        {L"message_box", CmdMessageBox},
        {L"start", CmdStart},
        {L"wait_exit", CmdWaitExit},
        {L"processes", CmdProcesses},
        {L"terminate", CmdTerminate},
        {L"reg_query", CmdRegQuery},
        {L"reg_set", CmdRegSet},
        {L"reg_delete", CmdRegDelete},
        {L"reg_key_exists", CmdRegKeyExists},
    };
    auto it = commands.find(cmd);
    if (it == commands.end())
        return Fail(L"unknown command \"" + cmd + L"\"");
    return it->second(r);
}

std::string ToUtf8(const std::wstring& w)
{
    if (w.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool WriteLine(HANDLE out, std::string line)
{
    line.push_back('\n');
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(out, p, static_cast<DWORD>(left), &written, nullptr) || written == 0)
            return false;
        p += written;
        left -= written;
    }
    FlushFileBuffers(out);
    return true;
}

std::string Handle(const std::string& line, bool& quit)
{
    JsonValue json;
    std::wstring error;
    if (!ParseJson(line, json, error))
        return Fail(L"bad JSON: " + error);
    return Dispatch(json, quit);
}

// One-shot arguments: a JSON object, or a command name followed by key=value pairs.
std::string OneShotLine(int argc, wchar_t** argv)
{
    std::wstring first = argv[1];
    if (!first.empty() && first[0] == L'{')
        return ToUtf8(first);
    std::wstring json = L"{\"cmd\":" + std::wstring(L"\"") + first + L"\"";
    for (int i = 2; i < argc; ++i) {
        std::wstring arg = argv[i];
        size_t eq = arg.find(L'=');
        if (eq == std::wstring::npos)
            continue;
        std::wstring key = arg.substr(0, eq), value = arg.substr(eq + 1);
        bool number = !value.empty() && value.find_first_not_of(L"0123456789") == std::wstring::npos;
        bool literal = value == L"true" || value == L"false";
        std::string escaped = uidriver::EscapeJsonString(value);
        json += L"," + std::wstring(L"\"") + key + L"\":" +
                (number || literal ? value : std::wstring(escaped.begin(), escaped.end()));
    }
    return ToUtf8(json + L"}");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // Our own pipes must not leak into the programs we start.
    SetHandleInformation(in, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(GetStdHandle(STD_ERROR_HANDLE), HANDLE_FLAG_INHERIT, 0);

    bool quit = false;
    if (argc > 1) {
        std::string answer = Handle(OneShotLine(argc, argv), quit);
        WriteLine(out, answer);
        return answer.rfind("{\"ok\":true", 0) == 0 ? 0 : 1;
    }

    std::string pending;
    char chunk[4096];
    while (!quit) {
        DWORD got = 0;
        if (!ReadFile(in, chunk, sizeof chunk, &got, nullptr) || got == 0)
            break;  // end of input
        pending.append(chunk, got);
        size_t nl;
        while (!quit && (nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos)
                continue;
            if (!WriteLine(out, Handle(line, quit)))
                return 2;
        }
    }
    for (auto& [pid, h] : g_started)
        CloseHandle(h);
    return 0;
}
