// Shared pieces of the script tests: a platform application that records
// what the script system prints, asks and copies, and a script engine with
// the engine's types registered in either convention that compiles and runs
// small scripts.
#pragma once
#include <angelscript.h>
#include <scriptarray.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

#include "tests/support/recordingApp.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/script/scriptRegister.h"

namespace scripttest
{
// Also keeps what the script system asks and copies; a fatal error takes
// the real application's path, minus the box.
class RecordingApp : public zultest::RecordingApp
{
public:
    std::string clipboard;
    std::string asked;
    // Answers of AskYesNo in turn (0 yes, 1 no); -1 when none is left.
    std::deque<int> answers;
    // Runs before an answer is given, as a user mending files would.
    std::function<void()> onAsk;

    int AskYesNo(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        asked += zultest::FormatV(format, args);
        va_end(args);
        if (onAsk)
            onAsk();
        if (answers.empty())
            return -1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void SetClipboardText(const char* text) override { clipboard = text ? text : ""; }

protected:
    [[noreturn]] void Fatal(const std::string& text) override
    {
        fprintf(stderr, "Error - %s\n", text.c_str());
        fflush(stderr);
        std::_Exit(3);
    }
};

using ScopedApp = zultest::ScopedAppOf<RecordingApp>;

// An engine of its own with every script type registered, compiling one
// module per call.
class TestEngine
{
public:
    explicit TestEngine(bool generic)
    {
        engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
        engine->SetMessageCallback(asMETHOD(TestEngine, OnMessage), this, asCALL_THISCALL);
        RegisterScriptArray(engine, true);
        zulScriptRegisterAll(engine, generic);
        ctx = engine->CreateContext();
    }
    ~TestEngine()
    {
        ctx->Release();
        engine->ShutDownAndRelease();
    }
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    // Builds code as its own module; false with the messages kept on failure.
    bool Build(const std::string& code, const char* name = "case")
    {
        messages.clear();
        asIScriptModule* mod = engine->GetModule(name, asGM_ALWAYS_CREATE);
        mod->AddScriptSection(name, code.c_str(), code.size());
        return mod->Build() >= 0;
    }
    // Runs a function of the last built module; the execution result.
    int Run(const char* decl, const char* name = "case")
    {
        asIScriptFunction* f = engine->GetModule(name)->GetFunctionByDecl(decl);
        if (!f)
            return -1000;
        ctx->Prepare(f);
        const int r = ctx->Execute();
        exception = r == asEXECUTION_EXCEPTION ? ctx->GetExceptionString() : "";
        return r;
    }

    asIScriptEngine* engine;
    asIScriptContext* ctx;
    std::string messages;
    std::string exception;

private:
    void OnMessage(const asSMessageInfo* msg)
    {
        messages +=
            std::string(msg->section) + " (" + std::to_string(msg->row) + ") : " + msg->message + "\n";
    }
};
} // namespace scripttest
