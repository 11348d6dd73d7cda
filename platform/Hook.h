#pragma once
// GyHook: the one way a lower library reaches code of a higher one. The lower
// library declares the hook (a global of its own, named for what it asks), the
// higher library fills it in its registration function, and the lower one
// calls it. An empty hook does nothing and answers a value-initialised result,
// so a library works (without the higher feature) in tests and headless runs
// that did not register it.
//
//   // document/DocumentHooks.h
//   extern GyHook<void(CGyroluxDoc&)> g_hookOpen3DVolumeTools;
//   // volume/VolumeRegistration.cpp, in RegisterVolume()
//   g_hookOpen3DVolumeTools.Set([](CGyroluxDoc& doc) { ... });
//
// Hooks are set on the user-interface thread at start-up (or by a test before
// it uses them) and only called afterwards.

#include <functional>
#include <type_traits>
#include <utility>

template <class Signature>
class GyHook;

template <class R, class... Args>
class GyHook<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    // Fills the hook, returning what it held before.
    Function Set(Function f)
    {
        Function previous = std::move(m_f);
        m_f = std::move(f);
        return previous;
    }
    void Reset() { m_f = nullptr; }
    bool IsSet() const { return static_cast<bool>(m_f); }

    R operator()(Args... args) const
    {
        if (m_f)
            return m_f(std::forward<Args>(args)...);
        if constexpr (!std::is_void_v<R>)
            return R{};
    }

private:
    Function m_f;
};
