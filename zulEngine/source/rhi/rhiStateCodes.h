// The RHI's compare, blend-factor and stencil-operation codes in one back
// end's terms: a back end lists its API's values once, in a table below, and
// these functions pick from it by code, so every back end reads the codes
// (their defaults, and the colour factor that names the other side's colour)
// the same way.
//
// Usage:
//   static const zulRHICompareValues<GLenum> kCompare = {GL_LEQUAL, ...};
//   glDepthFunc(zulRHICompareValue(kCompare, func));
#pragma once
#include "zulEngine/source/rhi/rhi.h"

template <class T> struct zulRHICompareValues
{
    T lequal, gequal, equal, notEqual, greater, less, always, never;
};

template <class T> struct zulRHIBlendValues
{
    T zero, one, srcColor, oneMinusSrcColor, dstColor, oneMinusDstColor, srcAlpha, oneMinusSrcAlpha, dstAlpha,
        oneMinusDstAlpha;
};

template <class T> struct zulRHIStencilValues
{
    T replace, keep, incr, decr, zero;
};

// An unknown code compares always.
template <class T> T zulRHICompareValue(const zulRHICompareValues<T>& v, i32 code)
{
    switch (code)
    {
        case RHICMP_LEQUAL:
            return v.lequal;
        case RHICMP_GEQUAL:
            return v.gequal;
        case RHICMP_EQUAL:
            return v.equal;
        case RHICMP_NOTEQUAL:
            return v.notEqual;
        case RHICMP_GREATER:
            return v.greater;
        case RHICMP_LESS:
            return v.less;
        case RHICMP_NEVER:
            return v.never;
        default:
            return v.always;
    }
}

// source: the factor applies to the source colour, where the other colour is
// the destination's. An unknown code is zero.
template <class T> T zulRHIBlendValue(const zulRHIBlendValues<T>& v, i32 code, bool source)
{
    switch (code)
    {
        case RHIBLEND_ONE:
            return v.one;
        case RHIBLEND_OTHER_COLOR:
            return source ? v.dstColor : v.srcColor;
        case RHIBLEND_ONE_MINUS_OTHER_COLOR:
            return source ? v.oneMinusDstColor : v.oneMinusSrcColor;
        case RHIBLEND_SRC_ALPHA:
            return v.srcAlpha;
        case RHIBLEND_ONE_MINUS_SRC_ALPHA:
            return v.oneMinusSrcAlpha;
        case RHIBLEND_DST_ALPHA:
            return v.dstAlpha;
        case RHIBLEND_ONE_MINUS_DST_ALPHA:
            return v.oneMinusDstAlpha;
        default:
            return v.zero;
    }
}

// An unknown code keeps.
template <class T> T zulRHIStencilValue(const zulRHIStencilValues<T>& v, i32 code)
{
    switch (code)
    {
        case RHISTENCIL_REPLACE:
            return v.replace;
        case RHISTENCIL_INCR:
            return v.incr;
        case RHISTENCIL_DECR:
            return v.decr;
        case RHISTENCIL_ZERO:
            return v.zero;
        default:
            return v.keep;
    }
}
