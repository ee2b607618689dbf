// The Win32 user interface under Wine: the resources as linked into this program (strings,
// dialog templates, icon, version, manifest), the progress dialog, and the credential prompts
// answered by a timer that finds the prompt and presses its buttons like a person would.
#include "winapp/Windows_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LibrantoVersion.h"
#include "app/CancelMark.h"
#include "catalog/Catalog.h"
#include "env/RegistryApi_win32.h"
#include "tests/unit/TranslatedTexts.h"
#include "ui/CredentialDialogs_win32.h"
#include "ui/Language.h"
#include "ui/ProgressDialog_win32.h"
#include "ui/StringTable.h"
#include "ui/UserInterface_win32.h"
#include "winapp/Dialog_win32.h"

namespace libranto {
namespace {

// Also used by PromptDriver, once for the wait until the prompt is active and again from the
// answer on, so a stuck prompt can take about 20 seconds to be cancelled.
constexpr DWORD TIME_LIMIT_MS = 10000;

// Dispatches the thread's messages until done() holds or the time limit passes.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = TIME_LIMIT_MS)
{
    const ULONGLONG end = GetTickCount64() + limitMs;
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // limit, and one that comes true during the last dispatch still counts.
    while (!done()) {
        if (GetTickCount64() >= end)
            return false;
        // Wakes on a message or after 20 ms. The short wait matters for conditions that no message
        // announces, such as a pixel on the screen changing.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// Brings a window of this thread to the front and makes it the active one, as a person's click
// would; X focus may have gone elsewhere since it was shown.
bool Activate(HWND window)
{
    // A window that is already active is left alone, so repeated calls cause no further activation
    // messages.
    if (GetActiveWindow() != window) {
        SetForegroundWindow(window);
        SetActiveWindow(window);
    }
    // The state is read back because Windows may refuse to change the foreground window. Callers
    // try again on false: PumpUntil on its next round, PromptDriver on its next timer tick.
    return GetActiveWindow() == window;
}

std::wstring WindowText(HWND window)
{
    // The extra place is for the terminator GetWindowTextW writes. The count it returns leaves
    // that out, so the second resize gives the exact text, and a window without text gives an
    // empty string.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// WM_GETFONT gives null for a control that was never given a font. That is recorded as a failure
// and a zeroed LOGFONTW comes back, so the calling test goes on and fails on its own comparisons
// too.
LOGFONTW FontOf(HWND window)
{
    LOGFONTW font{};
    auto handle = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    EXPECT_NE(handle, nullptr);
    if (handle) {
        EXPECT_EQ(GetObjectW(handle, sizeof font, &font), static_cast<int>(sizeof font));
    }
    return font;
}

// Passing -1 makes the counts include the terminator, which the last resize takes off: "abc" is
// counted as 4 and ends as 3 characters. An empty text is counted as 1 and ends empty.
std::wstring Wide(const char* utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
    text.resize(static_cast<size_t>(length) - 1);
    return text;
}

// ---- String table --------------------------------------------------------------------

TEST(StringTable, EveryIdLoadsItsExactText)
{
    Win32UserInterface ui;
    // Pairs each id with the UTF-8 text macro of the same number. No language is set in this test,
    // so it also pins down that a new interface starts with these English texts.
    const struct {
        int id;
        const char* text;
    } table[] = {
        {IDS_NO_SERVER, IDS_TEXT_102},          {IDS_PRODUCT_NAME, IDS_TEXT_103},
        {IDS_IMPORTING, IDS_TEXT_104},          {IDS_MASTER_NOT_MIGRATED, IDS_TEXT_105},
        {IDS_COUNT_ONE, IDS_TEXT_106},          {IDS_COUNT_MANY, IDS_TEXT_107},
        {IDS_ALREADY_INSTALLED, IDS_TEXT_108},  {IDS_ERROR, IDS_TEXT_109},
        {IDS_CANNOT_STOP_IIS, IDS_TEXT_110},    {IDS_IMPORT_FAILED, IDS_TEXT_111},
        {IDS_MASTER_OUT_OF_DATE, IDS_TEXT_113}, {IDS_IMPORT_UNKNOWN_ERROR, IDS_TEXT_114},
        {IDS_ADMIN_DEFAULT, IDS_TEXT_115},      {IDS_ADMIN_FRA, IDS_TEXT_116},
        {IDS_ADMIN_ITA, IDS_TEXT_117},          {IDS_ADMIN_ESP, IDS_TEXT_118},
        {IDS_ADMIN_CSY, IDS_TEXT_119},          {IDS_ADMIN_RUS, IDS_TEXT_120},
        {IDS_ADMIN_HUN, IDS_TEXT_121},          {IDS_SUBSCRIBING_WORKGROUP, IDS_TEXT_122},
        {IDS_INVALID_OPTIONS, IDS_TEXT_130},    {IDS_NO_STANDARD, IDS_TEXT_131},
        {IDS_INVALID_CONTINUE, IDS_TEXT_132},   {IDS_INVALID_CONSOLE_TIMEOUT, IDS_TEXT_133},
        {IDS_B2B_ERROR, IDS_TEXT_134},          {IDS_KAM_ERROR, IDS_TEXT_135},
        {IDS_NO_PRODUCT_KEY, IDS_TEXT_136},     {IDS_NO_COMMON_KEY, IDS_TEXT_137},
        {IDS_UNSAFE_CONSOLE, IDS_TEXT_138},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.id);
        std::optional<std::wstring> loaded = ui.LoadNumberedText(row.id);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(*loaded, Wide(row.text));
    }
}

// The same texts spelled out here, so that an encoding or escape slip in the resource
// compiler cannot hide behind the shared header.
TEST(StringTable, LineBreaksAndAccentsSurviveTheResourceCompiler)
{
    Win32UserInterface ui;
    EXPECT_EQ(ui.LoadNumberedText(IDS_ADMIN_CSY).value_or(L"<none>"), L"Spr\u00E1vce");
    // The literal breaks off after each \x000A for a reason: a hex escape takes in every hex digit
    // that follows, so in one piece with "before" it would swallow the letters b, e and f.
    EXPECT_EQ(ui.LoadNumberedText(IDS_MASTER_NOT_MIGRATED).value_or(L"<none>"),
              L"The Master Arkive has not been migrated.\x000A"
              L"Please open Velmora Arkive Manager to complete the migration\x000A"
              L"before installing Velmora Content Libraries.");
    const std::wstring noServer = ui.LoadNumberedText(IDS_NO_SERVER).value_or(L"");
    EXPECT_NE(noServer.find(L"installed.\x000A\x000APlease first"), std::wstring::npos) << noServer;
    EXPECT_EQ(ui.LoadNumberedText(IDS_SUBSCRIBING_WORKGROUP).value_or(L"<none>"),
              L"The operation  cannot be performed on a subscribing workgroup");
    EXPECT_EQ(ui.LoadNumberedText(IDS_NO_COMMON_KEY).value_or(L"<none>"),
              L"Unable to open registry HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation");
    EXPECT_EQ(ui.LoadNumberedText(IDS_UNSAFE_CONSOLE).value_or(L"<none>"),
              L"Accounts other than the administrators can change the server's console. It was not started.");
    ui.SetLanguage(UiLanguage::French);
    EXPECT_EQ(ui.LoadNumberedText(IDS_INVALID_CONTINUE).value_or(L"<none>"), L"Valeur CONTINUE non valide\u00A0: %d");
}

TEST(StringTable, AnIdWithoutTextGivesNothing)
{
    Win32UserInterface ui;
    // Besides 0 and ids on both sides of the table, the list holds free ids inside it. String
    // resources are stored in blocks of 16, so 112 has a slot, with length 0, in the block that
    // also holds 113; such a slot must give nothing, not an empty text.
    for (int id : {0, 100, 101, 112, 123, 129, 139, 6029}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(ui.LoadNumberedText(id).has_value());
    }
}

// ---- Icon, version and manifest -----------------------------------------------------

const BYTE* ResourceBytes(int id, const wchar_t* type, DWORD& size)
{
    // The pointer leads into the program's own mapped image: it stays valid while the program runs
    // and is not to be freed. A resource that does not exist gives null and size 0.
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    size = found ? SizeofResource(module, found) : 0;
    return found ? static_cast<const BYTE*>(LockResource(LoadResource(module, found))) : nullptr;
}

// Two 16 x 16 images, 16 and 256 colours, and the same picture at 32, 48 (alpha) and 256
// (PNG) for high DPI.
TEST(ProgramResources, IconHolds16By16ImagesAndLargerOnesForHighDpi)
{
    DWORD size = 0;
    const BYTE* group = ResourceBytes(IDI_LIBRANTO, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, size);
    ASSERT_NE(group, nullptr);
    // The group starts with three words: reserved, type and image count. Entries of 14 bytes
    // follow, so five images make 6 + 5 * 14 = 76 bytes.
    const auto* words = reinterpret_cast<const WORD*>(group);
    ASSERT_EQ(words[1], 1) << "an icon, not a cursor";
    ASSERT_EQ(words[2], 5);
    ASSERT_EQ(size, 6u + 5 * 14u);
    std::vector<std::pair<int, int>> sizesAndBits;
    for (int i = 0; i < 5; ++i) {
        const BYTE* entry = group + 6 + 14 * i;  // width, height, colours, reserved, planes, bits, bytes, id
        // One byte cannot hold 256, so the icon format writes that side as 0. The height byte must
        // be the same as the width byte, zero included.
        const int side = entry[0] == 0 ? 256 : entry[0];
        EXPECT_EQ(entry[1], entry[0]);
        const int bits = entry[6] | (entry[7] << 8);
        sizesAndBits.emplace_back(side, bits);
        // The entry holds only the resource id of its image; the pixels are a separate RT_ICON
        // resource, fetched with that id.
        const WORD imageId = static_cast<WORD>(entry[12] | (entry[13] << 8));
        DWORD imageSize = 0;
        const BYTE* image = ResourceBytes(imageId, MAKEINTRESOURCEW(3) /* RT_ICON */, imageSize);
        ASSERT_NE(image, nullptr);
        SCOPED_TRACE(side);
        // A PNG image has its own header in place of a BITMAPINFOHEADER, so the checks further
        // down do not apply to it. Its first byte is not a letter; the name "PNG" starts at the
        // second.
        if (side == 256) {
            ASSERT_GT(imageSize, 8u);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(image) + 1, 3), "PNG");
            continue;
        }
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image);
        EXPECT_EQ(header->biWidth, side);
        EXPECT_EQ(header->biHeight, 2 * side) << "colour bitmap and mask";
        EXPECT_EQ(header->biBitCount, bits);
    }
    // Sorted by side and then by bits, so the test does not depend on the order of the images in
    // the group: (16, 4) comes before (16, 8).
    std::sort(sizesAndBits.begin(), sizesAndBits.end());
    EXPECT_EQ(sizesAndBits, (std::vector<std::pair<int, int>>{{16, 4}, {16, 8}, {32, 32}, {48, 32}, {256, 32}}));
    EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_LIBRANTO)), nullptr);
    // Windows picks the image of the size it asks for.
    for (int side : {16, 32, 48, 256}) {
        SCOPED_TRACE(side);
        auto icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_LIBRANTO), IMAGE_ICON, side, side, 0));
        ASSERT_NE(icon, nullptr);
        // GetIconInfo makes new bitmaps that belong to the caller, and the icon was loaded without
        // LR_SHARED, so all of them are released at the end of each round.
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        // An icon without a colour bitmap has its picture in the mask. The mask is then twice as
        // high but just as wide, so comparing the width works for both.
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, side);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

