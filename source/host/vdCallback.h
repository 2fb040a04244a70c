// A seam of one function: the callback a part above hands over from its
// bind, or none. The call does nothing while none is set, answering the
// result type's zero (null, 0, false). Its setter gives back the callback it
// replaced (what a test restores).
//
// Usage (in the header of the library below):
//   using MusicRestartFn = void (*)();
//   VD_SEAM(MusicRestartFn, SetMusicRestart, MusicRestart)
//   vd::SetMusicRestart(&sound_post_music_restart);   // the bind above
//   vd::MusicRestart();                               // the call below
#pragma once
#include <utility>

template <class Fn> class vdCallback;

template <class R, class... Args> class vdCallback<R (*)(Args...)>
{
public:
    using Fn = R (*)(Args...);

    constexpr vdCallback() = default;
    vdCallback(const vdCallback&) = delete;
    vdCallback& operator=(const vdCallback&) = delete;

    Fn Set(Fn fn) { return std::exchange(m_fn, fn); }
    R operator()(Args... args) const
    {
        if (m_fn)
            return m_fn(args...);
        return R();
    }

private:
    Fn m_fn = nullptr;
};

// Declares a seam's call (an object called like a function) and defines its
// setter, where the seam's header declares them.
#define VD_SEAM(Fn, Setter, Call)                                                                            \
    inline vdCallback<Fn> Call;                                                                              \
    inline Fn Setter(Fn fn)                                                                                  \
    {                                                                                                        \
        return Call.Set(fn);                                                                                 \
    }
