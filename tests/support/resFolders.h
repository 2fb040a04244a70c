// Fixture of the tests that read or write resource files: a temporary folder
// per test whose "base" sub-folder is the "res" data path (and "save" the
// "savegame" one when asked), a fresh resource table, and a platform
// application that records warnings and turns fatal errors into exceptions.
// Everything is put back in TearDown.
//
// Usage: class MyTests : public zultest::ResFolders { ... };
//        dir.Write("base/thing.res", bytes);
#pragma once
#include <gtest/gtest.h>

#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "tests/support/recordingApp.h"
#include "tests/support/resReset.h"
#include "tests/support/tempDir.h"

namespace zultest
{
class ResFolders : public ::testing::Test
{
protected:
    explicit ResFolders(bool withSaves = false) : m_withSaves(withSaves) {}

    void SetUp() override
    {
        m_previousApp = zulPlatform::cApp;
        zulPlatform::cApp = &app;
        for (Datapath* p = datapath_table; p->name; p++)
            datapath_clear(p);
        datapath_add_one(datapath_find("res"), 1, (dir.Path() + "/base").c_str());
        if (m_withSaves)
            datapath_add_one(datapath_find("savegame"), 1, (dir.Path() + "/save").c_str());
        dir.Write("base/.keep", "");
        if (m_withSaves)
            dir.Write("save/.keep", "");
        ResInit();
    }
    void TearDown() override
    {
        ResetResources();
        zulPlatform::cApp = m_previousApp;
    }

    TempDir dir;
    RecordingApp app;

private:
    bool m_withSaves;
    zulPlatformApp* m_previousApp = nullptr;
};
} // namespace zultest