// Reads one named text from the version block. The path picks the string table by language 0409
// and code page 04b0, so a table under another language or code page gives "<missing>" as well.
std::wstring VersionText(const std::vector<BYTE>& block, const wchar_t* name)
{
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return L"<missing>";
    // The value may be counted with its terminator, which wcsnlen cuts off without reading past
    // the given length. The copy does not depend on the block any longer.
    return std::wstring(value, wcsnlen(value, length));
}

TEST(ProgramResources, VersionRecordNamesTheProgramAndItsVersion)
{
    wchar_t path[MAX_PATH * 4] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH * 4), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
    // Points into block once VerQueryValueW has filled it in, so block must outlive every use of
    // it below.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength));
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), LIBRANTO_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), LIBRANTO_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), LIBRANTO_VERSION_PATCH);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), LIBRANTO_VERSION_BUILD);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(VersionText(block, L"ProductName"), L"Libranto");
    EXPECT_EQ(VersionText(block, L"OriginalFilename"), L"Libranto.exe");
    EXPECT_EQ(VersionText(block, L"CompanyName"), L"Velmora");
    EXPECT_EQ(VersionText(block, L"FileVersion"), Wide(LIBRANTO_FILE_VERSION_TEXT));
    EXPECT_EQ(VersionText(block, L"ProductVersion"), Wide(LIBRANTO_FILE_VERSION_TEXT));
    EXPECT_NE(VersionText(block, L"FileDescription"), L"<missing>");
}

