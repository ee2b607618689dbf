#include "env/CrashHandler_win32.h"

#include "common/Paths.h"

#include "winapp/Windows_win32.h"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif
#include <exception>
#include <typeinfo>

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

// Only one crash writes a line: a second one, on this thread inside a handler or on another
// thread meanwhile, must not write again or wait.
bool EnterOnce()
{
    return InterlockedExchange(&g_entered, 1) == 0;
}

// Ended here, so that neither the crash box nor a debugger nor a memory dump (which would hold
// the sign-on's passwords in the clear) follows. Not ExitProcess: that runs every library's
// detach routine under the loader lock, and the runtime's exit functions and global
// destructors, code that may wait on a lock the crashed thread holds; this runs none of it.
void EndProcess()
{
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(g_exitStatus));
}

// In fixed storage, not on a stack that may have overflowed; one crash uses it.
LineBuilder g_line;

// The line's start, "YYYY-MM-DD hh:mm:ss.mmm " as the run log writes it, then the prefix the
// run set; answers the log's handle, read once, or INVALID_HANDLE_VALUE while there is no handle
// or no prefix to write.
HANDLE BeginLine()
{
    HANDLE logFile = g_logFile;
    if (logFile == INVALID_HANDLE_VALUE || g_prefixReady == 0)
        return INVALID_HANDLE_VALUE;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const struct {
        WORD value;
        int digits;
        char after;
    } stamp[] = {{now.wYear, 4, '-'},   {now.wMonth, 2, '-'},  {now.wDay, 2, ' '},         {now.wHour, 2, ':'},
                 {now.wMinute, 2, ':'}, {now.wSecond, 2, '.'}, {now.wMilliseconds, 3, ' '}};
    for (const auto& part : stamp) {
        g_line.AppendDecimal(part.value, part.digits);
        g_line.AppendChar(part.after);
    }
    g_line.Append(g_linePrefix);
    return logFile;
}

void FinishLine(HANDLE logFile)
{
    g_line.Append("\n");
    DWORD written = 0;
    static_cast<void>(WriteFile(logFile, g_line.Data(), g_line.Length(), &written, nullptr));
}

// The codes a C++ throw that no catch took is raised with: GCC's, which reaches this filter on
// a thread of its own, and the other compiler's.
constexpr DWORD GCC_CXX_EXCEPTION = 0x20474343;
constexpr DWORD MSVC_CXX_EXCEPTION = 0xE06D7363;

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception)
{
    HANDLE logFile = EnterOnce() ? BeginLine() : INVALID_HANDLE_VALUE;
    if (logFile != INVALID_HANDLE_VALUE) {
        const EXCEPTION_RECORD* record = exception != nullptr ? exception->ExceptionRecord : nullptr;
        if (record != nullptr) {
            const DWORD code = record->ExceptionCode;
            const bool cxx = code == GCC_CXX_EXCEPTION || code == MSVC_CXX_EXCEPTION;
            g_line.Append(cxx ? "unhandled C++ exception (" : "exception ");
            g_line.AppendHex(code, 8);
            g_line.Append(cxx ? ") at " : " at ");
            AppendWhere(g_line, reinterpret_cast<ULONG64>(record->ExceptionAddress));
        } else {
            g_line.Append("an exception without a record");
        }
        if (exception != nullptr && exception->ContextRecord != nullptr)
            AppendReturnAddresses(g_line, *exception->ContextRecord);
        FinishLine(logFile);
    }
    EndProcess();
    return EXCEPTION_EXECUTE_HANDLER;
}

// What the runtime calls for a throw that no catch takes (on the main thread and in a window
// procedure it never reaches the filter) and for every other end it calls terminate for.
void OnTerminate()
{
    HANDLE logFile = EnterOnce() ? BeginLine() : INVALID_HANDLE_VALUE;
    if (logFile != INVALID_HANDLE_VALUE) {
        g_line.Append("unhandled C++ exception");
#if __has_include(<cxxabi.h>)
        // The type's name as the compiler keeps it (St9bad_alloc): read, not demangled, which
        // would allocate. Each way the runtime gets here with an exception has already made
        // this thread's exception record, so asking for it allocates nothing either.
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            const char* name = type->name();
            // A leading '*' only marks how the runtime compares the type.
            if (*name == '*')
                ++name;
            g_line.Append(" ");
            g_line.Append(name);
        }
#endif
        FinishLine(logFile);
    }
    EndProcess();
}

}  // namespace

void InstallTerminateHandler(int exitStatus)
{
    InterlockedExchange(&g_exitStatus, exitStatus);
    std::set_terminate(OnTerminate);
}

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
