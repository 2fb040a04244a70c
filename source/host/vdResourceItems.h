// Resource items by name: the classic code and the game name their resource
// files by item ("digiparm", "gamepal" ...), and the lookup says which file
// is an item's base. The host's resource table, which the scripts fill,
// installs itself here (source/enhanced/vdResTable.h); until then, and in a
// program without it, no item has a file.
//
// Usage: const char* file = vd::ResourceItemBaseFile("digiparm");   // null when unknown
#pragma once

class vdResourceItems
{
public:
    virtual ~vdResourceItems() {}
    // The item's base file, or null when the item has none.
    virtual const char* GetBaseFile(const char* item) = 0;
};

namespace vd
{
// The installed lookup; null while none is.
vdResourceItems*& ResourceItems();
// The base file of an item through the installed lookup; null without one.
const char* ResourceItemBaseFile(const char* item);
} // namespace vd