TEST(ProgramResources, ManifestAsksForCommonControls6AndIsHonoured)
{
    DWORD size = 0;
    const BYTE* bytes = ResourceBytes(1, MAKEINTRESOURCEW(24) /* RT_MANIFEST */, size);
    ASSERT_NE(bytes, nullptr);
    // Built from pointer and size, since resource bytes carry no terminator to stop at.
    const std::string manifest(reinterpret_cast<const char*>(bytes), size);
    for (const char* part :
         {"Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"", "PerMonitorV2", "level=\"asInvoker\"",
          "<longPathAware", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        SCOPED_TRACE(part);
        EXPECT_NE(manifest.find(part), std::string::npos);
    }
    // The loader took the manifest: comctl32 comes from the side-by-side store's version-6
    // assembly. (Its DllGetVersion cannot tell: Wine's reports 5.81 for both builds.)
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    // GetModuleHandleW does not load anything; it finds comctl32 only if it is already in the
    // process.
    ASSERT_NE(controls, nullptr);
    wchar_t loaded[MAX_PATH * 4] = {};
    ASSERT_GT(GetModuleFileNameW(controls, loaded, MAX_PATH * 4), 0u);
    std::wstring path = loaded;
    // The case of the loaded path is not fixed, and both searches below are for lower-case text.
    CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
    EXPECT_NE(path.find(L"\\winsxs\\"), std::wstring::npos) << loaded;
    EXPECT_NE(path.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."), std::wstring::npos) << loaded;
}

// ---- Dialog templates ----------------------------------------------------------------

INT_PTR CALLBACK BareDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    // TRUE for WM_INITDIALOG lets the dialog manager set the first focus, and FALSE leaves the
    // rest to the default handling. Nothing is changed on the way, so the windows are just what
    // the template describes.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

struct ControlLayout {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    RECT place;   // left, top, width, height in dialog units
    DWORD style;  // exactly as the template holds it
};

struct DialogLayout {
    int templateId;
    const wchar_t* caption;
    SIZE client;  // dialog units
    DWORD style;
    DWORD exStyle;
    // In template order, which is also the order of the child windows; both layout tests pair the
    // controls by index, so moving a line here changes the meaning.
    std::vector<ControlLayout> controls;
};

// DS_SETFONT is what puts the point size, weight and face into a template. ReadTemplate reads
// those fields without asking for the flag, so it needs templates that have it.
constexpr DWORD DIALOG_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;

// Text, Push and Box add the styles that every control of their kind has in these templates, so
// that the table below holds only what differs: id, text, place and one choice of style.
ControlLayout Text(int id, const wchar_t* text, LONG x, LONG y, LONG cx, LONG cy)
{
    return {id, L"Static", text, {x, y, cx, cy}, CHILD | WS_GROUP | SS_LEFT};
}
ControlLayout Push(int id, const wchar_t* text, LONG x, LONG y, LONG cx, LONG cy, bool isDefault)
{
    // The default button is the one the Enter key presses; in both prompts that is Retry.
    return {id,
            L"Button",
            text,
            {x, y, cx, cy},
            CHILD | WS_TABSTOP | static_cast<DWORD>(isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)};
}
ControlLayout Box(int id, LONG x, LONG y, LONG cx, LONG cy, bool password)
{
    return {id,
            L"Edit",
            L"",
            {x, y, cx, cy},
            CHILD | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL | static_cast<DWORD>(password ? ES_PASSWORD : 0)};
}

// The expected contents, written out by hand and not taken from the resource script, so a changed
// script fails the tests. The password box stands before the user box though it lies lower in the
// window: this is the order in the template, not on the screen. Labels that the program never
// addresses have id -1.
std::vector<DialogLayout> Templates()
{
    const wchar_t* ansi = L"Importing Kintra ANSI Standard library";
    return {
        {IDD_PROGRESS,
         L"Libranto",
         {299, 78},
         DIALOG_STYLE | WS_VISIBLE,
         WS_EX_APPWINDOW,
         {
             Text(-1, L"Please wait...", 17, 62, 220, 8),
             Text(IDC_PROGRESS_HEADING, ansi, 8, 6, 275, 11),
             {IDC_PROGRESS_BAR, L"msctls_progress32", L"", {16, 37, 274, 9}, CHILD | WS_BORDER},
             Text(IDC_PROGRESS_COUNT, L"% of % library imported", 17, 51, 152, 10),
             Text(IDC_PROGRESS_ARCHIVE, ansi, 17, 18, 269, 16),
             Push(IDC_PROGRESS_CANCEL, L"&Cancel", 240, 55, 50, 16, false),
         }},
        {IDD_SERVER_CREDENTIALS,
         L"Installation",
         {217, 92},
         DIALOG_STYLE,
         0,
         {
             Box(IDC_SERVER_PASSWORD, 68, 52, 132, 15, true),
             Push(IDOK, L"&Retry", 57, 72, 50, 14, true),
             Push(IDCANCEL, L"Cancel", 110, 72, 50, 14, false),
             Box(IDC_SERVER_USER, 68, 31, 132, 15, false),
             Text(IDC_CREDENTIALS_TEXT, L"Velmora Arkive Administrative username or password is incorrect.", 9, 6, 206,
                  21),
             Text(-1, L"Username:", 9, 31, 53, 16),
             Text(-1, L"Password :", 9, 52, 53, 11),
         }},
        {IDD_DB_CREDENTIALS,
         L"Installation",
         {217, 91},
         DIALOG_STYLE,
         0,
         {
             Box(IDC_DB_PASSWORD, 68, 51, 132, 15, true),
             Push(IDOK, L"&Retry", 57, 71, 50, 14, true),
             Push(IDCANCEL, L"Cancel", 110, 71, 50, 14, false),
             Box(IDC_DB_USER, 68, 30, 132, 15, false),
             Text(IDC_CREDENTIALS_TEXT, L"SQL Server Administrative username or password is incorrect.", 9, 6, 206, 21),
             Text(-1, L"Username:", 9, 30, 53, 16),
             Text(-1, L"Password :", 9, 51, 53, 14),
         }},
    };
}

// A DIALOGEX resource as the resource compiler wrote it.
struct TemplateItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;
    std::wstring className;  // predefined classes by their names
    std::wstring text;
};

// Only what the tests compare is kept. The menu, the window class, the help ids and the dialog's
// own position are read past and dropped.
struct TemplateData {
    DWORD style = 0;
    DWORD exStyle = 0;
    short cx = 0, cy = 0;
    WORD pointSize = 0;
    WORD weight = 0;
    std::wstring caption;
    std::wstring face;
    std::vector<TemplateItem> items;
};

// Reads a DIALOGEX resource as 16-bit words. The fixed header is taken by index; from word 13 on,
// the fields vary in length and the cursor "at" walks over them. The text and nameOrOrdinal
// helpers move that cursor, so their calls must follow the order of the fields, and even an
// unwanted field has to be read to get past it.
std::optional<TemplateData> ReadTemplate(int templateId, LANGID language = PROGRAM_BASE_LANGUAGE)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(5) /* RT_DIALOG */, MAKEINTRESOURCEW(templateId), language);
    if (!found)
        return std::nullopt;
    const auto* words = static_cast<const WORD*>(LockResource(LoadResource(module, found)));
    if (!words || words[0] != 1 || words[1] != 0xFFFF)  // DIALOGEX: version 1, signature 0xFFFF
        return std::nullopt;
    size_t at = 0;
    // A DWORD may be put together from its two words, low word first, at any index.
    auto dword = [&](size_t i) { return static_cast<DWORD>(words[i] | (words[i + 1] << 16)); };
    auto text = [&] {
        // Construction stops at the NUL, and the cursor moves over the text and that NUL:
        // "Libranto" has 8 characters and takes 9 words. An empty text takes one.
        std::wstring value = reinterpret_cast<const wchar_t*>(words + at);
        at += value.size() + 1;
        return value;
    };
    auto nameOrOrdinal = [&]() -> std::wstring {
        // 0xFFFF announces a number in the next word; anything else is the beginning of a text. An
        // absent menu or class is a single 0 word, which goes through text() as an empty string.
        if (words[at] != 0xFFFF)
            return text();
        const WORD ordinal = words[at + 1];
        at += 2;
        switch (ordinal) {
        case 0x80: return L"Button";
        case 0x81: return L"Edit";
        case 0x82: return L"Static";
        default: return L"#" + std::to_wstring(ordinal);
        }
    };
    TemplateData data;
    // Words 2 and 3 hold the help id, the two styles follow in words 4 to 7, and words 9 and 10
    // are the dialog's position.
    data.exStyle = dword(4);
    data.style = dword(6);
    const WORD count = words[8];
    data.cx = static_cast<short>(words[11]);
    data.cy = static_cast<short>(words[12]);
    at = 13;
    nameOrOrdinal();  // menu
    nameOrOrdinal();  // window class
    data.caption = text();
    data.pointSize = words[at];
    data.weight = words[at + 1];
    at += 3;  // point size, weight, italic and character set
    data.face = text();
    for (WORD i = 0; i < count; ++i) {
        // Rounds an odd word index up to the next even one: 13 becomes 14, and 14 stays. Without
        // this, a caption of another length, as in a translation, would shift every field after
        // it.
        at = (at + 1) & ~size_t{1};  // items start on a DWORD boundary
        TemplateItem item;
        // The item starts with a two-word help id, which is skipped. Twelve words in all come
        // before the class name.
        item.exStyle = dword(at + 2);
        item.style = dword(at + 4);
        item.x = static_cast<short>(words[at + 6]);
        item.y = static_cast<short>(words[at + 7]);
        item.cx = static_cast<short>(words[at + 8]);
        item.cy = static_cast<short>(words[at + 9]);
        // The id is a full DWORD here, so 0xFFFFFFFF turns back into the -1 of the unnamed labels.
        item.id = static_cast<int>(dword(at + 10));
        at += 12;
        item.className = nameOrOrdinal();
        item.text = nameOrOrdinal();
        const WORD extra = words[at];
        // The creation data is counted in bytes and the cursor moves in words, hence the rounding
        // up: 0 bytes move it by 1, the count word itself, and 5 bytes by 1 + 3.
        at += 1 + (static_cast<size_t>(extra) + 1) / 2;
        data.items.push_back(item);
    }
    return data;
}

// Both tests below run once for each entry of Templates().
class DialogTemplates : public ::testing::TestWithParam<DialogLayout> {};

TEST_P(DialogTemplates, ResourceHoldsTheStylesFontSizeAndControls)
{
    const DialogLayout& layout = GetParam();
    std::optional<TemplateData> data = ReadTemplate(layout.templateId);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->style, layout.style);
    EXPECT_EQ(data->exStyle, layout.exStyle);
    EXPECT_EQ(data->cx, layout.client.cx);
    EXPECT_EQ(data->cy, layout.client.cy);
    EXPECT_EQ(data->caption, layout.caption);
    EXPECT_EQ(data->pointSize, 8);
    EXPECT_EQ(data->weight, FW_NORMAL);
    EXPECT_EQ(data->face, L"MS Shell Dlg");
    // The counts must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(data->items.size(), layout.controls.size());
    for (size_t i = 0; i < layout.controls.size(); ++i) {
        const ControlLayout& expected = layout.controls[i];
        const TemplateItem& item = data->items[i];
        SCOPED_TRACE(testing::Message() << "control #" << i << " id " << expected.id);
        EXPECT_EQ(item.id, expected.id);
        // Windows does not tell window class names apart by case, so neither does this comparison.
        EXPECT_EQ(_wcsicmp(item.className.c_str(), expected.className), 0) << item.className.c_str();
        EXPECT_EQ(item.text, expected.text);
        EXPECT_EQ(item.style, expected.style) << std::hex << item.style << " vs " << expected.style;
        EXPECT_EQ(item.exStyle, 0u);
        EXPECT_EQ(item.x, expected.place.left);
        EXPECT_EQ(item.y, expected.place.top);
        EXPECT_EQ(item.cx, expected.place.right);
        EXPECT_EQ(item.cy, expected.place.bottom);
    }
}

TEST_P(DialogTemplates, WindowsCreatedFromItKeepTheOrderIdsClassesAndPlaces)
{
    const DialogLayout& layout = GetParam();
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), LoadProgramDialog(layout.templateId), nullptr,
                                             &BareDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(dialog), layout.caption);
    // A dialog made with the Create functions is shown only if its template has WS_VISIBLE. Only
    // the progress dialog has it.
    EXPECT_EQ(IsWindowVisible(dialog) != FALSE, (layout.style & WS_VISIBLE) != 0);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE));
    // Only these bits are compared, since the system adds styles of its own to a top-level window,
    // such as WS_CLIPSIBLINGS.
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE));
    EXPECT_EQ((exStyle & WS_EX_APPWINDOW) != 0, (layout.exStyle & WS_EX_APPWINDOW) != 0);

    RECT client{};
    GetClientRect(dialog, &client);
    // Dialog units depend on the dialog's font, so the expected pixels are worked out by this very
    // window and no pixel size is written down.
    RECT expectedClient{0, 0, layout.client.cx, layout.client.cy};
    MapDialogRect(dialog, &expectedClient);
    EXPECT_EQ(client.right, expectedClient.right);
    EXPECT_EQ(client.bottom, expectedClient.bottom);

    size_t index = 0;
    // The first child is the topmost one and comes from the first control in the template. An
    // extra window stops the test inside the loop, and a lacking one shows in the count after it.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT), ++index) {
        ASSERT_LT(index, layout.controls.size()) << "an extra control";
        const ControlLayout& expected = layout.controls[index];
        SCOPED_TRACE(testing::Message() << "control #" << index << " id " << expected.id);
        EXPECT_EQ(GetDlgCtrlID(child), expected.id);
        EXPECT_EQ(_wcsicmp(ClassOf(child).c_str(), expected.className), 0) << ClassOf(child).c_str();
        EXPECT_EQ(WindowText(child), expected.text);
        const DWORD childStyle = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        EXPECT_TRUE(childStyle & WS_VISIBLE);
        EXPECT_EQ(childStyle & WS_TABSTOP, expected.style & WS_TABSTOP);
        // Position and size are converted from dialog units each on its own.
        RECT place{};
        GetWindowRect(child, &place);
        // Treats the rectangle as two points and moves them from screen coordinates into the
        // dialog's client area.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
        RECT want = expected.place;
        // With a base unit of 6 pixels for 4 dialog units, left 9 becomes 14 and width 53 becomes
        // 80, while the right edge at 62 would become 93, not 94. So the width is compared by
        // itself and not as an edge.
        MapDialogRect(dialog, &want);
        EXPECT_EQ(place.left, want.left);
        EXPECT_EQ(place.top, want.top);
        EXPECT_EQ(place.right - place.left, want.right);
        EXPECT_EQ(place.bottom - place.top, want.bottom);
    }
    EXPECT_EQ(index, layout.controls.size());

    const LOGFONTW font = FontOf(dialog);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    HDC screen = GetDC(nullptr);
    // A negative height means the height of the characters without internal leading. At 96 dots
    // per inch, 8 points are 8 * 96 / 72 = 10.67 pixels, rounded to 11.
    EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72));
    ReleaseDC(nullptr, screen);
    DestroyWindow(dialog);
}

