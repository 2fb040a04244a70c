// Fixture of the resource-file tests: a temporary folder per test as the
// "base_res" and "savegame" data paths, a fresh resource table, and a
// platform application that records warnings and turns fatal errors into
// exceptions.
#pragma once
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twalloc.h"
#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "tools/reswriter/resWriter.h"

class ResFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousApp = zulPlatform::cApp;
        zulPlatform::cApp = &app;
        for (Datapath* p = datapath_table; p->name; p++)
            datapath_clear(p);
        datapath_add_one(datapath_find("res"), 1, (dir.Path() + "/base").c_str());
        datapath_add_one(datapath_find("savegame"), 1, (dir.Path() + "/save").c_str());
        dir.Write("base/.keep", "");
        dir.Write("save/.keep", "");
        ResInit();
    }
    void TearDown() override
    {
        ResCloseAllResFiles();
        for (ResDesc& d : res_desc_table)
            if (d.data)
                TW_FREE(d.data);
        ResInit();
        for (Datapath* p = datapath_table; p->name; p++)
            datapath_clear(p);
        zulPlatform::cApp = m_previousApp;
    }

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

    zultest::TempDir dir;
    zultest::RecordingApp app;

private:
    zulPlatformApp* m_previousApp = nullptr;
};
