// Resource items by name: the classic code and the game name their resource
// files by item ("digiparm", "gamepal", "strings" ...), and the lookup says
// which file is an item's base and opens it with its patches. The host's
// resource table, which the scripts fill, installs itself here
// (source/enhanced/vdResTable.h); until then, and in a program without it,
// no item has a file.
//
// Usage:
//   const char* file = vd::ResourceItemBaseFile("digiparm");   // null when unknown
//   i32 slot = vd::ResourceItemOpen("strings", true);          // -1 when missing
#pragma once
#include "zulEngine/source/common/ztypes.h"

class vdResourceItems
{
public:
    virtual ~vdResourceItems() {}
    // The item's base file, or null (or empty) when the item has none.
    virtual const char* GetBaseFile(const char* item) = 0;
    // Opens the item's base file (merged with its patches when merge is set):
    // the resource file slot, or -1.
    virtual i32 Open(const char* item, bool merge) = 0;
    // The cutscene language tag: four characters packed low byte first.
    virtual u32 GetCutsceneTag() = 0;
    // Makes file the item's base and drops its patches; the caller has
    // checked that the file exists.
    virtual void ReplaceBase(const char* item, const char* file) = 0;
};

namespace vd
{
// The installed lookup; null while none is.
vdResourceItems*& ResourceItems();
// The calls through the installed lookup; without one an item has no base
// file (null), does not open (-1), the tag is 0 and a base is not kept.
const char* ResourceItemBaseFile(const char* item);
i32 ResourceItemOpen(const char* item, bool merge);
u32 ResourceItemCutsceneTag();
void ResourceItemReplaceBase(const char* item, const char* file);
} // namespace vd
