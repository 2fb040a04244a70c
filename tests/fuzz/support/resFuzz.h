// Classic resource files for the fuzz targets whose readers take their data
// from the resource table: the input becomes "<name>" in the scratch folder's
// "base" directory (the "res" data path), opened into a fresh table, and
// everything is closed and freed again when the scope ends.
//
// Usage: zulfuzz::ScopedResFile file(data, size, "anim.res");
//        if (file.Slot() >= 0) { ...read resources... }
//        zulfuzz::ScopedResPaths paths;   // the paths only, for other openers
#pragma once
#include <string>

#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twalloc.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/support/resReset.h"

namespace zulfuzz
{
inline void ClearDataPaths()
{
    for (Datapath* p = datapath_table; p->name; p++)
        datapath_clear(p);
}

// The "res" and "savegame" data paths in the scratch folder ("base" and
// "save") and a fresh resource table; all closed and freed at the end.
class ScopedResPaths
{
public:
    ScopedResPaths()
    {
        const zultest::TempDir& dir = Scratch();
        dir.Write("base/.keep", "");
        dir.Write("save/.keep", "");
        ClearDataPaths();
        datapath_add_one(datapath_find("res"), 1, dir.File("base").c_str());
        datapath_add_one(datapath_find("savegame"), 1, dir.File("save").c_str());
        ResInit();
    }
    ~ScopedResPaths()
    {
        zultest::ResetResources();
    }
    ScopedResPaths(const ScopedResPaths&) = delete;
    ScopedResPaths& operator=(const ScopedResPaths&) = delete;
};

// The input as "base/<name>", opened for reading (loaded at open).
class ScopedResFile : public ScopedResPaths
{
public:
    ScopedResFile(const void* data, size_t size, const char* name)
    {
        Scratch().Write(std::string("base/") + name, std::string((const char*)data, size));
        m_slot = ResOpenResFile(name, RES_OPEN_READ, true, false);
    }
    int Slot() const { return m_slot; }

private:
    int m_slot = -1;
};
} // namespace zulfuzz
