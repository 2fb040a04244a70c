/*
 * Drives asynchronous saving and loading of user files in real temporary folders. A test fills a
 * RequestList, passes it to AsyncSave or AsyncLoad, and calls WaitIdle before it looks at the
 * list, the disk, the recorded warnings or the events kept by the shared Listener. The list is
 * passed by address and its entries are updated in place, so it must outlive the request. The last
 * tests plant leftover .tmp files and links, then check what Init removes and what it leaves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "zulEngine/source/platform/generic/userDataGeneric.h"

namespace
{
typedef zulPlatformUserData::RequestList RequestList;

// Records every completion event; subscribed once for the whole program.
struct Listener
{
    struct Event
    {
        std::string name;
        // Kept as an address to compare with the test's own list; that list is a local of the test
        // and is gone once the test ends.
        RequestList* list;
        int user;
        std::vector<std::string> firstEntries;
    };
    std::mutex mutex;
    std::vector<Event> events;
    // A delay for one event: Record sets it back to 0 as it reads it, so the event after that is
    // not held.
    std::atomic<int> holdMs{0};

    void Record(const char* name, RequestList*& list, const int* user)
    {
        // The sleep comes before the lock, so a held event does not block a test that wants the
        // mutex.
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs.exchange(0)));
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back({name, list, *user, {(*list)[0].fileName.CStr(), (*list)[1].fileName.CStr()}});
    }
    void OnSave(RequestList*& list, const int* user) { Record("save", list, user); }
    void OnLoad(RequestList*& list, const int* user) { Record("load", list, user); }
    // A callback of another argument list is never called by these events.
    void OnOther() { ADD_FAILURE() << "argument-less callback called"; }
};

Listener& TheListener()
{
    // The initialiser of a local static runs once, so later calls do not subscribe again and
    // record each event twice. The object is never deleted, because the event table keeps using
    // its pointer.
    static Listener* listener = []
    {
        Listener* l = new Listener;
        zulPlatformUserData::Events().Add("OnAsyncSave", l, &Listener::OnSave);
        zulPlatformUserData::Events().Add("OnAsyncSave", l, &Listener::OnOther);
        zulPlatformUserData::Events().Add("OnAsyncLoad", l, &Listener::OnLoad);
        return l;
    }();
    return *listener;
}

class UserDataTest : public ::testing::Test
{
protected:
    zultest::TempDir dir;
    zultest::RecordingApp app;
    zulPlatformApp* oldApp = nullptr;
    // Declared before userData, which is constructed with it; members are destroyed in reverse
    // order, so the thread object also outlives its user.
    zulGenericSaveThread thread;
    zulPlatformUserDataGeneric userData{thread};

    void SetUp() override
    {
        // File names are appended directly to this path, so it has to end in a slash.
        app.userPath = dir.Path() + "/";
        oldApp = zulPlatform::cApp;
        zulPlatform::cApp = &app;
        std::lock_guard<std::mutex> lock(TheListener().mutex);
        // The listener outlives each test, so events of the previous one are dropped here, under
        // the mutex that Record also takes.
        TheListener().events.clear();
    }
    void TearDown() override
    {
        // The order matters: finish the open requests, stop the thread, and only then put the old
        // application back. A request still running would otherwise report its warnings to the
        // wrong application.
        userData.WaitIdle();
        thread.Stop();
        zulPlatform::cApp = oldApp;
    }

    static void SetEntry(RequestList& list, int i, const char* name, const std::string& bytes)
    {
        list[i].fileName = name;
        // The extra byte keeps the allocation above zero for an empty file, as malloc(0) may
        // return null. The entry's size still counts only the real bytes. The buffer comes from
        // malloc to suit the deleter given below.
        u8* buffer = static_cast<u8*>(malloc(bytes.size() + 1));
        memcpy(buffer, bytes.data(), bytes.size());
        list[i].data = zulSharedPtr<u8>(buffer, zulFreeDeleter());
        list[i].size = bytes.size();
    }
    static std::string EntryBytes(const RequestList& list, int i)
    {
        // The length comes from the entry, so the loaded bytes need no terminator and may contain
        // zeros.
        return std::string(reinterpret_cast<const char*>(list[i].data.Get()), list[i].size);
    }
};

// Init is left out on purpose: both requests must return false, write no file and leave the list's
// entry as it was.
TEST_F(UserDataTest, RequestsBeforeInitAreRefused)
{
    RequestList list;
    SetEntry(list, 0, "a.bin", "x");
    EXPECT_FALSE(userData.AsyncSave(0, &list));
    EXPECT_FALSE(userData.AsyncLoad(0, &list));
    EXPECT_FALSE(userData.HasRequest());
    EXPECT_FALSE(dir.Exists("a.bin"));
    EXPECT_EQ(list[0].size, 1u);
}

TEST_F(UserDataTest, SaveCreatesFoldersAndLoadReadsBack)
{
    userData.Init();
    EXPECT_TRUE(thread.IsRunning());
    RequestList save;
    // The length is 3145745, an odd number, so no even piece size divides it and the last piece is
    // a short one.
    const std::string big(3 * 1048576 + 17, 'q'); // several write pieces
    SetEntry(save, 0, "saves/first/data.bin", "hello");
    SetEntry(save, 1, "big.bin", big);
    SetEntry(save, 2, "empty.bin", "");
    ASSERT_TRUE(userData.AsyncSave(3, &save));
    userData.WaitIdle();
    EXPECT_FALSE(userData.HasRequest());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(save[i].done) << i;
    EXPECT_EQ(dir.Read("saves/first/data.bin"), "hello");
    EXPECT_EQ(dir.Read("big.bin"), big);
    EXPECT_TRUE(dir.Exists("empty.bin"));
    EXPECT_FALSE(dir.Exists("big.bin.tmp"));

    RequestList load;
    load[0].fileName = "saves/first/data.bin";
    load[1].fileName = "big.bin";
    load[2].fileName = "empty.bin";
    load[3].fileName = "missing.bin";
    // A stale size that the failed load must set to 0.
    load[3].size = 99;
    ASSERT_TRUE(userData.AsyncLoad(1, &load));
    userData.WaitIdle();
    EXPECT_EQ(EntryBytes(load, 0), "hello");
    EXPECT_EQ(EntryBytes(load, 1), big);
    // An empty file and a missing one both end with size 0; only the done flag tells them apart.
    EXPECT_TRUE(load[2].done);
    EXPECT_EQ(load[2].size, 0u);
    EXPECT_FALSE(load[3].done);
    EXPECT_EQ(load[3].size, 0u);
    // One warning for both requests: the empty file causes none, and neither does the save's
    // fourth entry, which has no name.
    ASSERT_EQ(app.warningList.size(), 1u);
    EXPECT_EQ(app.warningList[0],
              "zulGenericSaveThread::Run: Unable to open " + dir.Path() + "/missing.bin for reading\n");

    std::lock_guard<std::mutex> lock(TheListener().mutex);
    ASSERT_EQ(TheListener().events.size(), 2u);
    EXPECT_EQ(TheListener().events[0].name, "save");
    EXPECT_EQ(TheListener().events[0].list, &save);
    EXPECT_EQ(TheListener().events[0].user, 3);
    EXPECT_EQ(TheListener().events[1].name, "load");
    EXPECT_EQ(TheListener().events[1].user, 1);
}

TEST_F(UserDataTest, SaveReplacesOldFileAndReportsEachFailure)
{
    dir.Write("slot.bin", "old contents");
    dir.Write("taken/keep.txt", "x"); // "taken" is a folder: no file fits there
    userData.Init();
    RequestList save;
    SetEntry(save, 0, "slot.bin", "new");
    // The failing entry stands between two good ones, which shows that the worker goes on after a
    // failure.
    SetEntry(save, 1, "taken", "cannot");
    SetEntry(save, 2, "other.bin", "fine");
    ASSERT_TRUE(userData.AsyncSave(0, &save));
    userData.WaitIdle();
    EXPECT_TRUE(save[0].done);
    EXPECT_FALSE(save[1].done);
    EXPECT_TRUE(save[2].done);
    EXPECT_EQ(dir.Read("slot.bin"), "new");
    EXPECT_EQ(dir.Read("taken/keep.txt"), "x");
    EXPECT_FALSE(dir.Exists("taken.tmp"));
    EXPECT_EQ(dir.Read("other.bin"), "fine");
    EXPECT_EQ(app.warningList.size(), 1u);
}

TEST_F(UserDataTest, FoldersThatCannotBeMadeAreReportedThenTheFile)
{
    dir.Write("blocked", "a file where a folder is wanted");
    userData.Init();
    RequestList save;
    SetEntry(save, 0, "blocked/sub/x.bin", "lost");
    SetEntry(save, 1, "after.bin", "kept");
    ASSERT_TRUE(userData.AsyncSave(0, &save));
    userData.WaitIdle();
    EXPECT_FALSE(save[0].done);
    EXPECT_TRUE(save[1].done);
    EXPECT_EQ(dir.Read("blocked"), "a file where a folder is wanted");
    const std::string root = dir.Path() + "/";
    // The outer folder is reported first, then the one inside it, then the file: a folder that
    // fails does not end the attempt early.
    const std::vector<std::string> expected = {
        "zulGenericSaveThread::Run: Couldn't create directory " + root + "blocked\n",
        "zulGenericSaveThread::Run: Couldn't create directory " + root + "blocked/sub\n",
        "zulGenericSaveThread::Run: Unable to open " + root + "blocked/sub/x.bin for writing\n"};
    EXPECT_EQ(app.warningList, expected);
    std::lock_guard<std::mutex> lock(TheListener().mutex);
    // The completion event comes although an entry failed, so a listener has to read each entry's
    // done flag to learn the result.
    ASSERT_EQ(TheListener().events.size(), 1u);
    EXPECT_EQ(TheListener().events[0].name, "save");
}

TEST_F(UserDataTest, NamesLeavingTheUserFolderAreRefused)
{
    // Both slashes separate parts, and a part that is exactly ".." is refused even where the path
    // would stay inside, as in "a\\..\\b.bin". Dots within a longer part, as in "a..b" or "x..",
    // are allowed. Empty names, leading slashes and drive letters are refused as well.
    struct
    {
        const char* name;
        bool safe;
    } cases[] = {{"../escape.bin", false},
                 {"a/../../escape.bin", false},
                 {"a\\..\\b.bin", false},
                 {"/abs.bin", false},
                 {"\\abs.bin", false},
                 {"C:/abs.bin", false},
                 {"c:abs.bin", false},
                 {"..", false},
                 {"", false},
                 {"a..b/c.bin", true},
                 {"..hidden.bin", true},
                 {"dir/x..", true}};
    for (const auto& c : cases)
        EXPECT_EQ(zulUserData::IsSafeFileName(c.name), c.safe) << c.name;

    userData.Init();
    RequestList save;
    SetEntry(save, 0, "../escape.bin", "bad");
    SetEntry(save, 1, "ok.bin", "good");
    // The request itself is accepted; the bad name fails only its own entry, with a warning.
    ASSERT_TRUE(userData.AsyncSave(0, &save));
    userData.WaitIdle();
    EXPECT_FALSE(save[0].done);
    EXPECT_TRUE(save[1].done);
    EXPECT_EQ(app.warningList.size(), 1u);
    EXPECT_FALSE(dir.Exists("../escape.bin"));
}

TEST_F(UserDataTest, SecondRequestWaitsForTheFirst)
{
    userData.Init();
    RequestList first, second;
    SetEntry(first, 0, "one.bin", "1");
    SetEntry(second, 0, "two.bin", "2");
    // Holding the first event keeps the save unfinished, so IsSaving is still true and the load
    // arrives while the save is busy.
    TheListener().holdMs = 200; // the first completion event takes a while
    ASSERT_TRUE(userData.AsyncSave(0, &first));
    EXPECT_TRUE(userData.IsSaving());
    ASSERT_TRUE(userData.AsyncLoad(0, &second));
    userData.WaitIdle();
    std::lock_guard<std::mutex> lock(TheListener().mutex);
    ASSERT_EQ(TheListener().events.size(), 2u);
    EXPECT_EQ(TheListener().events[0].list, &first);
    EXPECT_EQ(TheListener().events[1].list, &second);
    EXPECT_EQ(TheListener().events[1].name, "load");
    // The load ran on its own list: two.bin was never saved.
    EXPECT_FALSE(second[0].done);
    EXPECT_TRUE(first[0].done);
}

// A kill during a write leaves "<target>.tmp" beside the file this program
// was writing: the first start of the user data removes those, and only
// those. The user folder may be shared (-userpath), so everything else in it
// stays, whatever its name, and links are neither followed nor removed.
TEST_F(UserDataTest, InitRemovesOnlyThisProgramsUnfinishedFiles)
{
    const char* const removed[] = {
        "zulengine.cfg.tmp",
        "consoleHistory.txt.tmp",
        "savegame/archive/currsave.dat.tmp",
        "savegame/archive/savgam03.dat.tmp",
        "savegame/archive/quicksav.dat.tmp",
        "savegame/archive/.probe.tmp",
        "savegame/other mission/savgam00.dat.tmp",
    };
    // These differ from the removed names in one respect each, name or place. Saves count exactly
    // one folder below "savegame", so "savegame/currsave.dat.tmp" and
    // "savegame/archive/deeper/currsave.dat.tmp" stay. "savgamXY" stays where "savgam03" goes, and
    // a settings file counts only at the top of the user folder.
    const char* const kept[] = {
        "notes.tmp",
        "report.odt.tmp",
        "docs/report.odt.tmp",
        "otherapp/cache/index.db.tmp",
        "otherapp/zulengine.cfg.tmp",
        "savegame/archive/savgam03.dat",
        "savegame/archive/letter.txt.tmp",
        "savegame/archive/savgamXY.dat.tmp",
        "savegame/archive/deeper/currsave.dat.tmp",
        "savegame/currsave.dat.tmp",
        "zulengine.cfg",
    };
    for (const char* name : removed)
        dir.Write(name, "half");
    for (const char* name : kept)
        dir.Write(name, "kept");
    userData.Init();
    for (const char* name : removed)
        EXPECT_FALSE(dir.Exists(name)) << name;
    for (const char* name : kept)
        EXPECT_EQ(dir.Read(name), "kept") << name;
    EXPECT_NE(app.printed.find("Removed the unfinished file " + dir.Path() + "/zulengine.cfg.tmp\n"),
              std::string::npos)
        << app.printed;
}

// Links inside the user folder lead anywhere: a save folder that is a link
// out of the user folder, a file link named as a temporary and a folder
// holding links to itself are all left alone, and the start ends.
TEST_F(UserDataTest, InitFollowsNoLinks)
{
    namespace fs = std::filesystem;
    zultest::TempDir outside;
    // Through the link "savegame/elsewhere" this file would sit one folder below "savegame" under
    // a name Init removes, so following the link would delete it.
    outside.Write("currsave.dat.tmp", "not ours");
    outside.Write("savegame/x/currsave.dat.tmp", "not ours");
    dir.Write("savegame/real/savgam01.dat", "save");
    std::error_code error;
    fs::create_directory_symlink(outside.Path(), dir.File("savegame/elsewhere"), error);
    // Each link is tried only if those before it worked, so error keeps the first failure for the
    // skip message below.
    if (!error)
        fs::create_symlink(outside.File("currsave.dat.tmp"), dir.File("savegame/real/currsave.dat.tmp"),
                           error);
    // This link and the next both lead back to the user folder. A walk that followed them would
    // meet both again on every round and double its paths each time.
    if (!error)
        fs::create_directory_symlink(dir.Path(), dir.File("savegame/real/loop1"), error);
    if (!error)
        fs::create_directory_symlink(dir.Path(), dir.File("savegame/real/loop2"), error);
    if (!error)
        fs::create_directory_symlink(outside.File("savegame"), dir.File("savegame/loop"), error);
    if (error)
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    userData.Init();
    EXPECT_EQ(outside.Read("currsave.dat.tmp"), "not ours");
    EXPECT_EQ(outside.Read("savegame/x/currsave.dat.tmp"), "not ours");
    // symlink_status looks at the link itself; a plain status call would follow it and describe
    // the target.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File("savegame/real/currsave.dat.tmp"))));
    EXPECT_EQ(dir.Read("savegame/real/savgam01.dat"), "save");
}

// A user folder whose "savegame" is a link (here to the whole tree above)
// is not walked at all.
TEST_F(UserDataTest, InitDoesNotEnterALinkedSaveFolder)
{
    namespace fs = std::filesystem;
    zultest::TempDir outside;
    // Seen through the link this is "savegame/m/currsave.dat.tmp", a place and name that Init
    // clears in a real save folder.
    outside.Write("m/currsave.dat.tmp", "not ours");
    std::error_code error;
    fs::create_directory_symlink(outside.Path(), dir.File("savegame"), error);
    if (error)
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    userData.Init();
    EXPECT_EQ(outside.Read("m/currsave.dat.tmp"), "not ours");
}
} // namespace
