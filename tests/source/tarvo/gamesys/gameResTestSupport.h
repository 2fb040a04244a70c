// Fixture of the tests that read resource files: a temporary folder as the
// "res" data path, a fresh resource library and table, and a platform
// application that records warnings and turns fatal errors into exceptions.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "source/enhanced/vdResTable.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twalloc.h"
#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "tools/reswriter/resWriter.h"

class GameResFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousApp = zulPlatform::cApp;
        zulPlatform::cApp = &app;
        for (Datapath* p = datapath_table; p->name; p++)
            datapath_clear(p);
        datapath_add_one(datapath_find("res"), 1, (dir.Path() + "/base").c_str());
        dir.Write("base/.keep", "");
        ResInit();
        vd::ResTable().CreateItems();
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
    void Write(const char* file, const resw::Writer& w)
    {
        ASSERT_TRUE(w.WriteFile(dir.File(std::string("base/") + file)));
    }

    zultest::TempDir dir;
    zultest::RecordingApp app;
    // The real application, for children that end the process.
    zulPlatformApp* m_liveApp = zulPlatform::cApp;

private:
    zulPlatformApp* m_previousApp = nullptr;
};
