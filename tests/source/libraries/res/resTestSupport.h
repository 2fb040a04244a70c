// Fixture of the resource-file tests: a temporary folder per test as the
// "base_res" and "savegame" data paths, a fresh resource table, and a
// platform application that records warnings and turns fatal errors into
// exceptions.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "source/libraries/res/res.h"
#include "source/libraries/tw/twalloc.h"
#include "tests/support/resFolders.h"
#include "tools/reswriter/resWriter.h"

class ResFiles : public zultest::ResFolders
{
protected:
    ResFiles() : ResFolders(true) {}

    std::string Data(ResId id)
    {
        const ResDesc& d = res_desc_table[id];
        return d.data ? std::string((const char*)d.data, (size_t)d.size_in_memory) : "<none>";
    }
    // Items in memory are padded with zeros to a multiple of 4.
    static std::string Padded(const std::string& s) { return s + std::string((4 - s.size() % 4) % 4, '\0'); }
    std::string Item(ResId id, u16 index)
    {
        const u8* block = (const u8*)ResGetPtr(id);
        i32 offsets[2];
        std::memcpy(offsets, block + 4 + 4 * index, sizeof(offsets));
        return std::string((const char*)ResGetRefPtr(RES_REF(id, index)), (size_t)(offsets[1] - offsets[0]));
    }
    // Gives a descriptor data to write through ResWriteResource.
    void SetData(ResId id, int slot, const std::string& bytes, int flags = 0, int type = 0)
    {
        ResDesc& d = res_desc_table[id];
        if (d.data)
            TW_FREE(d.data);
        d.data = TW_MALLOC(bytes.size());
        std::memcpy(d.data, bytes.data(), bytes.size());
        d.raw_size = d.size_in_memory = (i32)bytes.size();
        d.flags = flags;
        d.type = type;
        d.file_slot = slot;
    }
    bool Warned(const char* text) const { return app.Warned(text); }
};
