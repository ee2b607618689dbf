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

private:
    Handle m_handle = Traits::Empty();
};

template <typename GdiHandle>
struct GdiObjectTraits {
    using Handle = GdiHandle;
    static constexpr Handle Empty() noexcept { return nullptr; }
    static void Close(Handle handle) noexcept { ::DeleteObject(handle); }
};

using OwnedFont = OwnedHandle<GdiObjectTraits<HFONT>>;

struct ModuleTraits {
    using Handle = HMODULE;
    static constexpr Handle Empty() noexcept { return nullptr; }
    static void Close(Handle handle) noexcept { ::FreeLibrary(handle); }
};

// A library the program loaded itself, freed when its owner goes.
using OwnedModule = OwnedHandle<ModuleTraits>;

}  // namespace libranto
