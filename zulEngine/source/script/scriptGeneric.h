// Registration helper of the script bindings: one table of engine functions
// registers either natively or through generic-convention wrappers, so the
// two sets cannot drift apart. A wrapper reads the object with GetObject,
// every argument from its argument address and writes the result at the
// return location (the address itself for a reference result).
//
// Native forms: member functions go in as asCALL_THISCALL, free functions
// whose first parameter is the object as asCALL_CDECL_OBJFIRST, plain free
// functions as asCALL_CDECL.
//
// Usage (inside a registration function only; this header is template-heavy):
//   zulScriptRegistrar r(engine, generic);
//   r.Method<&zulVec3::Dot>("zVec3", "float Dot(const zVec3 &in) const");
//   r.ObjFirst<&VecLerpNew>("zVec3", "zVec3 Lerp(const zVec3 &in, const float) const");
//   r.Behaviour<&VecConstruct>("zVec3", asBEHAVE_CONSTRUCT, "void f()");
//   r.Global<&zulMath::Sin>("float Sin(float)");
#pragma once
#include <angelscript.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/script/scriptAligned.h"

#ifdef AS_USE_NAMESPACE
using namespace AngelScript;
#endif

namespace zulScriptGeneric
{
// Arguments live on the script stack at 4-byte boundaries (see
// scriptAligned.h): references only to 4-byte types, values copied out,
// anything wider passed on as a pointer.
template <class A> A Arg(asIScriptGeneric* gen, asUINT index)
{
    if constexpr (std::is_reference<A>::value)
    {
        static_assert(alignof(std::remove_reference_t<A>) <= 4, "take wider types by pointer");
        return *static_cast<std::remove_reference_t<A>*>(gen->GetArgAddress(index));
    }
    else if constexpr (std::is_pointer<A>::value)
        return static_cast<A>(gen->GetArgAddress(index));
    else
    {
        A value;
        std::memcpy(&value, gen->GetAddressOfArg(index), sizeof(A));
        return value;
    }
}

template <class R> void Return(asIScriptGeneric* gen, R&& value)
{
    if constexpr (std::is_reference<R>::value)
        gen->SetReturnAddress(const_cast<std::remove_const_t<std::remove_reference_t<R>>*>(&value));
    else
        zulScriptConstructAt<std::decay_t<R>>(gen->GetAddressOfReturnLocation(), std::forward<R>(value));
}

template <class R, class F, class... A, std::size_t... I>
void Call(asIScriptGeneric* gen, F&& f, std::size_t first, std::index_sequence<I...>)
{
    (void)first;
    if constexpr (std::is_void<R>::value)
        f(Arg<A>(gen, asUINT(first + I))...);
    else
        Return<R>(gen, f(Arg<A>(gen, asUINT(first + I))...));
}

// Free function: every parameter comes from the argument list.
template <class R, class... A> void Free(R (*fn)(A...), asIScriptGeneric* gen)
{
    Call<R, R (*&)(A...), A...>(gen, fn, 0, std::index_sequence_for<A...>{});
}

// Free function whose first parameter is the object.
template <class R, class C, class... A> void ObjFirst(R (*fn)(C*, A...), asIScriptGeneric* gen)
{
    C* self = static_cast<C*>(gen->GetObject());
    auto bound = [fn, self](A... args) -> R { return fn(self, std::forward<A>(args)...); };
    Call<R, decltype(bound)&, A...>(gen, bound, 0, std::index_sequence_for<A...>{});
}

template <class R, class C, class... A> void Member(R (C::*fn)(A...), asIScriptGeneric* gen)
{
    C* self = static_cast<C*>(gen->GetObject());
    auto bound = [fn, self](A... args) -> R { return (self->*fn)(std::forward<A>(args)...); };
    Call<R, decltype(bound)&, A...>(gen, bound, 0, std::index_sequence_for<A...>{});
}

template <class R, class C, class... A> void Member(R (C::*fn)(A...) const, asIScriptGeneric* gen)
{
    const C* self = static_cast<const C*>(gen->GetObject());
    auto bound = [fn, self](A... args) -> R { return (self->*fn)(std::forward<A>(args)...); };
    Call<R, decltype(bound)&, A...>(gen, bound, 0, std::index_sequence_for<A...>{});
}

template <auto F> void FreeWrapper(asIScriptGeneric* gen)
{
    Free(F, gen);
}
template <auto F> void ObjFirstWrapper(asIScriptGeneric* gen)
{
    ObjFirst(F, gen);
}
template <auto F> void MemberWrapper(asIScriptGeneric* gen)
{
    Member(F, gen);
}
} // namespace zulScriptGeneric

// Registers one table of functions in the convention chosen at construction.
// A failed registration is an assertion: the declarations are fixed text.
class zulScriptRegistrar
{
public:
    zulScriptRegistrar(asIScriptEngine* engine, bool generic) : m_pEngine(engine), m_bGeneric(generic) {}

    asIScriptEngine* Engine() const { return m_pEngine; }
    bool IsGeneric() const { return m_bGeneric; }

    template <auto F> void Method(const char* type, const char* decl)
    {
        Check(m_pEngine->RegisterObjectMethod(
            type, decl,
            Pick(asFUNCTION(zulScriptGeneric::MemberWrapper<F>), asSMethodPtr<sizeof(F)>::Convert(F)),
            Convention(asCALL_THISCALL)));
    }
    template <auto F> void ObjFirst(const char* type, const char* decl)
    {
        Check(m_pEngine->RegisterObjectMethod(
            type, decl, Pick(asFUNCTION(zulScriptGeneric::ObjFirstWrapper<F>), asFUNCTION(F)),
            Convention(asCALL_CDECL_OBJFIRST)));
    }
    // Always a generic wrapper, whatever the engine's convention.
    template <auto F> void ObjFirstGeneric(const char* type, const char* decl)
    {
        Check(m_pEngine->RegisterObjectMethod(type, decl, asFUNCTION(zulScriptGeneric::ObjFirstWrapper<F>),
                                              asCALL_GENERIC));
    }
    template <auto F> void Behaviour(const char* type, asEBehaviours beh, const char* decl)
    {
        Check(m_pEngine->RegisterObjectBehaviour(
            type, beh, decl, Pick(asFUNCTION(zulScriptGeneric::ObjFirstWrapper<F>), asFUNCTION(F)),
            Convention(asCALL_CDECL_OBJFIRST)));
    }
    template <auto F> void BehaviourGeneric(const char* type, asEBehaviours beh, const char* decl)
    {
        Check(m_pEngine->RegisterObjectBehaviour(
            type, beh, decl, asFUNCTION(zulScriptGeneric::ObjFirstWrapper<F>), asCALL_GENERIC));
    }
    template <auto F> void Global(const char* decl)
    {
        Check(m_pEngine->RegisterGlobalFunction(
            decl, Pick(asFUNCTION(zulScriptGeneric::FreeWrapper<F>), asFUNCTION(F)),
            Convention(asCALL_CDECL)));
    }

    static void Check(int result) { zulAssert(result >= 0); }

private:
    // The generic wrapper or the function itself, and the convention to
    // register it with, as chosen at construction.
    const asSFuncPtr& Pick(const asSFuncPtr& wrapper, const asSFuncPtr& function) const
    {
        return m_bGeneric ? wrapper : function;
    }
    asDWORD Convention(asDWORD native) const { return m_bGeneric ? asDWORD(asCALL_GENERIC) : native; }

    asIScriptEngine* m_pEngine;
    bool m_bGeneric;
};
