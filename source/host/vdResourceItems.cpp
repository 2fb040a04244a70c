// The resource-item lookup slot (vdResourceItems.h).
#include "source/host/vdResourceItems.h"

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
