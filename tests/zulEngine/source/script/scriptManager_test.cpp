// The script manager over a real package: the core module preprocessed from
// "scripts/main.txt", main run, compiler messages and script exceptions
// routed as the engine routes them, the console commands, nesting, and the
// memory tag emptied at shutdown.
#include <gtest/gtest.h>

#include <map>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#endif
#endif

#include "tests/support/tempDir.h"
#include "tests/zulEngine/source/script/scriptTestSupport.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/script/scriptString.h"
#include "zulEngine/source/script/scriptSystem.h"

namespace
{
// Takes the engine's place while a test runs: Quit only adds to a count and returns, so the test
// process lives on and a test can check that the script manager asked to leave exactly once, or
// not at all.
class QuitRecorder : public zulEngine
{
public:
    void Init() override {}
    void Shutdown() override {}
    void Run() override {}
    void Quit() override { ++quits; }
    int quits = 0;
};

// An unchecked downcast: it holds only while zul::cScriptManager points at a
// zulScriptManagerLocal. Tests use it to reach the module, the script engine and the context.
zulScriptManagerLocal* Manager()
{
    return static_cast<zulScriptManagerLocal*>(zul::cScriptManager);
}

// Sum over {1, 2, 3} gives the 6 that the tests look for after "hello from main". The text is six
// lines long, and that length shifts the line numbers reported for whatever follows the include in
// kMain.
const char* kUtil = "int Sum(int[]@ values)\n"
                    "{\n"
                    "    int total = 0;\n"
                    "    for (uint i = 0; i < values.length(); i++) total += values[i];\n"
                    "    return total;\n"
                    "}\n";

// Adding or removing a line above Crash, here or in kUtil, changes the line number that the script
// exception test expects. g_calls belongs to the core module and keeps its value between calls, so
// the "other N" lines show how often Other has run since the last build.
const char* kMain = "#include \"util.txt\"\n"
                    "#define GREETING \"hello from main\"\n"
                    "int g_calls = 0;\n"
                    "void main()\n"
                    "{\n"
                    "    int[] values = {1, 2, 3};\n"
                    "    Sys.Print(GREETING + \" \" + Sum(values));\n"
                    "#ifdef ZUL_WIN32\n"
                    "    Sys.Print(\"defines: ZUL_WIN32\");\n"
                    "#endif\n"
                    "}\n"
                    "void Other() { g_calls++; Sys.Print(\"other \" + g_calls); }\n"
                    "void Inner() { Sys.Print(\"inner\"); }\n"
                    "void Crash() { zDict@ d = null; d.Empty(); }\n";
} // namespace

// Gives each test a package file system over its own temporary folder and an engine that only
// records Quit. A test sets its cvars and mounts its scripts first and calls Init itself, because
// Init is what reads, builds and runs scripts/main.txt.
class ScriptManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zul::cPakFile->Init();
        // Mount writes its packages into this folder and then loads them by bare name, so the base
        // path has to point here before the first Mount.
        zf_basepath.Set(dir.Path().c_str());
        // The old engine pointer is kept for TearDown to put back; zul::cEngine must not go on
        // pointing at a member of this fixture once the test object is gone.
        previousEngine = zul::cEngine;
        zul::cEngine = &engine;
    }
    void TearDown() override
    {
        // Some tests shut the manager down themselves, and in others Init runs only in a death
        // test's child process, so there may be no script engine left to shut down here. The
        // script manager goes before the package files.
        if (Manager()->GetEngine())
            zul::cScriptManager->Shutdown();
        zul::cPakFile->Shutdown();
        zul::cEngine = previousEngine;
        // Cvars belong to the whole process, so a value left behind would change how later tests
        // compile, dump or time out.
        developer.Set("0");
        g_dumpscripts.Set("0");
        script_timelimit.Set(script_timelimit.GetDefault());
        zf_basepath.Set("");
    }

    // Mounts a package of these files; a later package wins over an earlier one.
    void Mount(const std::map<std::string, std::string>& files)
    {
        // The ASSERTs below leave only this helper, not the test that called it: after a failed
        // mount the test carries on, though it is already marked as failed.
        zpfpack::ZipWriter w;
        for (const auto& f : files)
            w.Add(f.first, f.second);
        // The running number gives every mount a file name of its own (scripts1.zpf,
        // scripts2.zpf), so a second mount in one test does not write over a package that is
        // already loaded.
        const std::string name = "scripts" + std::to_string(++packages) + ".zpf";
        ASSERT_TRUE(w.WriteFile(dir.File(name)));
        ASSERT_TRUE(zul::cPakFile->LoadZipFile(name.c_str(), ZPF_KIND_ADDON, true));
    }
    // util.txt goes in whether or not the main text includes it. Calling this again in the same
    // test replaces the core script for the next build, because the newer package wins.
    void MountMain(const std::string& main)
    {
        Mount({{"scripts/main.txt", main}, {"scripts/util.txt", kUtil}});
    }

    zultest::TempDir dir;
    // Its app collects what is printed, warned, asked and put on the clipboard, and supplies the
    // queued answers to questions: 0 for Yes, 1 for No.
    scripttest::ScopedApp capture;
    QuitRecorder engine;
    zulEngine* previousEngine = nullptr;
    int packages = 0;
};

