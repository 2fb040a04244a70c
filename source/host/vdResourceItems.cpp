// The resource-item lookup slot (vdResourceItems.h).
#include "source/host/vdResourceItems.h"

// Returns the slot by reference, so assigning to the call's result installs a lookup and assigning
// null removes it. The local static is ready on the first call, whatever order the statics of
// other files start in.
vdResourceItems*& vd::ResourceItems()
{
    static vdResourceItems* s_items = nullptr;
    return s_items;
}

const char* vd::ResourceItemBaseFile(const char* item)
{
    vdResourceItems* items = ResourceItems();
    return items ? items->GetBaseFile(item) : nullptr;
}

i32 vd::ResourceItemOpen(const char* item, bool merge)
{
    vdResourceItems* items = ResourceItems();
    return items ? items->Open(item, merge) : -1;
}

u32 vd::ResourceItemCutsceneTag()
{
    vdResourceItems* items = ResourceItems();
    return items ? items->GetCutsceneTag() : 0;
}

void vd::ResourceItemReplaceBase(const char* item, const char* file)
{
    if (vdResourceItems* items = ResourceItems())
        items->ReplaceBase(item, file);
}
