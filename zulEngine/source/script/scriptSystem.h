// The script manager: owns the one script engine, its one shared execution
// context and the core module built from "scripts/main.txt" (through the
// engine's preprocessor), registers the engine's types for scripts, routes
// compiler messages and script exceptions to the console and the fatal
// error, and runs script functions by declaration. A call that runs past
// script_timelimit seconds, nests too deep or makes its arrays or strings too
// large or keeps too many objects alive is stopped (script text nested too deep is not built at all): at
// start-up that ends the program, later the call is given up with the report on the console and the program
// goes on. The game shell starts it after mounting the main package and shuts it down after writing the user
// configuration; other subsystems register their own functions and build
// their own modules on its engine (zul::ScriptEngine()).
//
// Usage:
//   zul::cScriptManager->Init();
//   zul::cScriptManager->CallFunction("void OnLevelStart()");
//   if (zul::cScriptManager->PrepareDecl("void Tick(float)"))
//       zul::cScriptManager->Execute();   // arguments set on the context first
//   zul::cScriptManager->Shutdown();
#pragma once
#include <angelscript.h>

#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

#ifdef AS_USE_NAMESPACE
using namespace AngelScript;
#endif

class zulCvar;

class zulScriptManager
{
public:
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    // Builds a file under the base folder as a module of its own and runs one
    // of its functions.
    virtual void CallFunctionInFile(const char* fileName, const char* decl) = 0;
    // Runs a function of the core module; a missing one does nothing.
    virtual void CallFunction(const char* decl) = 0;
    // Around a script call made by native code that a script called.
    virtual void BeginNestedCall() = 0;
    virtual void EndNestedCall() = 0;
    // Prepare the shared context; Execute then runs it.
    virtual bool PrepareFunction(asIScriptFunction* func) = 0;
    virtual bool PrepareDecl(const char* decl) = 0;
    virtual bool Execute() = 0;
    virtual int RegisterObjectMethod(const char* type, const char* decl, const asSFuncPtr& func) = 0;
    virtual bool IsMaxPortability() = 0;
    // Runs a function of a module built from outside text (a script
    // package's hook) under the limits of the core calls. Nothing it does
    // ends the program: an exception is reported as a warning and gives
    // asEXECUTION_EXCEPTION, a call stopped at a limit asEXECUTION_ABORTED.
    // A time limit above 0 takes the place of script_timelimit when it is
    // shorter (the time left for package scripts at start-up).
    virtual int CallGuestFunction(asIScriptFunction* func, f64 timeLimit = 0.0) = 0;
    // The exception text of the last call stopped at a limit.
    virtual const char* GetLastRunaway() const = 0;
    virtual ~zulScriptManager() {}
};

class zulScriptManagerLocal : public zulScriptManager
{
public:
    void Init() override;
    void Shutdown() override;
    void CallFunctionInFile(const char* fileName, const char* decl) override;
    void CallFunction(const char* decl) override;
    void BeginNestedCall() override;
    void EndNestedCall() override;
    bool PrepareFunction(asIScriptFunction* func) override;
    bool PrepareDecl(const char* decl) override;
    bool Execute() override;
    int RegisterObjectMethod(const char* type, const char* decl, const asSFuncPtr& func) override;
    bool IsMaxPortability() override;
    int CallGuestFunction(asIScriptFunction* func, f64 timeLimit = 0.0) override;
    const char* GetLastRunaway() const override { return m_lastRunaway.CStr(); }

    asIScriptEngine* GetEngine() const { return m_pEngine; }
    asIScriptContext* GetContext() const { return m_pCtx; }
    asIScriptModule* GetModule() const { return m_pModule; }
    const zulStr& GetCompilerMessages() const { return m_compilerMessages; }

    // Library callbacks (asCALL_CDECL, null user pointer).
    static void MessageCallback(const asSMessageInfo* msg, void* param);
    static void ExceptionCallback(asIScriptContext* ctx, void* param);
    // Stops a call that has run longer than script_timelimit (param: the manager).
    static void LineCallback(asIScriptContext* ctx, void* param);

private:
    void Compile();
    void LoadCoreScript(asIScriptModule* module);
    // Prepare with the nesting bookkeeping of PrepareFunction.
    bool PrepareNested(asIScriptFunction* func);
    void PopIfNested();
    // Executes the prepared context under the time limit.
    int RunContext();
    // Aborts the running call from the line callback with this report.
    void StopAtLine(asIScriptContext* ctx, const char* exception);

    asIScriptEngine* m_pEngine = nullptr;
    asIScriptContext* m_pCtx = nullptr;
    asIScriptModule* m_pModule = nullptr;
    zulStr m_scriptText;
    bool m_bCompileErrors = false;
    bool m_bCollectErrors = false;
    i32 m_savedState = 0;
    zulStr m_compilerMessages;
    i32 m_runDepth = 0;
    f64 m_runStart = 0.0;
    u32 m_runLines = 0;
    u64 m_workAtClockRead = 0;
    bool m_bStarting = false;
    // Set while a guest function runs: none of its faults is fatal.
    bool m_bGuestCall = false;
    // A runaway call's report, set while it is stopped, and its exception
    // text, kept after.
    zulStr m_runawayReport;
    zulStr m_runawayException;
    zulStr m_lastRunaway;
    // The time limit of the guest call running, 0 none (script_timelimit).
    f64 m_guestTimeLimit = 0.0;
};

namespace zul
{
extern zulScriptManager* cScriptManager;
// The script manager's engine; null before Init and after Shutdown.
asIScriptEngine* ScriptEngine();
// Native code that does much work for a running script (bytes moved) counts
// it here, so the time limit is checked soon after, not only every so many
// statements.
void ScriptChargeWork(u64 amount);
// Stops the running script with an exception for passing one of the limits
// on runaway scripts (memory, time); nothing when one is already raised.
void ScriptRaiseRunaway(asIScriptContext* ctx, const char* text);
// Checks script text before it is built: the compiler descends once per
// nested bracket, ?:, assignment and if/else/while/for/do without braces,
// and its time doubles with each nested template argument list, so text
// nested deeper than it can take is refused here (false, *why says where)
// instead of running the stack out or building for minutes.
bool ScriptCheckSource(const char* text, size_t size, zulStr* why);
} // namespace zul

extern zulCvar g_dumpscripts;
extern zulCvar script_timelimit;