// Follows one manager from start to shutdown: the order of the start-up messages, the console
// command, direct calls by declaration, and an empty memory tag at the end.
TEST_F(ScriptManager, InitBuildsThePreprocessedCoreAndRunsMain)
{
    MountMain(kMain);
    zul::cScriptManager->Init();
    // A reference, not a copy: the offsets below are all taken before the first clear() empties
    // the string.
    const std::string& out = capture.app.printed;
    const size_t reg = out.find("zulScriptManagerLocal::Init: Registering internal classes...\n");
    const size_t regDone =
        out.find("zulScriptManagerLocal::Init: Registration of internal classes completed in ");
    const size_t compiling = out.find("zulScriptManagerLocal::Init: Compiling core module...\n");
    const size_t compiled = out.find("zulScriptManagerLocal::Compile: Completed compilation of scripts in ");
    const size_t ran = out.find("hello from main 6\ndefines: ZUL_WIN32\n");
    const size_t done = out.find("Script System Initialized\n");
    // A message that was not found has the offset npos, the largest size_t. With the last offset
    // known to be real, the strictly rising chain below also proves that each earlier message was
    // found; without this check a missing last message would pass.
    ASSERT_NE(done, std::string::npos) << out;
    EXPECT_TRUE(reg < regDone && regDone < compiling && compiling < compiled && compiled < ran && ran < done)
        << out;
    EXPECT_EQ(capture.app.asked, "");
    EXPECT_FALSE(zul::cScriptManager->IsMaxPortability());
    ASSERT_NE(Manager()->GetModule(), nullptr);
    EXPECT_STREQ(Manager()->GetModule()->GetName(), "core");
    EXPECT_EQ(zul::ScriptEngine(), Manager()->GetEngine());
    // Shows that script memory really is counted under this tag, which gives the zero after
    // Shutdown its meaning.
    EXPECT_GT(zulTag_Script.MemoryStat(), 0);

    capture.app.printed.clear();
    // A call to an unknown function prints nothing here and does not stop the commands after it,
    // so the counter goes 1, 2 with no gap.
    Cmd_ExecuteString("call Other; call Missing; call Other");
    EXPECT_EQ(capture.app.printed, "other 1\nother 2\n");
    capture.app.printed.clear();
    Cmd_ExecuteString("call");
    EXPECT_EQ(capture.app.printed, "Usage: call <\"function name\">\n");

    capture.app.printed.clear();
    // Both refusals come before a call that must work: a failed prepare leaves nothing behind that
    // hinders the next one. Other then prints 3, as the counter carries on from the two console
    // calls.
    EXPECT_FALSE(zul::cScriptManager->PrepareDecl("void Missing()"));
    EXPECT_FALSE(zul::cScriptManager->PrepareFunction(nullptr));
    ASSERT_TRUE(zul::cScriptManager->PrepareDecl("void Other()"));
    EXPECT_TRUE(zul::cScriptManager->Execute());
    EXPECT_EQ(capture.app.printed, "other 3\n");

    capture.app.printed.clear();
    zul::cScriptManager->Shutdown();
    EXPECT_EQ(capture.app.printed, "Shutting down scripting system\n");
    EXPECT_EQ(zulTag_Script.MemoryStat(), 0);
    EXPECT_EQ(zulTag_Script.FirstBlock(), nullptr);
    EXPECT_EQ(zul::ScriptEngine(), nullptr);
}

TEST_F(ScriptManager, BlankCoreScriptAddsNothingAndHasNoMain)
{
    // Comments, blank lines, spaces and a tab, but no code. The module must still exist, with no
    // functions in it, and start-up must finish without a main to run.
    MountMain("// only a comment\n\n   \t\n/* and\n another */\n");
    zul::cScriptManager->Init();
    EXPECT_NE(capture.app.printed.find("Script System Initialized\n"), std::string::npos);
    ASSERT_NE(Manager()->GetModule(), nullptr);
    EXPECT_EQ(Manager()->GetModule()->GetFunctionCount(), 0u);
    capture.app.printed.clear();
    Cmd_ExecuteString("call main");
    EXPECT_EQ(capture.app.printed, "");
}

TEST_F(ScriptManager, DumpWritesTheAssembledCoreText)
{
    // Has to be set before Init, which is where the core text is put together and written out.
    g_dumpscripts.Set("1");
    MountMain(kMain);
    zul::cScriptManager->Init();
    const std::string dumped = dir.Read("scriptout.txt");
    EXPECT_NE(dumped.find("int Sum(int[]@ values)"), std::string::npos) << dumped;
    // The macro's value stands where its name was. Together with the two searches for "#include"
    // and "GREETING" below, this shows that the dump is the text after preprocessing and not the
    // mounted source.
    EXPECT_NE(dumped.find("Sys.Print(\"hello from main\" + \" \" + Sum(values));"), std::string::npos)
        << dumped;
    EXPECT_EQ(dumped.find("#include"), std::string::npos);
    EXPECT_EQ(dumped.find("GREETING"), std::string::npos);
}

