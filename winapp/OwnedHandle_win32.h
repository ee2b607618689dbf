// One owning-handle template for the system handles the program keeps: each kind names its
// own empty value and how it is released.
#pragma once

#include "winapp/Windows_win32.h"

#include <utility>

namespace libranto {

template <typename Traits>
class OwnedHandle {
public:
    using Handle = typename Traits::Handle;

    OwnedHandle() noexcept = default;
    explicit OwnedHandle(Handle handle) noexcept : m_handle(handle) {}
    ~OwnedHandle() { Reset(); }

    OwnedHandle(OwnedHandle&& other) noexcept : m_handle(other.Release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    Handle Get() const noexcept { return m_handle; }
    explicit operator bool() const noexcept { return m_handle != Traits::Empty(); }

    // Releases what is held, then holds handle.
    void Reset(Handle handle = Traits::Empty()) noexcept
    {
        Handle old = std::exchange(m_handle, handle);
        if (old != Traits::Empty())
            Traits::Close(old);
    }
    // Gives up ownership without releasing.
    [[nodiscard]] Handle Release() noexcept { return std::exchange(m_handle, Traits::Empty()); }
    // For a call that hands back a new handle through a pointer: what was held is released first.
    [[nodiscard]] Handle* Put() noexcept
    {
        Reset();
        return &m_handle;
    }

private:
    Handle m_handle = Traits::Empty();
};

// Processes, threads and other kernel objects: NULL is empty.
struct KernelObjectTraits {
    using Handle = HANDLE;
    static Handle Empty() noexcept { return nullptr; }
    static void Close(Handle handle) noexcept { ::CloseHandle(handle); }
};

// CreateFileW answers INVALID_HANDLE_VALUE, not NULL, when it fails.
struct FileTraits {
    using Handle = HANDLE;
    static Handle Empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Handle handle) noexcept { ::CloseHandle(handle); }
};

struct RegistryKeyTraits {
    using Handle = HKEY;
    static Handle Empty() noexcept { return nullptr; }
    static void Close(Handle handle) noexcept { ::RegCloseKey(handle); }
};

template <typename GdiHandle>
struct GdiObjectTraits {
    using Handle = GdiHandle;
    static constexpr Handle Empty() noexcept { return nullptr; }
    static void Close(Handle handle) noexcept { ::DeleteObject(handle); }
};

// Memory the system allocated for the caller (FormatMessageW, CommandLineToArgvW).
template <typename Pointer>
struct LocalMemoryTraits {
    using Handle = Pointer;
    static constexpr Handle Empty() noexcept { return nullptr; }
    static void Close(Handle handle) noexcept { ::LocalFree(handle); }
};

using OwnedKernelObject = OwnedHandle<KernelObjectTraits>;
using OwnedFile = OwnedHandle<FileTraits>;
using OwnedKey = OwnedHandle<RegistryKeyTraits>;
using OwnedFont = OwnedHandle<GdiObjectTraits<HFONT>>;
template <typename Pointer>
using OwnedLocalMemory = OwnedHandle<LocalMemoryTraits<Pointer>>;

// Both handles that CreateProcessW hands back, each closed on its own.
class OwnedProcessInformation {
public:
    OwnedProcessInformation() noexcept = default;
    explicit OwnedProcessInformation(const PROCESS_INFORMATION& info) noexcept
        : m_process(info.hProcess),
          m_thread(info.hThread)
    {
    }
    HANDLE Process() const noexcept { return m_process.Get(); }
    HANDLE Thread() const noexcept { return m_thread.Get(); }

private:
    OwnedKernelObject m_process;
    OwnedKernelObject m_thread;
};

struct ModuleTraits {
    using Handle = HMODULE;
    static constexpr Handle Empty() noexcept { return nullptr; }
    static void Close(Handle handle) noexcept { ::FreeLibrary(handle); }
};

// A library the program loaded itself, freed when its owner goes.
using OwnedModule = OwnedHandle<ModuleTraits>;

}  // namespace libranto
