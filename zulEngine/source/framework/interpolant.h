// One interpolated value of the game: it refers to a live value that the
// game moves once per tic, remembers the value at the start of the tic and
// gives the frame an output blended between the two. The template holds the
// bookkeeping; each kind of value supplies its own Interpolate (whole
// numbers here; the game adds its angles and matrices).
//
// Usage:
//   zulInterpolant<int> x;
//   x.Bind(&object.x);                             // previous := output := live
//   zul::cInterpolantManager->Register(&x);
//   draw(x.Output());
#pragma once
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/framework/interpolants.h"

// The type a value of kind T is kept in (a kind may live in a wider type).
template <class T> struct zulInterpolantStorage
{
    typedef T Type;
};

template <class T> class zulInterpolant : public zulInterpolantBase
{
public:
    typedef typename zulInterpolantStorage<T>::Type Value;

    void Bind(Value* live)
    {
        m_pRefValue = live;
        m_previous = *live;
        m_output = *live;
    }
    void Interpolate(float fraction) override;
    void SavePrevious() override
    {
        zulAssert(m_pRefValue);
        if (m_pRefValue)
            m_previous = *m_pRefValue;
    }
    void Snap() override
    {
        zulAssert(m_pRefValue);
        if (m_pRefValue)
            m_previous = m_output = *m_pRefValue;
    }
    const Value& Output() const { return m_output; }
    const Value& Previous() const { return m_previous; }

    Value* m_pRefValue = nullptr;
    Value m_previous{};
    Value m_output{};
};

// 16.16 coordinates: a straight line in 16.16 steps of the fraction.
template <> inline void zulInterpolant<int>::Interpolate(float fraction)
{
    const i64 step = (i64)(fraction * 65536.0f);
    m_output = (int)(m_previous + ((((i64)*m_pRefValue - (i64)m_previous) * step) >> 16));
}