TEST_F(ScriptManager, DeveloperCollectsErrorsAndRecompilesOnYes)
{
    developer.Set("1");
    MountMain("void main()\n{\n    undeclared = 1;\n    uint u = -1;\n}\n");
    // One answer, Yes, is enough only because onAsk mounts a script that builds while the question
    // is being asked, so the rebuild that follows reads the new text.
    capture.app.answers = {0};
    capture.app.onAsk = [this] { MountMain("void main() { Sys.Print(\"mended\"); }\n"); };
    zul::cScriptManager->Init();

    const std::string& asked = capture.app.asked;
    EXPECT_NE(asked.find("main (3, 5) : "), std::string::npos) << asked;
    // The warning of the second line counts as an error too.
    EXPECT_NE(asked.find("main (4, "), std::string::npos) << asked;
    const std::string tail = "\n\nRecompile?";
    // Without this, an answer text shorter than the tail would make the unsigned subtraction below
    // wrap round, and substr would throw instead of the test failing with a message.
    ASSERT_GE(asked.size(), tail.size());
    EXPECT_EQ(asked.substr(asked.size() - tail.size()), tail);
    // The clipboard gets the messages themselves, without the question.
    EXPECT_EQ(capture.app.clipboard, asked.substr(0, asked.size() - tail.size()));

    EXPECT_NE(capture.app.printed.find("mended\n"), std::string::npos);
    EXPECT_NE(capture.app.printed.find("Completed compilation of scripts"), std::string::npos);
    EXPECT_EQ(engine.quits, 0);
}

TEST_F(ScriptManager, DeveloperAnswerNoQuits)
{
    developer.Set("1");
    MountMain("void main() { undeclared(); }\n");
    // No. The recorder's Quit returns, so Init comes back here as well, without having reported a
    // completed compilation.
    capture.app.answers = {1};
    zul::cScriptManager->Init();
    EXPECT_EQ(engine.quits, 1);
    EXPECT_EQ(capture.app.printed.find("Completed compilation of scripts"), std::string::npos);
}

// Unattended, "Yes" comes back every time and nothing mends the files: the
// run still ends.
TEST_F(ScriptManager, HeadlessRecompilesEndAfterAFewTries)
{
    // The limit on retries belongs to headless runs, so the test means something only in one.
    ASSERT_TRUE(zulPlatform::IsHeadless());
    developer.Set("1");
    MountMain("void main() { undeclared(); }\n");
    capture.app.answers = std::deque<int>(50, 0);
    zul::cScriptManager->Init();
    EXPECT_EQ(engine.quits, 1);
    // Of 50 queued answers more than 40 must be left, so at most 9 questions were asked. The long
    // queue makes sure that it is the manager that gives up and not the answers that run out.
    EXPECT_GT(capture.app.answers.size(), 40u);
    EXPECT_NE(capture.app.warnings.find("failed builds in a headless run, giving up"), std::string::npos);
}

// A core script that fails preprocessing is a fatal error. Where the error
// is caught (here by a fatal-error handler that throws), the parser taken for
// the core script is back in its pool rather than lost.
TEST_F(ScriptManager, ACaughtPreprocessingErrorGivesTheParserBack)
{
    MountMain("#include \"missing.txt\"\nvoid main() {}\n");
    // Taking a parser and giving it back shows which one the pool hands out next. The comparison
    // after the failed Init relies on getting the same one again: a parser still held by that Init
    // would make Take return another.
    zulParser* pooled = zulParser::GetPool().Take();
    zulParser* const expected = pooled;
    zulParser::ReleaseToPool(pooled);
    {
        // Kept in a block of its own so that the throwing application lives only for this one
        // Init.
        zultest::ScopedRecordingApp throwing;
        EXPECT_THROW(zul::cScriptManager->Init(), zultest::FatalError);
    }
    zulParser* again = zulParser::GetPool().Take();
    EXPECT_EQ(again, expected);
    zulParser::ReleaseToPool(again);
}

// The preprocessor library frees only part of what a run takes and forgets
// the rest when the next run starts: each build of the core module (the
// console's script commands rebuild it) left the included files' names and
// the main file's path behind, and the leak check at exit ended the program
// with an error. Runs that succeed and one that fails leave nothing.
TEST_F(ScriptManager, PreprocessorRunsLeaveNoBlocksBehind)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The two conditions above are nested because a compiler without __has_feature could not parse a
// single line that both tests for it and uses it. They match the condition under which the leak
// checker's header is included at the top.
#define ZUL_TEST_LEAK_CHECK 1
#endif
#endif
#ifndef ZUL_TEST_LEAK_CHECK
    GTEST_SKIP() << "needs the leak checker";
#else
    developer.Set("1");
    MountMain(kMain);
    // Two whole builds in a row, since blocks from the first are forgotten only when the second
    // run starts. The third Init below adds a run that is broken off by an error.
    zul::cScriptManager->Init();
    zul::cScriptManager->Shutdown();
    zul::cScriptManager->Init();
    zul::cScriptManager->Shutdown();
    MountMain("#include \"missing.txt\"\nvoid main() {}\n");
    {
        zultest::ScopedRecordingApp throwing;
        EXPECT_THROW(zul::cScriptManager->Init(), zultest::FatalError);
    }
    // Looks for leaks at once and returns non-zero if there are some, without ending the program,
    // so a leak fails this test by name instead of the whole run at exit.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

using ScriptManagerDeathTest = ScriptManager;