// Test names may hold only letters, digits and underscores, so the template's number is used and
// not its caption.
INSTANTIATE_TEST_SUITE_P(All, DialogTemplates, ::testing::ValuesIn(Templates()),
                         [](const auto& test) { return "Template" + std::to_string(test.param.templateId); });

// ---- Progress dialog -----------------------------------------------------------------

std::optional<DWORD> CancelMark()
{
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    // Any type is let through, so that a mark of the wrong type is reported below instead of
    // passing for a missing one. Data longer than four bytes makes the call fail and gives
    // nothing.
    if (RegGetValueW(HKEY_CURRENT_USER, REGKEY_INSTALL_STATUS, REGVAL_LIBRARY_PROCESS_CANCELED, RRF_RT_ANY, &type,
                     &data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size, sizeof data);
    return data;
}

void RemoveCancelMark()
{
    // Deletes the value only and leaves the key. The result is not looked at, because in most
    // tests there is no mark to delete.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, REGKEY_INSTALL_STATUS, REGVAL_LIBRARY_PROCESS_CANCELED);
}

HWND FindProgressWindow()
{
    // Found by the system's dialog class and the product name as caption. That name is not
    // translated, so this works in every language. It takes the first match, so a test must let go
    // of one view before it looks for the window of the next.
    return FindWindowW(L"#32770", Wide(IDS_TEXT_103).c_str());
}

// The bar the dialog drives lies above the template's placeholder, so GetDlgItem (and any
// UI driver that looks the id up) finds it first.
HWND DrivenBar(HWND dialog)
{
    // The template's bar and the one put over it have the same id, so there must be exactly two.
    int bars = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        bars += GetDlgCtrlID(child) == IDC_PROGRESS_BAR ? 1 : 0;
    EXPECT_EQ(bars, 2);
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
    EXPECT_EQ(bar, GetWindow(dialog, GW_CHILD)) << "the driven bar is the topmost child";
    return bar;
}

class ProgressDialogTest : public ::testing::Test {
protected:
    // The mark lives in the user's registry and outlasts the process, so it is cleared before a
    // test as well as after it.
    void SetUp() override { RemoveCancelMark(); }
    void TearDown() override { RemoveCancelMark(); }

    ProgressContent Content(int range, int step)
    {
        ProgressContent content;
        content.heading = L"Importing ANSI library...";
        content.archive = L"C:\\Program Files\\Libranto\\Kintra ANSI Standard.zip";
        content.count = L"0 of 3 libraries imported.";
        content.range = range;
        content.step = step;
        return content;
    }

    // The run's listener: it writes the Cancel mark through the real registry.
    void WriteMarkOnCancel(ProgressContent& content)
    {
        // The listener uses the fixture through "this", which is fine while the view lives inside
        // the test body. It must be set before ShowProgress gets the content.
        content.onCancelClicked = [this] {
            ++m_clicks;
            EXPECT_EQ(WriteCancelMark(m_registry), 0u);
        };
    }

    Win32RegistryApi m_registry;
    Win32UserInterface m_ui;
    int m_clicks = 0;
};

TEST_F(ProgressDialogTest, ShowsItsTextsIconAndABoldHeading)
{
    m_ui.PrepareFramework();
    std::unique_ptr<ProgressView> view = m_ui.ShowProgress(Content(4, 1)).view;
    ASSERT_NE(view, nullptr);
    HWND dialog = FindProgressWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(WindowText(dialog), L"Catalix Libraries for Kintra 2020");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_PROGRESS_HEADING)), L"Importing ANSI library...");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_PROGRESS_ARCHIVE)),
              L"C:\\Program Files\\Libranto\\Kintra ANSI Standard.zip");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_PROGRESS_COUNT)), L"0 of 3 libraries imported.");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_PROGRESS_CANCEL)), L"&Cancel");
    // "JIS & GB" must show its ampersand, not a mnemonic.
    for (int id : {IDC_PROGRESS_HEADING, IDC_PROGRESS_ARCHIVE})
        EXPECT_TRUE(GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & SS_NOPREFIX) << id;

    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_LIBRANTO));
    ASSERT_NE(icon, nullptr);
    // LoadIconW hands out the same shared handle for the same resource each time, which is why
    // comparing handles is enough.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0)), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0)), icon);

    const LOGFONTW dialogFont = FontOf(dialog);
    const LOGFONTW heading = FontOf(GetDlgItem(dialog, IDC_PROGRESS_HEADING));
    EXPECT_EQ(heading.lfWeight, FW_BOLD);
    // The heading must differ from the dialog's font in weight alone, so its height and face are
    // compared with the dialog's and not with fixed values.
    EXPECT_EQ(heading.lfHeight, dialogFont.lfHeight);
    EXPECT_STREQ(heading.lfFaceName, dialogFont.lfFaceName);
    for (int id : {IDC_PROGRESS_ARCHIVE, IDC_PROGRESS_COUNT, IDC_PROGRESS_CANCEL}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(FontOf(GetDlgItem(dialog, id)).lfWeight, FW_NORMAL);
    }

    // The bold font belongs to the dialog and goes with it.
    auto boldFont = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, IDC_PROGRESS_HEADING, WM_GETFONT, 0, 0));
    EXPECT_EQ(GetObjectType(boldFont), static_cast<DWORD>(OBJ_FONT));
    // The font handle has to be fetched before this, since a destroyed window cannot be asked for
    // it.
    view.reset();
    EXPECT_FALSE(IsWindow(dialog));
    // GetObjectType gives 0 for a handle that no longer names a GDI object, so a font left
    // undeleted would show here.
    EXPECT_EQ(GetObjectType(boldFont), 0u);
}

TEST_F(ProgressDialogTest, TheNewBarCoversThePlaceholderAndShowsStepOfRange)
{
    m_ui.PrepareFramework();
    // A range is one more than the number of jobs, so the last step still leaves a part of the bar
    // empty. The last row shows the cut to 16 bits: 70000 - 65536 = 4464.
    const struct {
        int range, step;
        int shownHigh, shownPos;
    } table[] = {
        {2, 1, 2, 1},         // the only job of one
        {4, 1, 4, 1},         // first of three
        {4, 3, 4, 3},         // last of three: the bar is never full
        {70000, 3, 4464, 3},  // only the low 16 bits of the range reach the bar
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << "range " << row.range << " step " << row.step);
        // The view ends with each round and takes its window along, so the search by caption finds
        // this row's dialog.
        std::unique_ptr<ProgressView> view = m_ui.ShowProgress(Content(row.range, row.step)).view;
        ASSERT_NE(view, nullptr);
        HWND dialog = FindProgressWindow();
        ASSERT_NE(dialog, nullptr);
        HWND bar = DrivenBar(dialog);
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(IsWindowVisible(bar));
        PBRANGE range{};
        // FALSE asks for the upper limit as the return value; the structure brings both limits at
        // once.
        SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
        EXPECT_EQ(range.iLow, 0);
        EXPECT_EQ(range.iHigh, row.shownHigh);
        EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), row.shownPos);

        HWND placeholder = nullptr;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (GetDlgCtrlID(child) == IDC_PROGRESS_BAR && child != bar)
                placeholder = child;
        ASSERT_NE(placeholder, nullptr);
        RECT barPlace{}, placeholderPlace{};
        GetWindowRect(bar, &barPlace);
        GetWindowRect(placeholder, &placeholderPlace);
        // The two must match exactly: a smaller driven bar would leave an edge of the placeholder
        // in sight.
        EXPECT_TRUE(EqualRect(&barPlace, &placeholderPlace));
        EXPECT_EQ(SendMessageW(placeholder, PBM_GETPOS, 0, 0), 0) << "the placeholder is never driven";
    }
}

