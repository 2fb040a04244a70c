// Runtime classes: classes derived from zulObject carry a static class record
// (zulRuntimeClass) with a name, an id, a parent and a factory, so that an
// object can report its class and the console can list the class tree.
// Records are constant-initialised; the bind of the class's library files
// each one into the global list (RuntimeClass_Register). A parent is always
// filed before its children, whatever order they are named in, so ids grow
// down the tree.
//
// Usage (header):  class zulFoo : public zulObject { ZUL_DECLARE_RUNTIME_CLASS(zulFoo) };
//       (source):  ZUL_DEFINE_RUNTIME_CLASS(zulFoo, zulObject)
// Objects are allocated with new from tagged memory under the "object" tag.
#pragma once
#include <cstddef>

#include "zulEngine/source/common/ztypes.h"

class zulObject;

struct zulRuntimeClass
{
    zulObject* (*factory)();
    i32 id;
    const char* name;
    zulRuntimeClass* next;
    zulRuntimeClass* parent;
    zulRuntimeClass* nextInBucket;
};

// Files the record (and, first, its parents) into the class list; a record
// already filed is left alone.
void RuntimeClass_Register(zulRuntimeClass* cls);
// Newest first.
zulRuntimeClass* RuntimeClass_First();
// Console command "listRuntimeClasses"; the engine's Init adds it.
void Cmd_ListRuntimeClasses();

class zulObject
{
public:
    static zulRuntimeClass s_class;

    virtual zulRuntimeClass* GetClass() const { return &s_class; }
    virtual ~zulObject() {}
    virtual void Reserved0() {}
    virtual void Reserved1() {}

    static void* operator new(size_t size);
    static void operator delete(void* p);
};

#define ZUL_DECLARE_RUNTIME_CLASS(cls)                                                                       \
public:                                                                                                      \
    static zulRuntimeClass s_class;                                                                          \
    zulRuntimeClass* GetClass() const override                                                               \
    {                                                                                                        \
        return &s_class;                                                                                     \
    }                                                                                                        \
    static zulObject* Create();

#define ZUL_DEFINE_RUNTIME_CLASS(cls, parentCls)                                                             \
    zulObject* cls::Create()                                                                                 \
    {                                                                                                        \
        return new cls;                                                                                      \
    }                                                                                                        \
    zulRuntimeClass cls::s_class = {&cls::Create, 0, #cls, nullptr, &parentCls::s_class, nullptr};