// EXPECT_EXIT runs Init in a child process and matches the child's error output against a regular
// expression, hence the escaped brackets. Exit code 3 is how a fatal error ends the program here.
TEST_F(ScriptManagerDeathTest, CompileErrorWithoutDeveloperIsFatal)
{
    MountMain("void main()\n{\n    undeclared = 1;\n}\n");
    EXPECT_EXIT(zul::cScriptManager->Init(), ::testing::ExitedWithCode(3), "Error - main \\(3, 5\\) : ");
}

TEST_F(ScriptManagerDeathTest, ScriptExceptionsAreFatalWithTheirReport)
{
    MountMain(kMain);
    zul::cScriptManager->Init();
    EXPECT_EXIT(Cmd_ExecuteString("call Crash"), ::testing::ExitedWithCode(3),
                "Error - Script exception has occured:\nException: Null pointer access\nFunction: Crash\n"
                "Line: 19\nColumn: [0-9]+\nSection: main");
}

// Scripts that would hang start-up for good end in a script exception
// within seconds: a time limit, a call depth limit, a cap on array memory.
TEST_F(ScriptManagerDeathTest, RunawayScriptsEndInAnError)
{
    // Each main is run by Init and must end the child process with the given exception.
    struct Case
    {
        const char* what;
        const char* main;
        // The time limit: short where it is what ends the script, long where
        // another limit must (a busy machine runs the script slowly).
        const char* timelimit;
        // A regular expression, so brackets in the expected text are escaped; the table for calls
        // during play compares plain text and does not escape them.
        const char* message;
    };
    // The sizes are chosen to pass one limit clearly. An int array of 100000000 elements needs 400
    // million bytes against 256 MB; arrays of 100000 objects pass 500000 with the sixth at the
    // latest; a string doubled 20 times is 1048576 bytes, so some 64 copies fill the 64 MB.
    // Handles count towards the object limit too, even when they all refer to one object. The "+
    // 16" in the growing array is needed because doubling a length of zero stays at zero.
    const Case cases[] = {
        {"endless loop", "void main() { int i = 0; while (true) i++; }", "0.5",
         "Exception: Script ran longer than 0.5 seconds \\(script_timelimit\\)\nFunction: main"},
        {"endless recursion", "int Down(int n) { return Down(n + 1) + 1; }\nvoid main() { Down(0); }", "120",
         "Exception: Stack overflow\nFunction: Down"},
        {"growing array", "void main() { int[] a; while (true) a.resize(a.length() * 2 + 16); }", "120",
         "Exception: Script arrays would hold more than 256 MB\nFunction: main"},
        {"doubling string", "void main() { zStr s = \"x\"; while (true) s += s; }", "120",
         "Exception: Script strings would hold more than 64 MB\nFunction: main"},
        {"a million objects",
         "class Leaf { int v; }\n"
         "void main() { array<array<Leaf>@> all; while (true) all.insertLast(array<Leaf>(100000)); }",
         "120", "Exception: Script objects would number more than 500000\n"},
        // Array natives make every element in one call, before any line
        // callback: past the library's own count of a million references.
        {"two million objects in one call", "class Leaf { int v; }\nvoid main() { array<Leaf> a(2000000); }",
         "120", "Exception: Script objects would number more than 500000\n"},
        {"a million handles to one object",
         "class Leaf { int v; }\nvoid main() { Leaf l; array<Leaf@> a(1100000, l); }", "120",
         "Exception: Script objects would number more than 500000\n"},
        {"handles doubled",
         "class Leaf { int v; }\nvoid main() { Leaf l; array<Leaf@> a = {l}; while (true) a.insertAt(0, a); "
         "}",
         "120", "Exception: Script objects would number more than 500000\n"},
        // A factory that fills its elements with a value is refused before
        // it takes its buffer: it would fill a refused one.
        {"an array filled with a value past the memory cap", "void main() { int[] a(100000000, 5); }", "120",
         "Exception: Script arrays would hold more than 256 MB\n"},
        {"a million copies of a handle",
         "class Leaf { int v; }\nvoid main() { Leaf l; ref[] a(1100000, ref(l)); }", "120",
         "Exception: Script objects would number more than 500000\n"},
        {"strings copied into an array",
         "void main() { zStr s = \"x\"; for (int i = 0; i < 20; i++) s += s;\n"
         "    zStr[] a(100000, s); }",
         "120", "Exception: Script strings would hold more than 64 MB\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MountMain(c.main);
        // Setting the cvar directly keeps 0.5, as the expected message shows. The floor of 5
        // seconds that another test checks is met when the value is set from the console.
        script_timelimit.Set(c.timelimit);
        EXPECT_EXIT(zul::cScriptManager->Init(), ::testing::ExitedWithCode(3),
                    std::string("Error - Script exception has occured:\n") + c.message);
    }
}

// The other side of the limits: a million ints (4 million bytes) and a recursion 900 deep are
// ordinary work and must run to the end.
TEST_F(ScriptManager, DeepButBoundedScriptsRun)
{
    MountMain("int Down(int n) { return n == 0 ? 0 : Down(n - 1) + 1; }\n"
              "void main() { int[] a; a.resize(1000000); Sys.Print(\"depth \" + Down(900)); }\n");
    zul::cScriptManager->Init();
    EXPECT_NE(capture.app.printed.find("depth 900"), std::string::npos) << capture.app.printed;
}

TEST_F(ScriptManager, NativeCodeCanRunScriptsWhileAScriptRuns)
{
    MountMain(kMain);
    zul::cScriptManager->Init();
    asIScriptEngine* e = zul::ScriptEngine();
    // Reenter is native code called by a running script that starts two more script functions: one
    // by a prepare and execute pair, one by CallFunction. It must be registered before the module
    // that calls it is built. The plus sign turns the lambda into the plain function pointer that
    // asFUNCTION needs.
    ASSERT_GE(e->RegisterGlobalFunction("void Reenter()",
                                        asFUNCTION(+[]
                                                   {
                                                       if (zul::cScriptManager->PrepareDecl("void Inner()"))
                                                           zul::cScriptManager->Execute();
                                                       zul::cScriptManager->CallFunction("void Other()");
                                                   }),
                                        asCALL_CDECL),
              0);
    // A second module, because the core module was already built by Init, before Reenter existed.
    asIScriptModule* mod = e->GetModule("outer", asGM_ALWAYS_CREATE);
    const char* code = "void Outer() { Sys.Print(\"before\"); Reenter(); Sys.Print(\"after\"); }";
    mod->AddScriptSection("outer", code);
    ASSERT_GE(mod->Build(), 0);
    capture.app.printed.clear();
    ASSERT_TRUE(zul::cScriptManager->PrepareFunction(mod->GetFunctionByDecl("void Outer()")));
    EXPECT_TRUE(zul::cScriptManager->Execute());
    // "after" proves that the outer function went on where it had stopped once both nested calls
    // were done. Inner and Other are found in the core module although the running script belongs
    // to another one.
    EXPECT_EQ(capture.app.printed, "before\ninner\nother 1\nafter\n");
    // The outer call's own state has to be back in the context, not that of a nested call.
    EXPECT_EQ(Manager()->GetContext()->GetState(), asEXECUTION_FINISHED);
}

TEST_F(ScriptManager, CallFileRunsBuiltFilesAndReportsTheRest)
{
    MountMain(kMain);
    zul::cScriptManager->Init();
    asIScriptEngine* e = zul::ScriptEngine();
    // These are loose files under the base folder, not part of a package; callfile takes their
    // paths relative to that folder.
    dir.Write("jobs/good.as", "void Run() { Sys.Print(\"ran from file\"); }\n");
    dir.Write("jobs/broken.as", "void Run() { Sys.Print(\"must not run\"); undeclared(); }\n");
    dir.Write("jobs/spin.as", "void Run() { Sys.Print(\"spin\"); }\n");

    struct Case
    {
        const char* command;
        const char* printed;
        const char* warnings;
        // The module named after the file without folder and extension, as "good" for
        // jobs/good.as; null where no module is looked up. In these cases a module is gone after
        // its function has run, but stays when the file built and only the function was missing.
        const char* module;
        bool moduleKept;
    } cases[] = {
        {"callfile jobs/good.as", "Usage: callfile <\"file name\"> <\"function name\">\n", "", nullptr,
         false},
        {"callfile jobs/good.as Run", "ran from file\n", "", "good", false},
        {"callfile jobs/missing.as Run", "", "No file named jobs/missing.as\n", "missing", false},
        {"callfile jobs/spin.as Nope", "", "No function declared as void Nope()\n", "spin", true},
        {"callfile ../outside.as Run", "", "callfile: ../outside.as is not a file under the base folder\n",
         nullptr, false},
        {"callfile /etc/hosts Run", "", "callfile: /etc/hosts is not a file under the base folder\n", nullptr,
         false},
        {"callfile c:/x.as Run", "", "callfile: c:/x.as is not a file under the base folder\n", nullptr,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        capture.app.printed.clear();
        capture.app.warnings.clear();
        Cmd_ExecuteString(c.command);
        // Whole texts are compared, so an extra message fails a case as surely as a missing one.
        EXPECT_EQ(capture.app.printed, c.printed);
        EXPECT_EQ(capture.app.warnings, c.warnings);
        if (c.module)
        {
            EXPECT_EQ(e->GetModule(c.module) != nullptr, c.moduleKept);
        }
    }

    // A file that does not build is reported, discarded and not run; not
    // fatal even without developer.
    capture.app.printed.clear();
    capture.app.warnings.clear();
    Cmd_ExecuteString("callfile jobs/broken.as Run");
    EXPECT_EQ(capture.app.printed.find("must not run"), std::string::npos);
    // Compiler messages for a file run this way name the section "externalSection" and not the
    // file, so the second warning is the one that tells the user which file it was.
    EXPECT_NE(capture.app.warnings.find("externalSection (1, "), std::string::npos) << capture.app.warnings;
    EXPECT_NE(capture.app.warnings.find("callfile: jobs/broken.as did not build\n"), std::string::npos);
    EXPECT_EQ(e->GetModule("broken"), nullptr);
    // The core module is untouched.
    capture.app.printed.clear();
    Cmd_ExecuteString("call Other");
    EXPECT_EQ(capture.app.printed, "other 1\n");
}

// During play a runaway call is given up with its report on the console and
// the game goes on: a time-out, a too deep call, too much memory; the same
// from the core module's functions and from callfile.
TEST_F(ScriptManager, RunawayCallsDuringPlayAreStoppedAndTheProgramGoesOn)
{
    // These same exceptions are fatal while main runs during Init, and a null pointer from the
    // call command is fatal at any time; here a limit must end only the call that ran into it.
    MountMain(kMain + std::string("void Spin() { while (true) {} }\n"));
    zul::cScriptManager->Init();
    dir.Write("jobs/spin.as", "void Run() { int i = 0; while (true) i++; }\n");
    dir.Write("jobs/deep.as", "int Down(int n) { return Down(n + 1) + 1; }\nvoid Run() { Down(0); }\n");
    dir.Write("jobs/double.as", "void Run() { zStr s = \"x\"; while (true) s += s; }\n");
    dir.Write("jobs/array.as", "void Run() { int[] a; while (true) a.resize(a.length() * 2 + 16); }\n");
    // Two thousand million elements are refused as too large an array, with a message of their
    // own, and not by the 256 MB cap.
    dir.Write("jobs/huge.as", "void Run() { int[] a; a.resize(2000000000); }\n");
    dir.Write("jobs/objects.as", "class Leaf { int v; }\nvoid Run() { array<array<Leaf>@> all;\n"
                                 "    while (true) all.insertLast(array<Leaf>(100000)); }\n");
    dir.Write("jobs/oneCall.as", "class Leaf { int v; }\nvoid Run() { array<Leaf> a(2000000); }\n");
    dir.Write("jobs/filled.as",
              "class Leaf { int v; }\nvoid Run() { Leaf l; array<Leaf@> a(2000000, l); }\n");
    dir.Write("jobs/filledInts.as", "void Run() { int[] a(100000000, 5); }\n");
    // The first array, with 400000 handles, stays below the limit of 500000; copying it to b would
    // make 800000. This covers copies, where the other files cover resizing and factories.
    dir.Write("jobs/handles.as",
              "class Leaf { int v; }\nvoid Run() { Leaf l; array<Leaf@> a(400000, l); array<Leaf@> b = a;\n"
              "    array<Leaf@> c = a; }\n");
    struct Case
    {
        const char* command;
        const char* timelimit;
        const char* report;
    } cases[] = {
        {"call Spin", "0.5",
         "Exception: Script ran longer than 0.5 seconds (script_timelimit)\nFunction: Spin\n"},
        {"callfile jobs/spin.as Run", "0.5",
         "Exception: Script ran longer than 0.5 seconds (script_timelimit)\nFunction: Run\n"},
        {"callfile jobs/deep.as Run", "120", "Exception: Stack overflow\nFunction: Down\n"},
        {"callfile jobs/double.as Run", "120",
         "Exception: Script strings would hold more than 64 MB\nFunction: Run\n"},
        {"callfile jobs/array.as Run", "120",
         "Exception: Script arrays would hold more than 256 MB\nFunction: Run\n"},
        {"callfile jobs/huge.as Run", "120", "Exception: Too large array size\nFunction: Run\n"},
        {"callfile jobs/objects.as Run", "120", "Exception: Script objects would number more than 500000\n"},
        {"callfile jobs/oneCall.as Run", "120", "Exception: Script objects would number more than 500000\n"},
        {"callfile jobs/handles.as Run", "120", "Exception: Script objects would number more than 500000\n"},
        {"callfile jobs/filled.as Run", "120", "Exception: Script objects would number more than 500000\n"},
        {"callfile jobs/filledInts.as Run", "120", "Exception: Script arrays would hold more than 256 MB\n"},
    };
    // Read after Init, so strings that the core module itself holds are part of the base value and
    // do not count as left over.
    const u64 heldBefore = zulScriptStringBytes();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        script_timelimit.Set(c.timelimit);
        capture.app.warnings.clear();
        Cmd_ExecuteString(c.command);
        const std::string& warned = capture.app.warnings;
        // Position 0: the report is the first thing warned about, with nothing in front of it.
        EXPECT_EQ(warned.find("Script exception has occured:\n"), 0u) << warned;
        EXPECT_NE(warned.find(c.report), std::string::npos) << warned;
        capture.app.printed.clear();
        // Run after every stopped call to show that the manager still works. Other's counter rises
        // from case to case, so only the start of its line is checked.
        Cmd_ExecuteString("call Other");
        EXPECT_NE(capture.app.printed.find("other "), std::string::npos);
    }
    // The stopped calls' strings are gone with them.
    Cmd_ExecuteString("callfile jobs/spin.as Nope");
    EXPECT_EQ(zulScriptStringBytes(), heldBefore);
}

namespace
{
// Joins count copies of piece; zero gives an empty string. The count must not be negative, since
// the cast for reserve would turn it into a huge size.
std::string Repeat(const std::string& piece, int count)
{
    std::string out;
    out.reserve(piece.size() * size_t(count));
    for (int i = 0; i < count; i++)
        out += piece;
    return out;
}
} // namespace

// Text nested deeper than the compiler's stack takes is refused before it
// is built, whatever nests it: brackets on one line or over many, ?: and
// assignment chains, if/else/while/for/do without braces (the library
// descends once for each), and templates nested so deep the library would
// build for minutes, and expressions so long their build takes seconds.
// From callfile it is a warning naming the file; the nesting of ordinary
// code, comments and strings is not counted, and long chains of unary
// operators, statements and braced blocks in a row pass.
TEST_F(ScriptManager, TooDeeplyNestedTextIsNotBuilt)
{
    struct Case
    {
        const char* what;
        std::string code;
        const char* why;
    };
    // The brackets are left open on purpose: the depth check has to stop long before the end of
    // the text, so closing them would change nothing.
    std::string manyLines = "void Run() { int x = ";
    for (int i = 0; i < 200000; i++)
        manyLines += "(\n";
    // The "calls" case is only 40 deep, to sit just past ordinary code, while the bounded text
    // below passes with 20 brackets. The bracketed expression has 120 additions and 120
    // multiplications: neither alone passes 200, so it is refused only if operators inside
    // brackets count towards the whole expression. Where the line is left open in the expected
    // text, it depends on the point at which the limit is reached.
    const Case cases[] = {
        {"brackets",
         "void Run() { int x = " + std::string(200000, '(') + "1" + std::string(200000, ')') + "; }\n",
         "nested too deep (line 1)"},
        {"brackets over lines", manyLines, "nested too deep (line "},
        {"calls",
         "int F(int x) { return x; }\nvoid Run() { int x = " + Repeat("F(", 40) + "1" + std::string(40, ')') +
             "; }\n",
         "nested too deep (line 2)"},
        {"conditions", "int a = " + Repeat("true?1:", 200000) + "1;\nvoid Run() {}\n",
         "nested too deep (line 1)"},
        {"assignments", "int a;\nvoid Run() { " + Repeat("a=", 200000) + "1; }\n",
         "nested too deep (line 2)"},
        {"compound assignments", "int a;\nvoid Run() { " + Repeat("a<<=", 1000) + "1; }\n",
         "nested too deep (line 2)"},
        {"ifs", "int a;\nvoid Run() { " + Repeat("if (a==0) ", 100000) + "a=1; }\n",
         "nested too deep (line 2)"},
        {"else ifs", "int a;\nvoid Run() { if (a==0) a=1;\n" + Repeat("else if (a==1) a=2;\n", 50000) + "}\n",
         "nested too deep (line "},
        {"braced else ifs",
         "int a;\nvoid Run() { if (a==0) {a=1;} " + Repeat("else if (a==1) {a=2;} ", 50000) + "}\n",
         "nested too deep (line 2)"},
        {"whiles", "int a;\nvoid Run() { " + Repeat("while (a==0) ", 1000) + "a=1; }\n",
         "nested too deep (line 2)"},
        {"fors", "int a;\nvoid Run() { " + Repeat("for (;a==0;) ", 1000) + "a=1; }\n",
         "nested too deep (line 2)"},
        {"dos",
         "int a;\nvoid Run() { " + Repeat("do ", 1000) + "a=1;" + Repeat(" while (a==0);", 1000) + " }\n",
         "nested too deep (line 2)"},
        {"long expression", "int a;\nvoid Run() { a = a" + Repeat(" + a", 2000) + "; }\n",
         "an expression of more than 200 operators (line 2)"},
        {"long bracketed expression", "int a;\nvoid Run() { a = a" + Repeat(" + (a * a)", 120) + "; }\n",
         "an expression of more than 200 operators (line 2)"},
        {"templates", "void Run() { " + Repeat("array<", 30) + "int" + Repeat(" >", 30) + " a; }\n",
         "templates nested deeper than 8 (line 1)"},
    };
    // Everything here stays within the limits, and the printed 3 proves that it ran correctly. x
    // starts at 1 and becomes 1 + 150 + 20 = 171, in an expression with 191 plus and minus signs.
    // The 200001 negations are an odd number, so b is false; x is not below 2, so the inner
    // condition gives 3. The long && test fails at once because a is 0, and x stays 3.
    std::string bounded = "int F(int x) { return x; }\nint a;\n"
                          "void Run() { int x = " +
                          std::string(20, '(') + "1" + std::string(20, ')') + "; zStr s = \"" +
                          std::string(500, '{') + "\"; zStr t = '" + std::string(500, '(') + "';\n" +
                          "x = F(F(F(F(F(x))))) + " + Repeat("+1", 150) + Repeat(" - -1", 20) + ";\n" +
                          "bool b = " + Repeat("!", 200001) + "true; x = b ? 1 : (x < 2 ? 2 : 3);\n" +
                          "if (a < 0 && a < x && a < 3 && a < 4 && a < 5 && a < 6 && a < 7 && a < 8 && a < 9 "
                          "&& a < 10) x = 2;\n" +
                          "if (a == 0) a = 1;\n" + Repeat("else if (a == 1) { a = a + 1; }\n", 100) +
                          Repeat("if (a == 0) { a = 1; }\n", 1000) + Repeat("a = 1; ", 1000) +
                          "array<array<array<int>>> n; array<array<int>@> d;\n"
                          "Sys.Print(\"bounded \" + x); }\n// " +
                          std::string(500, '(') + "\n/* " + std::string(500, '[') + " */\n";
    MountMain(kMain);
    zul::cScriptManager->Init();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The same file is written anew for each case, so callfile must read it from disk every
        // time.
        dir.Write("jobs/deep.as", c.code);
        capture.app.warnings.clear();
        Cmd_ExecuteString("callfile jobs/deep.as Run");
        // The reason must follow the file name directly, which shows that the text was refused by
        // the check and not by an ordinary compiler error. Only the first 300 characters are shown
        // on failure, as the messages could be very long.
        EXPECT_NE(capture.app.warnings.find(std::string("callfile: jobs/deep.as did not build: ") + c.why),
                  std::string::npos)
            << capture.app.warnings.substr(0, 300);
    }
    dir.Write("jobs/bounded.as", bounded);
    capture.app.printed.clear();
    capture.app.warnings.clear();
    Cmd_ExecuteString("callfile jobs/bounded.as Run");
    EXPECT_NE(capture.app.printed.find("bounded 3"), std::string::npos)
        << capture.app.warnings.substr(0, 2000);
}