// What reaches the screen: the placeholder must not paint over the driven bar.
TEST_F(ProgressDialogTest, TheScreenShowsTheDrivenBarsPosition)
{
    m_ui.PrepareFramework();
    std::unique_ptr<ProgressView> view = m_ui.ShowProgress(Content(4, 2)).view;
    ASSERT_NE(view, nullptr);
    HWND dialog = FindProgressWindow();
    ASSERT_NE(dialog, nullptr);
    SetWindowPos(dialog, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
    // In front of anything else on the screen before its pixels are read.
    ASSERT_TRUE(PumpUntil([&] { return Activate(dialog) && GetForegroundWindow() == dialog; }, 3000))
        << "the progress dialog never came to the front";
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT bar{};
    GetWindowRect(DrivenBar(dialog), &bar);
    const int y = (bar.top + bar.bottom) / 2;
    const int width = bar.right - bar.left;
    HDC screen = GetDC(nullptr);
    // Takes a pixel on the middle line of the bar, at a percentage of its width. At step 2 of 4
    // the bar is filled to half, so 20 percent lies in the filled part and 80 and 90 percent lie
    // in the empty one.
    auto at = [&](int percent) { return GetPixel(screen, bar.left + width * percent / 100, y); };
    COLORREF filled = CLR_INVALID, empty = CLR_INVALID, emptyFurther = CLR_INVALID;
    // The X server may show the paint a moment later.
    EXPECT_TRUE(PumpUntil(
        [&] {
            filled = at(20);
            empty = at(80);
            emptyFurther = at(90);
            // If the placeholder, which stays at 0, were painted on top, all three pixels would be
            // alike. The second empty pixel makes sure that the first did not merely hit some odd
            // spot.
            return filled != empty && empty == emptyFurther;
        },
        3000))
        << std::hex << filled << " " << empty << " " << emptyFurther;
    ReleaseDC(nullptr, screen);
}

TEST_F(ProgressDialogTest, CancelSetsTheFlagAndTheRegistryMarkEachTime)
{
    m_ui.PrepareFramework();
    ProgressContent content = Content(4, 1);
    WriteMarkOnCancel(content);
    std::unique_ptr<ProgressView> view = m_ui.ShowProgress(content).view;
    ASSERT_NE(view, nullptr);
    HWND dialog = FindProgressWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(view->Cancelled());
    EXPECT_FALSE(CancelMark().has_value());

    // A sent BM_CLICK is handled before the call returns, so the flag and the mark can be checked
    // at once, without dispatching messages.
    SendDlgItemMessageW(dialog, IDC_PROGRESS_CANCEL, BM_CLICK, 0, 0);
    EXPECT_TRUE(view->Cancelled());
    EXPECT_EQ(CancelMark(), std::optional<DWORD>(1));
    EXPECT_TRUE(IsWindowVisible(dialog)) << "the window stays up";
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_PROGRESS_CANCEL)));

    // A second click writes the mark again.
    RemoveCancelMark();
    // Sent as the button's own notification this time. The mark was taken away just before, so the
    // 1 found below can only come from this click and not from the first.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PROGRESS_CANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_PROGRESS_CANCEL)));
    EXPECT_TRUE(view->Cancelled());
    EXPECT_EQ(CancelMark(), std::optional<DWORD>(1));
    EXPECT_EQ(m_clicks, 2);
}

TEST_F(ProgressDialogTest, EachCancelClickReachesTheListenerAfterTheFlag)
{
    m_ui.PrepareFramework();
    ProgressContent content = Content(4, 1);
    std::vector<bool> flagSeen;
    // The listener must exist before the view that it asks. It therefore holds the address of a
    // slot that is filled after ShowProgress returns; until then it records false.
    std::unique_ptr<ProgressView>* viewSlot = nullptr;
    // Records what Cancelled() says at the moment of the call. A listener called before the flag
    // is set would record false for the first click.
    content.onCancelClicked = [&] { flagSeen.push_back(viewSlot && (*viewSlot)->Cancelled()); };
    std::unique_ptr<ProgressView> view = m_ui.ShowProgress(content).view;
    viewSlot = &view;
    ASSERT_NE(view, nullptr);
    HWND dialog = FindProgressWindow();
    ASSERT_NE(dialog, nullptr);
    SendDlgItemMessageW(dialog, IDC_PROGRESS_CANCEL, BM_CLICK, 0, 0);
    SendDlgItemMessageW(dialog, IDC_PROGRESS_CANCEL, BM_CLICK, 0, 0);
    EXPECT_EQ(flagSeen, (std::vector<bool>{true, true}));
}

TEST_F(ProgressDialogTest, CloseBoxOnlyHidesTheWindow)
{
    m_ui.PrepareFramework();
    ProgressContent content = Content(4, 1);
    WriteMarkOnCancel(content);
    std::unique_ptr<ProgressView> view = m_ui.ShowProgress(content).view;
    ASSERT_NE(view, nullptr);
    HWND dialog = FindProgressWindow();
    ASSERT_NE(dialog, nullptr);
    // The same closing is tried in two ways: as a direct WM_CLOSE, and as the system command that
    // the close box sends.
    for (UINT message : std::initializer_list<UINT>{WM_CLOSE, WM_SYSCOMMAND}) {
        SCOPED_TRACE(message);
        // The first round leaves the window hidden, so it is shown again; otherwise the second
        // round would pass without doing anything.
        ShowWindow(dialog, SW_SHOW);
        if (message == WM_SYSCOMMAND)
            SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            SendMessageW(dialog, WM_CLOSE, 0, 0);
        // Works whether the window hides at once or only when a posted message is dispatched.
        EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(dialog); }));
        EXPECT_TRUE(IsWindow(dialog)) << "hidden, not destroyed";
        EXPECT_FALSE(view->Cancelled());
        EXPECT_EQ(m_clicks, 0);
        EXPECT_FALSE(CancelMark().has_value());
    }
    // Closing only hid the window; it is the end of the view that destroys it.
    view.reset();
    EXPECT_FALSE(IsWindow(dialog));
}

// ---- Credential prompts --------------------------------------------------------------

// Finds the prompt from a timer inside its modal loop, activates it and runs one scripted
// answer. A prompt still up a time limit after that is cancelled and the test fails, so that
// an answer that went nowhere ends the test instead of hanging it.
class PromptDriver {
public:
    // Must be made before the prompt is run, because that call does not return until the prompt is
    // closed. From then on, the timer is the only way for the test to act.
    explicit PromptDriver(std::function<void(HWND)> answer) : m_answer(std::move(answer))
    {
        // A timer callback gets no pointer of the caller's, so the driver is reached through this
        // static one. Only one driver may exist at a time.
        s_current = this;
        m_end = GetTickCount64() + TIME_LIMIT_MS;
        m_timer = SetTimer(nullptr, 0, 20, &PromptDriver::OnTimer);
    }
    // After the timer is killed, a message of it may still wait in the queue. Clearing the pointer
    // makes OnTimer ignore that one instead of using a driver that is gone.
    ~PromptDriver()
    {
        if (m_timer)
            KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }
    bool Answered() const { return m_answered; }

private:
    // Called about every 20 ms by the prompt's own message loop, on the same thread. Until the
    // prompt is visible and active, a tick does nothing and the next one tries again. The caption
    // is the English one, so a test that uses the driver must not change the language.
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD)
    {
        PromptDriver* self = s_current;
        if (!self || self->m_gaveUp)
            return;
        HWND prompt = FindWindowW(L"#32770", L"Installation");
        const bool late = GetTickCount64() >= self->m_end;
        // A button in a dialog that is not active may ignore BM_CLICK, and typed keys need the
        // focus, so the answer waits for the activation.
        if (!self->m_answered && prompt && IsWindowVisible(prompt) && Activate(prompt)) {
            // Set before the answer runs, so that a tick dispatched during the answer does not
            // answer a second time.
            self->m_answered = true;
            // Starts a new time limit for the closing: a prompt answered after 9 seconds has 10
            // more, not just one.
            self->m_end = GetTickCount64() + TIME_LIMIT_MS;
            self->m_answer(prompt);
        } else if (prompt && late) {
            // Out of time: end the prompt rather than wait forever.
            self->m_gaveUp = true;
            ADD_FAILURE() << (self->m_answered ? "the prompt was still up after its answer"
                                               : "the prompt never became the active window");
            PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
        }
    }

    static inline PromptDriver* s_current = nullptr;
    std::function<void(HWND)> m_answer;
    ULONGLONG m_end = 0;
    UINT_PTR m_timer = 0;
    bool m_answered = false;
    // Once the prompt has been given up, later ticks return early, so the failure is reported and
    // the cancel posted only once.
    bool m_gaveUp = false;
};

enum class Answer { RetryButton, EnterKey, CancelButton, EscapeKey, CloseBox };

