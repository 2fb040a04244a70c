// Named events: a zulDelegateMap maps an event name to a chain of callbacks,
// each calling one member function of one subscriber. Subscribers add
// themselves once and are never removed; Broadcast calls every callback of the
// event whose argument list matches, in the order they were added.
//
// Usage:
//   static zulDelegateMap& Events() { static zulDelegateMap m; return m; }
//   Events().Add("OnRestart", this, &cFoo::OnRestart);
//   Events().Broadcast("OnRestart");
//   Events().Broadcast<List*&, const int*>("OnAsyncSave", list, &user);
#pragma once
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/zstring.h"

class zulDelegateCallbackBase
{
public:
    zulDelegateCallbackBase() {}
    virtual ~zulDelegateCallbackBase() {}
    virtual void* GetObject() const = 0;

    zulStr m_name;
    zulSharedPtr<zulDelegateCallbackBase> m_pNext;
    // Only kept current in the first callback of a chain.
    zulSharedPtr<zulDelegateCallbackBase> m_pLast;
};

// The invocation side for one argument list.
template <class... Args> class zulDelegateCallableWith
{
public:
    virtual ~zulDelegateCallableWith() {}
    virtual void Invoke(Args... args) = 0;
};

template <class T, class... Args>
class zulDelegateCallback : public zulDelegateCallbackBase, public zulDelegateCallableWith<Args...>
{
public:
    typedef void (T::*Function)(Args...);
    zulDelegateCallback(T* object, Function function) : m_pObject(object), m_pFunction(function) {}
    void* GetObject() const override { return m_pObject; }
    void Invoke(Args... args) override { (m_pObject->*m_pFunction)(args...); }
    bool Calls(const T* object, Function function) const
    {
        return m_pObject == object && m_pFunction == function;
    }

private:
    T* m_pObject;
    Function m_pFunction;
};

template <class T> struct zulDelegateIdentity
{
    typedef T type;
};

class zulDelegateMap : public zulTMap<zulSharedPtr<zulDelegateCallbackBase>, zulStr>
{
public:
    typedef zulSharedPtr<zulDelegateCallbackBase> CallbackPtr;

    template <class T, class... Args> void Add(const char* event, T* object, void (T::*function)(Args...))
    {
        CallbackPtr callback(new zulDelegateCallback<T, Args...>(object, function));
        callback->m_name = event;
        Add(callback);
    }

    // Add unless the event already calls this member of this object: for
    // binds, which may run more than once.
    template <class T, class... Args> void AddOnce(const char* event, T* object, void (T::*function)(Args...))
    {
        for (CallbackPtr c = FindFirst(event); c.IsValid(); c = c->m_pNext)
        {
            auto* same = dynamic_cast<zulDelegateCallback<T, Args...>*>(c.Get());
            if (same && same->Calls(object, function))
                return;
        }
        Add(event, object, function);
    }

    // Appends the callback to the chain of its event (named by the callback).
    void Add(const CallbackPtr& callback)
    {
        Node* node = Find(callback->m_name.CStr());
        if (!node)
        {
            zulTMap::Add(callback->m_name, callback);
            return;
        }
        CallbackPtr& first = node->value;
        if (first->m_pNext.IsValid())
        {
            zulAssert(first->m_pLast.Get());
            first->m_pLast->m_pNext = callback;
        }
        else
        {
            first->m_pNext = callback;
        }
        first->m_pLast = callback;
    }

    // The first callback of the event's chain; null when nobody subscribed.
    CallbackPtr FindFirst(const char* event) const
    {
        Node* node = Find(event);
        return node ? node->value : CallbackPtr();
    }

    // Calls, in subscription order, every callback of the event that takes
    // exactly Args; others are skipped. An unknown event does nothing.
    template <class... Args>
    void Broadcast(const char* event, typename zulDelegateIdentity<Args>::type... args)
    {
        Node* node = Find(event);
        if (!node)
            return;
        // Each callback is held while it runs, so the chain stays intact.
        CallbackPtr current = node->value;
        while (current.IsValid())
        {
            if (auto* callable = dynamic_cast<zulDelegateCallableWith<Args...>*>(current.Get()))
                callable->Invoke(args...);
            CallbackPtr next = current->m_pNext;
            current = next;
        }
    }
};
