// Fixture of the tests that read resource files: a temporary folder as the
// "res" data path, a fresh resource library and table, and a platform
// application that records warnings and turns fatal errors into exceptions.
#pragma once
#include <string>

#include "source/enhanced/vdResTable.h"
#include "tests/support/resFolders.h"
#include "tools/reswriter/resWriter.h"

class GameResFiles : public zultest::ResFolders
{
protected:
    void SetUp() override
    {
        ResFolders::SetUp();
        vd::ResTable().CreateItems();
    }
    void Write(const char* file, const resw::Writer& w)
    {
        ASSERT_TRUE(w.WriteFile(dir.File(std::string("base/") + file)));
    }

    // The real application, for children that end the process.
    zulPlatformApp* m_liveApp = zulPlatform::cApp;
};