void Finish(HWND prompt, Answer answer)
{
    switch (answer) {
    case Answer::RetryButton: SendDlgItemMessageW(prompt, IDOK, BM_CLICK, 0, 0); break;
    case Answer::CancelButton: SendDlgItemMessageW(prompt, IDCANCEL, BM_CLICK, 0, 0); break;
    case Answer::EnterKey:
    case Answer::EscapeKey: {
        // Through the modal loop's dialog keyboard handling, as typed into the focused box.
        const WPARAM key = answer == Answer::EnterKey ? VK_RETURN : VK_ESCAPE;
        // GetFocus sees only windows of the calling thread, which is right here, since the timer
        // runs on the prompt's thread.
        HWND focus = GetFocus();
        if (focus == nullptr || !IsChild(prompt, focus)) {
            // A key posted to no window would never reach the prompt.
            ADD_FAILURE() << "nothing in the prompt has the focus to type into";
            PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
            break;
        }
        // Posted and not sent, because the modal loop turns Enter and Escape into button presses
        // only for messages it takes from the queue.
        PostMessageW(focus, WM_KEYDOWN, key, 1);
        // For a released key, bits 30 and 31 are set and the repeat count is 1, which makes
        // 0xC0000001.
        PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
        break;
    }
    case Answer::CloseBox: PostMessageW(prompt, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    }
}

// One way to answer the prompt, with the result and the two texts the caller must hold afterwards.
// The name becomes part of the test's name, so it may hold only letters and digits.
struct PromptCase {
    const char* name;
    CredentialDialogKind kind;
    Answer answer;
    const wchar_t* typedUser;
    const wchar_t* typedPassword;
    int result;
    const wchar_t* userAfter;
    const wchar_t* passwordAfter;
};

class CredentialPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(CredentialPrompt, OpensFilledAndAnswersAsPressed)
{
    const PromptCase& c = GetParam();
    // The two prompts differ in the ids of their boxes and in the message; the rest of the test is
    // the same for both.
    const bool server = c.kind == CredentialDialogKind::Server;
    const int userBox = server ? IDC_SERVER_USER : IDC_DB_USER;
    const int passwordBox = server ? IDC_SERVER_PASSWORD : IDC_DB_PASSWORD;
    Win32UserInterface ui;
    ui.PrepareFramework();

    // Filled in while the prompt is up and checked after it has closed, since its controls no
    // longer exist then.
    std::wstring seenUser, seenPassword, seenMessage;
    int seenFocus = 0;
    bool masked = false;
    PromptDriver driver([&](HWND prompt) {
        seenUser = WindowText(GetDlgItem(prompt, userBox));
        // Within the same process, a password box gives its real text and not the mask characters,
        // so the prefilled password can be compared.
        seenPassword = WindowText(GetDlgItem(prompt, passwordBox));
        seenMessage = WindowText(GetDlgItem(prompt, IDC_CREDENTIALS_TEXT));
        // Read before any text is typed, so this is the focus the prompt chose by itself.
        seenFocus = GetDlgCtrlID(GetFocus());
        masked = SendDlgItemMessageW(prompt, passwordBox, EM_GETPASSWORDCHAR, 0, 0) != 0;
        SetDlgItemTextW(prompt, userBox, c.typedUser);
        SetDlgItemTextW(prompt, passwordBox, c.typedPassword);
        Finish(prompt, c.answer);
    });
    // Passed in to fill the boxes and passed out with the answer. They differ from every typed
    // text, so kept and taken values cannot be mixed up.
    std::wstring user = L"admin";
    std::wstring password = L"old secret";
    const int result = ui.RunCredentialDialog(c.kind, user, password).result;

    EXPECT_TRUE(driver.Answered());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(user, c.userAfter);
    EXPECT_EQ(password, c.passwordAfter);
    EXPECT_EQ(seenUser, L"admin");
    EXPECT_EQ(seenPassword, L"old secret");
    EXPECT_TRUE(masked);
    EXPECT_EQ(seenFocus, passwordBox);
    EXPECT_EQ(seenMessage, server ? L"Velmora Arkive Administrative username or password is incorrect."
                                  : L"SQL Server Administrative username or password is incorrect.");
    EXPECT_EQ(FindWindowW(L"#32770", L"Installation"), nullptr) << "the prompt is gone";
}

// Retry takes the texts as they are, spaces at the ends and empty boxes included. The three ways
// to cancel type x and y first, and the caller's values must still be the old ones afterwards.
// Enter and Escape go by the keyboard, the others by the mouse's messages.
INSTANTIATE_TEST_SUITE_P(
    Answers, CredentialPrompt,
    ::testing::Values(PromptCase{"RetryTakesTextsAsTyped", CredentialDialogKind::Server, Answer::RetryButton,
                                 L"  new admin ", L" p w ", DIALOG_OK, L"  new admin ", L" p w "},
                      PromptCase{"RetryWithEmptyBoxes", CredentialDialogKind::Database, Answer::RetryButton, L"", L"",
                                 DIALOG_OK, L"", L""},
                      PromptCase{"EnterActsAsRetry", CredentialDialogKind::Database, Answer::EnterKey, L"sa", L"n3w",
                                 DIALOG_OK, L"sa", L"n3w"},
                      PromptCase{"CancelKeepsTheOldValues", CredentialDialogKind::Server, Answer::CancelButton, L"x",
                                 L"y", DIALOG_CANCEL, L"admin", L"old secret"},
                      PromptCase{"EscapeIsCancel", CredentialDialogKind::Database, Answer::EscapeKey, L"x", L"y",
                                 DIALOG_CANCEL, L"admin", L"old secret"},
                      PromptCase{"CloseBoxIsCancel", CredentialDialogKind::Server, Answer::CloseBox, L"x", L"y",
                                 DIALOG_CANCEL, L"admin", L"old secret"}),
    [](const auto& test) { return std::string(test.param.name); });

// Whole-number division drops half a pixel, which is why the comparisons of centres allow a
// difference of 1.
POINT CentreOf(const RECT& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(CredentialPromptOwner, TheActiveProgressDialogOwnsItAndIsDisabledMeanwhile)
{
    // This test has no fixture to clear the registry mark, so it does that itself.
    RemoveCancelMark();
    Win32UserInterface ui;
    ui.PrepareFramework();
    ProgressContent content;
    content.heading = L"Importing DIN library...";
    content.range = 3;
    content.step = 1;
    std::unique_ptr<ProgressView> progress = ui.ShowProgress(content).view;
    ASSERT_NE(progress, nullptr);
    HWND dialog = FindProgressWindow();
    ASSERT_NE(dialog, nullptr);
    // Away from the screen's edges, so that centring is not cut by the work area.
    SetWindowPos(dialog, nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The prompt's owner is the window that is active when the prompt is run, so the dialog has to
    // be active before that.
    ASSERT_TRUE(PumpUntil([&] { return Activate(dialog); })) << "the progress dialog never became active";

    HWND owner = nullptr;
    bool ownerEnabled = true;
    POINT promptCentre{}, ownerCentre{};
    PromptDriver driver([&](HWND prompt) {
        owner = GetWindow(prompt, GW_OWNER);
        // A modal dialog disables its owner only while it is up, so this must be read inside the
        // answer. After the prompt has closed, the test checks that the dialog is enabled again.
        ownerEnabled = IsWindowEnabled(dialog) != FALSE;
        RECT r{};
        GetWindowRect(prompt, &r);
        promptCentre = CentreOf(r);
        GetWindowRect(dialog, &r);
        ownerCentre = CentreOf(r);
        Finish(prompt, Answer::CancelButton);
    });
    std::wstring user, password;
    EXPECT_EQ(ui.RunCredentialDialog(CredentialDialogKind::Server, user, password).result, DIALOG_CANCEL);
    EXPECT_TRUE(driver.Answered());
    EXPECT_EQ(owner, dialog);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(dialog)) << "enabled again afterwards";
    EXPECT_NEAR(promptCentre.x, ownerCentre.x, 1);
    EXPECT_NEAR(promptCentre.y, ownerCentre.y, 1);
    // Cancelling the prompt must not count as a press of the progress dialog's own Cancel button.
    EXPECT_FALSE(progress->Cancelled());
}

TEST(CredentialPromptOwner, WithoutAnActiveWindowItIsCentredInThePrimaryWorkArea)
{
    Win32UserInterface ui;
    ui.PrepareFramework();
    // Activation left from an earlier test settles once its messages are dispatched.
    ASSERT_TRUE(PumpUntil([] { return GetActiveWindow() == nullptr; }, 3000)) << "a window is still active";

    // Starts as a value that is not null, so that the null expected below can only have been set
    // by the driver's answer.
    HWND owner = reinterpret_cast<HWND>(1);
    POINT promptCentre{};
    PromptDriver driver([&](HWND prompt) {
        owner = GetWindow(prompt, GW_OWNER);
        RECT r{};
        GetWindowRect(prompt, &r);
        promptCentre = CentreOf(r);
        Finish(prompt, Answer::CancelButton);
    });
    std::wstring user, password;
    EXPECT_EQ(ui.RunCredentialDialog(CredentialDialogKind::Database, user, password).result, DIALOG_CANCEL);
    EXPECT_EQ(owner, nullptr);
    RECT area{};
    // The work area is the primary screen without the taskbar, so its centre may differ from that
    // of the whole screen.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    EXPECT_NEAR(promptCentre.x, CentreOf(area).x, 1);
    EXPECT_NEAR(promptCentre.y, CentreOf(area).y, 1);
}

// ---- Languages -----------------------------------------------------------------------

std::string NameOf(UiLanguage language)
{
    // Copies character by character, which is right only for names in plain ASCII. The result is
    // used for traces and messages.
    const std::wstring name = LanguageName(language);
    return std::string(name.begin(), name.end());
}

// What the resources hold for each language is what the portable table says, and an id the
// language has no text of its own for falls back to the English one.
TEST(Languages, EachLanguagesStringTableHoldsItsTranslations)
{
    Win32UserInterface ui;
    for (UiLanguage language : ALL_UI_LANGUAGES) {
        SCOPED_TRACE(NameOf(language));
        ui.SetLanguage(language);
        // Every id of the table, and the free ones between, which load nothing.
        for (int id = 102; id <= 139; ++id) {
            SCOPED_TRACE(id);
            // The expectation is the language's own text, or else the English one. For a free id
            // both are empty, and then nothing may be loaded either.
            const std::optional<std::wstring> own = TranslatedNumberedText(language, id);
            const std::optional<std::wstring> english = TranslatedNumberedText(UiLanguage::English, id);
            EXPECT_EQ(ui.LoadNumberedText(id), own ? own : english);
        }
        EXPECT_FALSE(ui.LoadNumberedText(112).has_value());
        EXPECT_EQ(ui.LoadNumberedText(IDS_ADMIN_FRA).value_or(L""), L"Administrateur");
        EXPECT_EQ(ui.LoadNumberedText(IDS_PRODUCT_NAME).value_or(L""), L"Catalix Libraries for Kintra 2020");
    }
    // Two texts are written out with their code points, so an error in the shared table of
    // translations cannot agree with the same error in the resources.
    ui.SetLanguage(UiLanguage::Russian);
    EXPECT_EQ(ui.LoadNumberedText(IDS_ERROR).value_or(L""), L"\u041e\u0448\u0438\u0431\u043a\u0430");
    ui.SetLanguage(UiLanguage::Czech);
    EXPECT_EQ(ui.LoadNumberedText(IDS_IMPORT_FAILED).value_or(L""), L"Import knihovny se nezda\u0159il.");
}

// The text a language's own string table holds for an id, as compiled into the program, without
// the fallback to English that loading applies; nothing when it holds none.
std::optional<std::wstring> OwnStringTableText(int id, LANGID language)
{
    // Strings are stored in blocks of 16 and numbered from 1: id 102 has 102 / 16 = 6, so it lies
    // in block 7, in slot 102 - 96 = 6.
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(6) /* RT_STRING */,
                                  MAKEINTRESOURCEW(((static_cast<unsigned>(id) >> 4) & 0x0FFF) + 1), language);
    if (!found)
        return std::nullopt;
    const auto* data = static_cast<const WCHAR*>(LockResource(LoadResource(module, found)));
    const WCHAR* end = data + SizeofResource(module, found) / sizeof(WCHAR);
    // Each slot is a length word followed by that many characters, so one plus the length leads to
    // the next slot. An empty slot is just its 0. For id 102, six slots are passed over; the end
    // of the resource stops the walk.
    for (unsigned index = 0; data < end && index < (static_cast<unsigned>(id) & 0x0F); ++index)
        data += 1 + *data;
    if (data >= end || *data == 0)
        return std::nullopt;
    // The stored text has no terminator, so the length has to be given.
    return std::wstring(data + 1, *data);
}

// The product name and the default administrator names are names, not words: no translated
// string table of the program holds its own text for them, and every one holds its own text for
// each of the words.
TEST(Languages, ProductNameAndAdministratorNamesAreNeverTranslated)
{
    const int translatedIds[] = {IDS_NO_SERVER,
                                 IDS_IMPORTING,
                                 IDS_MASTER_NOT_MIGRATED,
                                 IDS_COUNT_ONE,
                                 IDS_COUNT_MANY,
                                 IDS_ALREADY_INSTALLED,
                                 IDS_ERROR,
                                 IDS_CANNOT_STOP_IIS,
                                 IDS_IMPORT_FAILED,
                                 IDS_MASTER_OUT_OF_DATE,
                                 IDS_IMPORT_UNKNOWN_ERROR,
                                 IDS_SUBSCRIBING_WORKGROUP,
                                 IDS_INVALID_OPTIONS,
                                 IDS_NO_STANDARD,
                                 IDS_INVALID_CONTINUE,
                                 IDS_INVALID_CONSOLE_TIMEOUT,
                                 IDS_B2B_ERROR,
                                 IDS_KAM_ERROR,
                                 IDS_NO_PRODUCT_KEY,
                                 IDS_NO_COMMON_KEY,
                                 IDS_UNSAFE_CONSOLE};
    const int nameIds[] = {IDS_PRODUCT_NAME, IDS_ADMIN_DEFAULT, IDS_ADMIN_FRA, IDS_ADMIN_ITA,
                           IDS_ADMIN_ESP,    IDS_ADMIN_CSY,     IDS_ADMIN_RUS, IDS_ADMIN_HUN};
    // Checks first that English holds the names; otherwise their absence in the other languages
    // would prove nothing.
    for (int id : nameIds)
        EXPECT_TRUE(OwnStringTableText(id, PROGRAM_BASE_LANGUAGE).has_value()) << "English holds " << id;
    for (UiLanguage language : ALL_UI_LANGUAGES) {
        if (language == UiLanguage::English)
            continue;
        SCOPED_TRACE(NameOf(language));
        for (int id : nameIds)
            EXPECT_FALSE(OwnStringTableText(id, LanguageResourceId(language)).has_value()) << id;
        for (int id : translatedIds)
            EXPECT_TRUE(OwnStringTableText(id, LanguageResourceId(language)).has_value()) << id;
    }
}

// French sets a no-break space before every colon, so that a line never begins with one: in
// the string table and in the dialogs, as the program holds them.
TEST(Languages, EveryFrenchColonFollowsANoBreakSpace)
{
    // Each text with where it comes from.
    std::vector<std::pair<std::string, std::wstring>> texts;
    Win32UserInterface ui;
    ui.SetLanguage(UiLanguage::French);
    // A free id gives an empty text, which holds no colon. A text without a translation comes back
    // in English and is checked along with the rest.
    for (int id = 102; id <= 139; ++id)
        texts.emplace_back("string " + std::to_string(id), ui.LoadNumberedText(id).value_or(L""));
    for (int id : {IDD_PROGRESS, IDD_SERVER_CREDENTIALS, IDD_DB_CREDENTIALS}) {
        const std::optional<TemplateData> data = ReadTemplate(id, LanguageResourceId(UiLanguage::French));
        ASSERT_TRUE(data.has_value()) << id;
        texts.emplace_back("dialog " + std::to_string(id) + " caption", data->caption);
        for (const TemplateItem& item : data->items)
            texts.emplace_back("dialog " + std::to_string(id) + " control " + std::to_string(item.id), item.text);
    }
    // Counted so that the test cannot pass by finding no colons to look at.
    int colons = 0;
    for (const auto& [where, text] : texts) {
        for (std::size_t at = text.find(L':'); at != std::wstring::npos; at = text.find(L':', at + 1)) {
            ++colons;
            // A colon at the very beginning has nothing before it and counts as a failure; testing
            // for this first also keeps the index from going below 0.
            EXPECT_TRUE(at > 0 && text[at - 1] == L'\u00A0') << where << ", colon at " << at;
        }
    }
    // The French texts do hold colons: both labels of each prompt and four box texts.
    EXPECT_GE(colons, 8);
}

// A translation changes texts only: the same controls in the same order, ids, classes,
// styles, places and sizes, and the same dialog styles, size and font.
TEST(Languages, EveryTranslatedTemplateKeepsTheEnglishLayout)
{
    for (int id : {IDD_PROGRESS, IDD_SERVER_CREDENTIALS, IDD_DB_CREDENTIALS}) {
        const std::optional<TemplateData> english = ReadTemplate(id);
        ASSERT_TRUE(english.has_value());
        // English is compared with itself as well, which always agrees; only the check for a
        // changed text leaves it out.
        for (UiLanguage language : ALL_UI_LANGUAGES) {
            SCOPED_TRACE(testing::Message() << NameOf(language) << " template " << id);
            const std::optional<TemplateData> data = ReadTemplate(id, LanguageResourceId(language));
            ASSERT_TRUE(data.has_value());
            EXPECT_EQ(data->style, english->style);
            EXPECT_EQ(data->exStyle, english->exStyle);
            EXPECT_EQ(data->cx, english->cx);
            EXPECT_EQ(data->cy, english->cy);
            EXPECT_EQ(data->pointSize, english->pointSize);
            EXPECT_EQ(data->weight, english->weight);
            EXPECT_EQ(data->face, english->face);
            ASSERT_EQ(data->items.size(), english->items.size());
            for (size_t i = 0; i < data->items.size(); ++i) {
                const TemplateItem& a = data->items[i];
                const TemplateItem& b = english->items[i];
                EXPECT_EQ(a.id, b.id);
                EXPECT_EQ(a.className, b.className);
                EXPECT_EQ(a.style, b.style);
                EXPECT_EQ(a.exStyle, b.exStyle);
                EXPECT_EQ(a.x, b.x);
                EXPECT_EQ(a.y, b.y);
                EXPECT_EQ(a.cx, b.cx);
                EXPECT_EQ(a.cy, b.cy);
                // Boxes and the progress bar have no text and must stay without one, while a label
                // must not lose its text in translation.
                EXPECT_EQ(a.text.empty(), b.text.empty());
            }
            if (language != UiLanguage::English) {
                // The last control stands for the rest: the Cancel button in the progress dialog
                // and the password label in the prompts. Equal texts would mean that the English
                // template was read.
                EXPECT_NE(data->items.back().text, english->items.back().text) << "not translated";
            }
        }
    }
}

// Whether a control's text shows whole: measured with the control's own font, word-wrapped
// in the control's width as a static draws it, against the control's rectangle in pixels.
// A push button draws one line, centred, inside its edges.
std::string Clipping(HWND control)
{
    // Gives an empty string if the text fits, and otherwise the text with the missing width or
    // height, ready for a failure message. A control without text always fits.
    const std::wstring text = WindowText(control);
    if (text.empty())
        return {};
    RECT box{};
    GetClientRect(control, &box);
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    const bool button = _wcsicmp(ClassOf(control).c_str(), L"Button") == 0;
    HDC dc = GetDC(control);
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font);
    UINT format = DT_CALCRECT | DT_EXPANDTABS;
    // With SS_NOPREFIX an ampersand is drawn and takes up width; without it, the ampersand only
    // underlines the next letter. The measure has to treat it as the control does.
    if (!button && (style & SS_NOPREFIX))
        format |= DT_NOPREFIX;
    // DT_CALCRECT draws nothing and changes this rectangle to what the text needs. With word wrap,
    // it grows downwards, and to the side only when a single word is wider than the control.
    RECT need{0, 0, box.right, 0};
    LONG room = box.right;
    if (button) {
        // Button edges and the focus rectangle take a few pixels on each side.
        room = box.right - 2 * (GetSystemMetrics(SM_CXEDGE) + 3);
        // A single line is measured at its natural width, so no width is given here. With an edge
        // of 2 pixels, the room is the button's width less 2 * (2 + 3) = 10.
        need.right = 0;
        format |= DT_SINGLELINE;
    } else {
        format |= DT_WORDBREAK;
    }
    DrawTextW(dc, text.c_str(), -1, &need, format);
    // The old font goes back in before the device context is released.
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    std::string problem;
    if (need.right > room)
        problem += " needs " + std::to_string(need.right) + " px wide, has " + std::to_string(room);
    if (need.bottom > box.bottom)
        problem += " needs " + std::to_string(need.bottom) + " px high, has " + std::to_string(box.bottom);
    if (problem.empty())
        return {};
    // Only the message needs UTF-8. The count includes the terminator, which the resize below
    // takes off.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(length) - 1);
    return "\"" + utf8 + "\"" + problem;
}

