#include "env/CrashHandler_win32.h"

#include "common/FileName.h"

#include "winapp/Windows_win32.h"

namespace libranto {

namespace {

// The longest path Windows accepts, and room enough for any line the handler writes.
constexpr DWORD PATH_CAPACITY = 32768;
constexpr int LINE_CAPACITY = 8192;
constexpr int RETURN_ADDRESSES = 16;

// Fixed storage: nothing here is allocated when it is used.
// The run log's one handle, kept by the host; never a name that could be reopened elsewhere.
HANDLE volatile g_logFile = INVALID_HANDLE_VALUE;
volatile LONG g_prefixReady = 0;
char g_linePrefix[LINE_CAPACITY / 2];
wchar_t g_modulePath[PATH_CAPACITY];
volatile LONG g_exitStatus = 1;
volatile LONG g_entered = 0;

// Appends to a fixed buffer, cutting off what does not fit.
class LineBuilder {
public:
    void Append(const char* text)
    {
        while (*text != '\0' && m_length < LINE_CAPACITY - 2)
            m_line[m_length++] = *text++;
    }
    void AppendChar(char c)
    {
        const char text[2] = {c, '\0'};
        Append(text);
    }
    void AppendDecimal(unsigned value, int digits)
    {
        char text[12];
        for (int i = digits - 1; i >= 0; --i) {
            text[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        text[digits] = '\0';
        Append(text);
    }
    void AppendHex(ULONG64 value, int minimumDigits)
    {
        static const char digits[] = "0123456789ABCDEF";
        char text[20];
        int count = 0;
        do {
            text[count++] = digits[value & 0xF];
            value >>= 4;
        } while (value != 0 || count < minimumDigits);
        Append("0x");
        while (count > 0)
            AppendChar(text[--count]);
    }
    void AppendWide(const wchar_t* text)
    {
        const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, m_utf8, sizeof m_utf8, nullptr, nullptr);
        if (length > 0)
            Append(m_utf8);
    }
    const char* Data() const { return m_line; }
    DWORD Length() const { return static_cast<DWORD>(m_length); }

private:
    char m_line[LINE_CAPACITY] = {};
    char m_utf8[1024] = {};
    int m_length = 0;
};

// "Libranto.exe+0x1234", or the bare address when no module holds it.
void AppendWhere(LineBuilder& line, ULONG64 address)
{
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(address), &module) &&
        module != nullptr) {
        const DWORD length = GetModuleFileNameW(module, g_modulePath, PATH_CAPACITY);
        if (length > 0 && length < PATH_CAPACITY) {
            line.AppendWide(FileNameOf(g_modulePath));
            line.AppendChar('+');
            line.AppendHex(address - reinterpret_cast<ULONG64>(module), 1);
            return;
        }
    }
    line.AppendHex(address, 1);
}

// The return addresses of the thread that crashed, which is the thread this runs on: unwound
// from the fault's context by the unwind tables, never reading outside the thread's stack.
void AppendReturnAddresses(LineBuilder& line, const CONTEXT& fault)
{
#if defined(_M_X64) || defined(__x86_64__)
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    // In fixed storage: a stack that overflowed has no room for a context.
    static CONTEXT context;
    context = fault;
    const char* separator = "; return addresses: ";
    for (int frame = 0; frame < RETURN_ADDRESSES; ++frame) {
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (function != nullptr) {
            PVOID handlerData = nullptr;
            DWORD64 establisherFrame = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                             &establisherFrame, nullptr);
        } else {
            // A leaf, or code without unwind tables (a jump to nowhere): the return address
            // is where the stack pointer points.
            if (context.Rsp < low || context.Rsp + sizeof(DWORD64) > high)
                break;
            context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
            context.Rsp += sizeof(DWORD64);
        }
        if (context.Rip == 0 || context.Rsp < low || context.Rsp >= high)
            break;
        line.Append(separator);
        separator = ", ";
        AppendWhere(line, context.Rip);
    }
#else
    static_cast<void>(line);
    static_cast<void>(fault);
#endif
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception)
{
    // A second crash, on this thread inside the handler or on another thread meanwhile, must not
    // write a second line or wait: end at once.
    if (InterlockedExchange(&g_entered, 1) != 0)
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(g_exitStatus));

    HANDLE logFile = g_logFile;
    if (logFile != INVALID_HANDLE_VALUE && g_prefixReady != 0) {
        // In fixed storage, not on a stack that may have overflowed.
        static LineBuilder line;
        SYSTEMTIME now{};
        GetLocalTime(&now);
        // As the run log writes it: "YYYY-MM-DD hh:mm:ss.mmm ".
        const struct {
            WORD value;
            int digits;
            char after;
        } stamp[] = {{now.wYear, 4, '-'},   {now.wMonth, 2, '-'},  {now.wDay, 2, ' '},         {now.wHour, 2, ':'},
                     {now.wMinute, 2, ':'}, {now.wSecond, 2, '.'}, {now.wMilliseconds, 3, ' '}};
        for (const auto& part : stamp) {
            line.AppendDecimal(part.value, part.digits);
            line.AppendChar(part.after);
        }
        line.Append(g_linePrefix);
        const EXCEPTION_RECORD* record = exception != nullptr ? exception->ExceptionRecord : nullptr;
        if (record != nullptr) {
            line.Append("exception ");
            line.AppendHex(record->ExceptionCode, 8);
            line.Append(" at ");
            AppendWhere(line, reinterpret_cast<ULONG64>(record->ExceptionAddress));
        } else {
            line.Append("an exception without a record");
        }
        if (exception != nullptr && exception->ContextRecord != nullptr)
            AppendReturnAddresses(line, *exception->ContextRecord);
        line.Append("\n");
        DWORD written = 0;
        static_cast<void>(WriteFile(logFile, line.Data(), line.Length(), &written, nullptr));
    }
    // Ended here, so that neither the crash box nor a debugger nor a memory dump (which would
    // hold the sign-on's passwords in the clear) follows.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(g_exitStatus));
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void InstallCrashHandler(int exitStatus)
{
    InterlockedExchange(&g_exitStatus, exitStatus);
    SetUnhandledExceptionFilter(OnUnhandledException);
}

void SetCrashRecord(const std::wstring& linePrefix, int exitStatus)
{
    // Written while a crash on another thread may read it: no line until the prefix is whole.
    InterlockedExchange(&g_prefixReady, 0);
    const int length = WideCharToMultiByte(CP_UTF8, 0, linePrefix.c_str(), -1, g_linePrefix, sizeof g_linePrefix - 1,
                                           nullptr, nullptr);
    g_linePrefix[length > 0 ? length - 1 : 0] = '\0';
    InterlockedExchange(&g_exitStatus, exitStatus);
    InterlockedExchange(&g_prefixReady, 1);
}

void SetCrashLogFile(HANDLE logFile)
{
    InterlockedExchangePointer(const_cast<PVOID*>(&g_logFile), logFile);
}

}  // namespace libranto
