// The runtime-class list, the root class and "listRuntimeClasses".
#include "zulEngine/source/core/object.h"

#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"

namespace
{
const u32 kBucketCount = 127;

// Zero-initialised before any registrar runs.
struct ClassRegistry
{
    zulRuntimeClass* head;
    i32 counter;
    zulRuntimeClass* buckets[kBucketCount];
};
ClassRegistry s_classes;

u32 HashName(const char* name)
{
    u32 h = 0;
    for (const char* p = name; *p; ++p)
        h = h * 65599u + (u32)(unsigned char)*p;
    return h;
}

zulObject* CreateNothing()
{
    return nullptr;
}
} // namespace

zulRuntimeClass zulObject::s_class = {&CreateNothing, 0, "zulObject", nullptr, nullptr, nullptr};

void RuntimeClass_Register(zulRuntimeClass* cls)
{
    if (cls->id != 0)
        return;
    // A parent takes its id first, so ids never depend on which source file's
    // initialisers the linker happened to run first.
    if (cls->parent)
        RuntimeClass_Register(cls->parent);
    cls->id = ++s_classes.counter;
    cls->next = s_classes.head;
    s_classes.head = cls;
    zulRuntimeClass*& bucket = s_classes.buckets[HashName(cls->name) % kBucketCount];
    cls->nextInBucket = bucket;
    bucket = cls;
}

zulRuntimeClass* RuntimeClass_First()
{
    return s_classes.head;
}

void Cmd_ListRuntimeClasses()
{
    zulPlatformApp* app = zulPlatform::cApp;
    app->CPrintf(zulColors::Green, "-------------- Runtime Classes ---------------\n");
    for (zulRuntimeClass* c = s_classes.head; c; c = c->next)
        app->Printf("%s %s %i\n", c->name, c->parent ? c->parent->name : "(no parent)", c->id);
    app->CPrintf(zulColors::Green, "----------------------------------------------\n\n");
}

void* zulObject::operator new(size_t size)
{
    return ZUL_MALLOC(size, zulTag_Object);
}

void zulObject::operator delete(void* p)
{
    if (p)
        zulTaggedMemory::Free(p, "zulEngine/source/core/object", __LINE__);
}