// Every text of every control, and the caption beside the close button.
void ExpectEveryTextFits(HWND dialog, const std::string& where)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        const std::string problem = Clipping(child);
        EXPECT_TRUE(problem.empty()) << where << ", control " << GetDlgCtrlID(child) << ": " << problem;
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // An ASSERT in a helper leaves only the helper; the calling test goes on after it.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    // The caption is drawn in a system font of its own and not in the dialog's, so it is measured
    // with a copy made from the system's settings. The copy is deleted once the old font is
    // selected again.
    HFONT captionFont = CreateFontIndirectW(&metrics.lfCaptionFont);
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, captionFont);
    const std::wstring caption = WindowText(dialog);
    SIZE size{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    DeleteObject(captionFont);
    RECT window{};
    GetWindowRect(dialog, &window);
    // From the window's width this takes two caption buttons, the small icon and four frame
    // widths; what is left is the room for the caption text.
    const LONG room = (window.right - window.left) - 2 * GetSystemMetrics(SM_CXSIZE) - GetSystemMetrics(SM_CXSMICON) -
                      4 * GetSystemMetrics(SM_CXFRAME);
    EXPECT_LE(size.cx, room) << where << ": the caption";
}

INT_PTR CALLBACK FitDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

TEST(Languages, EveryTextOfEveryLanguageFitsItsControl)
{
    Win32UserInterface ui;
    ui.PrepareFramework();
    for (UiLanguage language : ALL_UI_LANGUAGES) {
        const std::string name = NameOf(language);
        ui.SetLanguage(language);
        // The prompts as their templates are.
        for (int id : {IDD_SERVER_CREDENTIALS, IDD_DB_CREDENTIALS}) {
            HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                                     LoadProgramDialog(id, LanguageResourceId(language)), nullptr,
                                                     &FitDialogProc, 0);
            ASSERT_NE(dialog, nullptr);
            ExpectEveryTextFits(dialog, name + " template " + std::to_string(id));
            DestroyWindow(dialog);
        }
        // The progress dialog as a run fills it: each library's heading, importing and already
        // installed, with the largest count of a full list.
        for (int headingId : {IDS_IMPORTING, IDS_ALREADY_INSTALLED}) {
            for (const CatalogEntry& entry : g_catalog) {
                const wchar_t* library = entry.libraryName;
                ProgressContent content;
                std::wstring heading = ui.LoadNumberedText(headingId).value_or(L"");
                // Needs a text with "%s" in it: without one, find gives npos and replace throws,
                // which fails the test.
                heading.replace(heading.find(L"%s"), 2, library);
                content.heading = heading;
                std::wstring count = ui.LoadNumberedText(IDS_COUNT_MANY).value_or(L"");
                // The second search finds the second "%d", since the first is already replaced;
                // the result reads 12 of 13 in the order of the placeholders.
                count.replace(count.find(L"%d"), 2, L"12");
                count.replace(count.find(L"%d"), 2, L"13");
                content.count = count;
                content.archive = L"C:\\Setup\\Libs\\KintraANSI.zip";
                // Matches the count above: 12 of 13 done makes step 12 + 1 and range 13 + 1.
                content.range = 14;
                content.step = 13;
                // Ends with each round, so only one progress window exists when the search by
                // caption runs.
                std::unique_ptr<ProgressView> view = ui.ShowProgress(content).view;
                ASSERT_NE(view, nullptr);
                HWND dialog = FindProgressWindow();
                ASSERT_NE(dialog, nullptr);
                ExpectEveryTextFits(dialog, name + " progress");
            }
        }
    }
}