TEST_F(ScriptManagerDeathTest, TooDeeplyNestedCoreScriptIsAnError)
{
    std::string manyLines = "void main() { int x = ";
    for (int i = 0; i < 2000; i++)
        manyLines += "(\n";
    MountMain(manyLines);
    // For the core script the same refusal is a fatal error, and it names the mounted path, where
    // compiler errors name the section "main".
    EXPECT_EXIT(zul::cScriptManager->Init(), ::testing::ExitedWithCode(3),
                "Error - scripts/main.txt: nested too deep \\(line ");
}

// The limit has a floor: a legitimate script is never cut short by a limit
// set too low.
TEST_F(ScriptManager, TimeLimitHasAFloor)
{
    // Goes through the console, as a user would: 0.1 is raised to 5, while 30 is above the floor
    // and is kept.
    Cmd_ExecuteString("script_timelimit 0.1");
    EXPECT_EQ(script_timelimit.GetFloat(), 5.0f);
    Cmd_ExecuteString("seta script_timelimit 30");
    EXPECT_EQ(script_timelimit.GetFloat(), 30.0f);
}

// Script strings count what they hold as they are made, grown, assigned and
// dropped, so the count comes back down when a script's strings are gone.
TEST_F(ScriptManager, StringCountFollowsWhatScriptsHold)
{
    // Work makes, joins, copies and shrinks strings in local variables, which all go when it
    // returns. Only g_kept outlives the call.
    MountMain("zStr g_kept;\n"
              "void main() {}\n"
              "void Work()\n"
              "{\n"
              "    zStr a = \"abc\";\n"
              "    zStr b = a + a + 12 + 1.5f + true;\n"
              "    a += b; a += a; a += false;\n"
              "    b = a; zStr[] list(10, b); list.resize(3);\n"
              "    g_kept = \"0123456789\";\n"
              "}\n");
    zul::cScriptManager->Init();
    const u64 before = zulScriptStringBytes();
    Cmd_ExecuteString("call Work");
    // The ten characters of "0123456789" in g_kept are all that may be added. A larger number
    // would mean that a temporary, a local or one of the seven elements cut off by resize was not
    // counted down.
    EXPECT_EQ(zulScriptStringBytes(), before + 10);
}