// The measure itself tells a text that does not fit.
TEST(Languages, TheFitMeasureCatchesAClippedText)
{
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), LoadProgramDialog(IDD_SERVER_CREDENTIALS),
                                             nullptr, &FitDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    // The button fits with its own text first, so the failure that follows comes from the longer
    // text and not from the measure being too strict.
    EXPECT_EQ(Clipping(GetDlgItem(dialog, IDOK)), "");
    SetDlgItemTextW(dialog, IDOK, L"&Wiederholungsversuch");
    EXPECT_NE(Clipping(GetDlgItem(dialog, IDOK)), "");
    // The button above was too narrow for one line; this text wraps and needs more height than the
    // label has. So each of the two limits is shown to work.
    SetDlgItemTextW(dialog, IDC_CREDENTIALS_TEXT,
                    L"A text far too long for two lines of this label, which a person would see cut off at the "
                    L"bottom edge of the control, with its last words missing altogether.");
    EXPECT_NE(Clipping(GetDlgItem(dialog, IDC_CREDENTIALS_TEXT)), "");
    DestroyWindow(dialog);
}

// ---- The dialog base -----------------------------------------------------------------

TEST(DialogBase, AMissingTemplateCannotBeCreated)
{
    Dialog missing(4242);
    EXPECT_EQ(missing.DoModal(), -1);
    // The failure names the call and keeps its error, for the run log.
    EXPECT_EQ(missing.CreateFailure().call, L"FindResourceExW");
    EXPECT_NE(missing.CreateFailure().error, 0u);
    // Create must fail in the same way as DoModal, give no window, and name the failed call again.
    EXPECT_FALSE(missing.Create(nullptr));
    EXPECT_EQ(missing.CreateFailure().call, L"FindResourceExW");
    EXPECT_EQ(missing.Window(), nullptr);

    Dialog present(IDD_PROGRESS);
    ASSERT_TRUE(present.Create(nullptr));
    // After a successful Create, no failure may be reported; callers can go by this alone.
    EXPECT_FALSE(present.CreateFailure().Failed());
}

}  // namespace
}  // namespace libranto

int main(int argc, char** argv)
{
    // Must come before RUN_ALL_TESTS. It takes the options it knows, such as a test filter, out of
    // argv.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