// The array type keeps every method and behaviour scripts use: factories,
// lists, sorting with and without a comparison, searching, copies and
// comparisons, and handles that form a cycle the collector frees.
TEST_F(ScriptManager, ArraysKeepTheirWholeInterface)
{
    // How c gets its values: {1,2,3} copied from a; {7,7,1,2,3} after insertAt; 9 added at the
    // end; {7,1,2,3,9} after removeAt(1); {1,2,3,9} after removeRange(0, 1). Sorting with Greater
    // and then reversing gives that order again, and resize adds a 0. The node n holds a handle to
    // itself in its own array, which makes the cycle.
    MountMain(
        "class Node { Node@[] next; }\n"
        "bool Greater(const int &in a, const int &in b) { return a > b; }\n"
        "void main() {\n"
        "    int[] a = {3, 1, 2}; a.sortAsc(); int[] b(2, 7); array<int> c;\n"
        "    c = a; c.insertAt(0, b); c.insertLast(9); c.removeAt(1); c.removeRange(0, 1);\n"
        "    c.sort(Greater); c.reverse(); c.reserve(20); c.resize(c.length() + 1);\n"
        "    int[] s = {1, 2}; s.sortDesc(); Node n; n.next.insertLast(n);\n"
        "    Sys.Print(\"\" + a[0] + a[1] + a[2] + \" \" + c.length() + \" \" + c[0] + c[4] + \" \" + "
        "c.find(9)\n"
        "        + \" \" + (a == c) + \" \" + b.isEmpty() + \" \" + s[0] + \" \" + n.next.findByRef(n));\n"
        "}\n");
    zul::cScriptManager->Init();
    // Read as: a sorted is 123; c has 5 elements; "10" is c[0] = 1 and c[4] = 0 side by side, not
    // ten; 9 is at index 3; a and c differ; b is not empty; s sorted downwards starts with 2; n is
    // at index 0 of its own list.
    EXPECT_NE(capture.app.printed.find("123 5 10 3 false false 2 0"), std::string::npos)
        << capture.app.printed;
}
