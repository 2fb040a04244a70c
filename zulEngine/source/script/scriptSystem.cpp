// The script manager; see scriptSystem.h.
#include "zulEngine/source/script/scriptSystem.h"
#include "zulEngine/source/script/bind.h"

#include <scriptarray.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zulEngine/source/common/delegate.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/basePath.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/common/timer.h"
#include "zulEngine/source/script/scriptRegister.h"
#include "zulEngine/source/script/scriptString.h"

zulCvar g_dumpscripts(zulCvar::kListed, "g_dumpscripts", "0", "Dumps compiled level scripts to disk",
                      CVF_BOOL | CVF_ARCHIVE, 0.0f, 1.0f, false);
// The floor keeps a legitimate script on a slow or busy machine from being
// stopped: a time-out at start-up ends the program.
zulCvar script_timelimit(zulCvar::kListed, "script_timelimit", "10",
                         "Seconds a script call may run before it is stopped", CVF_FLOAT, 5.0f, 3600.0f,
                         true);

namespace
{
zulScriptManagerLocal s_scriptManager;

// Set while a module of callfile builds: its messages are gathered here and
// reported instead of ending the program.
zulStr* s_pFileBuildMessages = nullptr;

// Set while a call of ours runs (see RunContext).
i32 s_runsActive = 0;
// The library's blocks taken while a call of ours ran and not yet given back:
// the scripts' objects and what they hold. The library ends the program
// when a million references to one type pile up (each object holds one to
// its class), and a script makes that many within seconds, before the time
// limit. A call that adds more than the first cap, or leaves more than the
// second alive in all, is stopped as a runaway instead. What a stopped
// call leaves to the collector does not stop the next call: the collector
// frees it over time (a full collection of a long chain takes minutes).
constexpr u64 kMaxCallScriptBlocks = 500000;
constexpr u64 kMaxLiveScriptBlocks = 900000;
u64 s_liveRunBlocks = 0;
// The count when the outermost call began.
u64 s_liveAtRunStart = 0;
// Each block starts with whether it counts there.
constexpr size_t kBlockHeader = 16;

void* ScriptAlloc(size_t size)
{
    u8* block =
        static_cast<u8*>(zulTaggedMemory::Malloc(size + kBlockHeader, zulTag_Script, __FILE__, __LINE__));
    const u64 counted = s_runsActive > 0 ? 1 : 0;
    std::memcpy(block, &counted, sizeof(counted));
    // The block is still given (the library does not expect none); the
    // line callback stops the call at its next statement, as an allocation
    // of the library may not raise a script exception.
    if (counted)
        ++s_liveRunBlocks;
    return block + kBlockHeader;
}

void ScriptFree(void* ptr)
{
    if (!ptr)
        return;
    u8* block = static_cast<u8*>(ptr) - kBlockHeader;
    u64 counted = 0;
    std::memcpy(&counted, block, sizeof(counted));
    s_liveRunBlocks -= counted;
    zulTaggedMemory::Free(block, __FILE__, __LINE__);
}

// Script calls nested deeper than this end in a "Stack overflow" exception
// instead of growing the script stack without end.
constexpr u32 kMaxCallDepth = 1000;

// Script text is refused before the build when it would nest the compiler
// deeper than this much stack: it descends once per bracket, ?:,
// assignment and if/else/while/for/do without braces, and scripts also
// build on threads with small stacks. Each level's cost is what the
// library takes for it (measured, with room); a ?: counts more, as its
// build time grows fast with the length of a chain.
constexpr i32 kSourceStackBudget = 128 * 1024;
constexpr i32 kCostBracket = 4600; // ( and [: a call's arguments are the dearest
constexpr i32 kCostBrace = 1000;
constexpr i32 kCostCondition = 3000;
constexpr i32 kCostAssignment = 800;
constexpr i32 kCostStatement = 900;
// Template argument lists nested deeper take the library time that doubles
// with each level.
constexpr i32 kMaxTemplateNesting = 8;
// The time to build one expression grows with the cube of its operators (a
// thousand take seconds): longer ones are refused.
constexpr i32 kMaxExpressionOperators = 200;

// Script arrays together may hold this much; past it a growing array ends in
// a script exception instead of taking the machine's memory.
constexpr u64 kArrayMemoryCap = 256ull << 20;
u64 s_arrayBytes = 0;

// Work native code did for scripts (bytes moved); see zul::ScriptChargeWork.
u64 s_scriptWork = 0;
// Set while a limit of ours raises its exception: the exception callback
// tells a runaway script from a faulty one by it.
bool s_raisingRunaway = false;
// The size goes in front of each block, for the count at free, and the
// references it was charged for.
constexpr size_t kArrayHeader = 16;

// The exception for a call that would pass a cap on script objects by
// adding this many, or null.
const char* ObjectCapPassed(u64 adding)
{
    if (s_liveRunBlocks + adding > s_liveAtRunStart + kMaxCallScriptBlocks)
        return zul::FormatTemp("Script objects would number more than %u", u32(kMaxCallScriptBlocks));
    if (s_liveRunBlocks + adding > kMaxLiveScriptBlocks)
        return zul::FormatTemp("Script objects would number more than %u", u32(kMaxLiveScriptBlocks));
    return nullptr;
}

// An array native makes all its elements in one call (array<T>(n),
// resize, insertAt of an array, a copy), so the line callback sees the
// objects only once the library's own count has passed its million. The
// buffer comes first: one whose elements are objects or handles is refused
// as a runaway when that many more would pass a cap. A slot of handles
// holds a reference that no block of its own counts, so it counts while the
// buffer lives; objects held by value count as their own blocks.
u64 ArrayObjectSlots(size_t size, bool* handles)
{
    *handles = false;
    asIScriptContext* ctx = s_runsActive > 0 ? asGetActiveContext() : nullptr;
    asIScriptFunction* native = ctx ? ctx->GetSystemFunction() : nullptr;
    asITypeInfo* type = native ? native->GetObjectType() : nullptr;
    if (!type || type->GetSubTypeCount() != 1)
        return 0;
    const int element = type->GetSubTypeId();
    if (element < 0 || !(element & asTYPEID_MASK_OBJECT))
        return 0;
    *handles = (element & asTYPEID_OBJHANDLE) != 0;
    // At most one element per pointer's room: the buffer's header is small.
    return size / sizeof(void*);
}

void* ArrayAlloc(size_t size)
{
    if (size > kArrayMemoryCap - s_arrayBytes)
    {
        if (asIScriptContext* ctx = asGetActiveContext())
            zul::ScriptRaiseRunaway(
                ctx, zul::FormatTemp("Script arrays would hold more than %u MB", u32(kArrayMemoryCap >> 20)));
        return nullptr;
    }
    bool handles = false;
    const u64 slots = ArrayObjectSlots(size, &handles);
    if (const char* passed = slots ? ObjectCapPassed(slots) : nullptr)
    {
        zul::ScriptRaiseRunaway(asGetActiveContext(), passed);
        return nullptr;
    }
    zul::ScriptChargeWork(size);
    u8* block = static_cast<u8*>(ScriptAlloc(size + kArrayHeader));
    const u64 charged = handles ? slots : 0;
    std::memcpy(block, &size, sizeof(size));
    std::memcpy(block + 8, &charged, sizeof(charged));
    s_arrayBytes += size;
    s_liveRunBlocks += charged;
    return block + kArrayHeader;
}

void ArrayFree(void* ptr)
{
    if (!ptr)
        return;
    u8* block = static_cast<u8*>(ptr) - kArrayHeader;
    size_t size = 0;
    u64 charged = 0;
    std::memcpy(&size, block, sizeof(size));
    std::memcpy(&charged, block + 8, sizeof(charged));
    s_arrayBytes -= size;
    s_liveRunBlocks -= charged;
    ScriptFree(block);
}

// The array type. The add-on's factories fill their elements in the same
// call that takes the buffer, and array<T>(n, value) fills a buffer it could
// not get without looking: a refused buffer ended the program. These
// factories weigh the array a length asks for against the memory and object
// caps first and give no array (with a runaway exception) past them; the
// rest of the type is the add-on's own.
bool ArrayLengthAllowed(asITypeInfo* type, asUINT length)
{
    const int element = type->GetSubTypeId();
    const bool objects = (element & asTYPEID_MASK_OBJECT) != 0;
    const int size = objects ? int(sizeof(void*)) : type->GetEngine()->GetSizeOfPrimitiveType(element);
    // With room for the array's own blocks, which the buffer's check counts.
    const u64 bytes = u64(length) * u64(size > 0 ? size : 1) + 512;
    const char* passed = nullptr;
    if (bytes > kArrayMemoryCap - s_arrayBytes)
        passed = zul::FormatTemp("Script arrays would hold more than %u MB", u32(kArrayMemoryCap >> 20));
    else if (objects && s_runsActive > 0)
        passed = ObjectCapPassed(u64(length) + 64);
    if (!passed)
        return true;
    zul::ScriptRaiseRunaway(asGetActiveContext(), passed);
    return false;
}

CScriptArray* ArrayFactory(asITypeInfo* type)
{
    return CScriptArray::Create(type);
}

CScriptArray* ArrayFactoryLength(asITypeInfo* type, asUINT length)
{
    return ArrayLengthAllowed(type, length) ? CScriptArray::Create(type, length) : nullptr;
}

CScriptArray* ArrayFactoryValue(asITypeInfo* type, asUINT length, void* value)
{
    return ArrayLengthAllowed(type, length) ? CScriptArray::Create(type, length, value) : nullptr;
}

CScriptArray* ArrayListFactory(asITypeInfo* type, void* list)
{
    return CScriptArray::Create(type, list);
}

// The add-on keeps a cache of the element type's comparisons in each array
// type's user data.
constexpr asPWORD kArrayCacheSlot = 1100;

void ArrayCacheCleanup(asITypeInfo* type)
{
    ArrayFree(type->GetUserData(kArrayCacheSlot));
}

// Whether an array of this element type can be made, and whether it can
// take part in reference cycles (as the add-on decides both).
bool ArrayTemplateCallback(asITypeInfo* type, bool& dontGarbageCollect)
{
    asIScriptEngine* engine = type->GetEngine();
    const int element = type->GetSubTypeId();
    if (element == asTYPEID_VOID)
        return false;
    if ((element & asTYPEID_MASK_OBJECT) && !(element & asTYPEID_OBJHANDLE))
    {
        asITypeInfo* sub = engine->GetTypeInfoById(element);
        const asDWORD flags = sub->GetFlags();
        if ((flags & asOBJ_VALUE) && !(flags & asOBJ_POD))
        {
            bool found = false;
            for (asUINT n = 0; n < sub->GetBehaviourCount() && !found; n++)
            {
                asEBehaviours beh;
                asIScriptFunction* func = sub->GetBehaviourByIndex(n, &beh);
                found = beh == asBEHAVE_CONSTRUCT && func->GetParamCount() == 0;
            }
            if (!found)
            {
                engine->WriteMessage("array", 0, 0, asMSGTYPE_ERROR,
                                     "The subtype has no default constructor");
                return false;
            }
        }
        else if (flags & asOBJ_REF)
        {
            bool found = false;
            if (!engine->GetEngineProperty(asEP_DISALLOW_VALUE_ASSIGN_FOR_REF_TYPE))
            {
                for (asUINT n = 0; n < sub->GetFactoryCount() && !found; n++)
                    found = sub->GetFactoryByIndex(n)->GetParamCount() == 0;
            }
            if (!found)
            {
                engine->WriteMessage("array", 0, 0, asMSGTYPE_ERROR, "The subtype has no default factory");
                return false;
            }
        }
        if (!(flags & asOBJ_GC))
            dontGarbageCollect = true;
    }
    else if (!(element & asTYPEID_OBJHANDLE))
        dontGarbageCollect = true; // primitives form no cycles
    else
    {
        // A handle to a type that cannot reach back forms no cycle: an
        // application type not collected, or a final script class.
        const asDWORD flags = engine->GetTypeInfoById(element)->GetFlags();
        if (!(flags & asOBJ_GC) && (!(flags & asOBJ_SCRIPT_OBJECT) || (flags & asOBJ_NOINHERIT)))
            dontGarbageCollect = true;
    }
    return true;
}

void RegisterArrays(asIScriptEngine* engine)
{
    // The add-on's own registration, when functions are registered generically.
    if (zulScriptIsMaxPortability())
    {
        RegisterScriptArray(engine, true);
        return;
    }
    auto check = [](int r) { zulAssert(r >= 0); };
    const char* t = "array<T>";
    engine->SetTypeInfoUserDataCleanupCallback(&ArrayCacheCleanup, kArrayCacheSlot);
    check(engine->RegisterObjectType("array<class T>", 0, asOBJ_REF | asOBJ_GC | asOBJ_TEMPLATE));
    check(engine->RegisterObjectBehaviour(t, asBEHAVE_TEMPLATE_CALLBACK, "bool f(int&in, bool&out)",
                                          asFUNCTION(ArrayTemplateCallback), asCALL_CDECL));
    check(engine->RegisterObjectBehaviour(t, asBEHAVE_FACTORY, "array<T>@ f(int&in)",
                                          asFUNCTION(ArrayFactory), asCALL_CDECL));
    check(engine->RegisterObjectBehaviour(t, asBEHAVE_FACTORY, "array<T>@ f(int&in, uint length) explicit",
                                          asFUNCTION(ArrayFactoryLength), asCALL_CDECL));
    check(engine->RegisterObjectBehaviour(t, asBEHAVE_FACTORY,
                                          "array<T>@ f(int&in, uint length, const T &in value)",
                                          asFUNCTION(ArrayFactoryValue), asCALL_CDECL));
    check(engine->RegisterObjectBehaviour(t, asBEHAVE_LIST_FACTORY,
                                          "array<T>@ f(int&in type, int&in list) {repeat T}",
                                          asFUNCTION(ArrayListFactory), asCALL_CDECL));
    check(engine->RegisterObjectBehaviour(t, asBEHAVE_ADDREF, "void f()", asMETHOD(CScriptArray, AddRef),
                                          asCALL_THISCALL));
    check(engine->RegisterObjectBehaviour(t, asBEHAVE_RELEASE, "void f()", asMETHOD(CScriptArray, Release),
                                          asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "T &opIndex(uint index)",
                                       asMETHODPR(CScriptArray, At, (asUINT), void*), asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "const T &opIndex(uint index) const",
                                       asMETHODPR(CScriptArray, At, (asUINT) const, const void*),
                                       asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "array<T> &opAssign(const array<T>&in)",
                                       asMETHOD(CScriptArray, operator=), asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "void insertAt(uint index, const T&in value)",
                                       asMETHODPR(CScriptArray, InsertAt, (asUINT, void*), void),
                                       asCALL_THISCALL));
    check(engine->RegisterObjectMethod(
        t, "void insertAt(uint index, const array<T>& arr)",
        asMETHODPR(CScriptArray, InsertAt, (asUINT, const CScriptArray&), void), asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "void insertLast(const T&in value)",
                                       asMETHOD(CScriptArray, InsertLast), asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "void removeAt(uint index)", asMETHOD(CScriptArray, RemoveAt),
                                       asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "void removeLast()", asMETHOD(CScriptArray, RemoveLast),
                                       asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "void removeRange(uint start, uint count)",
                                       asMETHOD(CScriptArray, RemoveRange), asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "uint length() const", asMETHOD(CScriptArray, GetSize),
                                       asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "void reserve(uint length)", asMETHOD(CScriptArray, Reserve),
                                       asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "void resize(uint length)",
                                       asMETHODPR(CScriptArray, Resize, (asUINT), void), asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "void sortAsc()", asMETHODPR(CScriptArray, SortAsc, (), void),
                                       asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "void sortAsc(uint startAt, uint count)",
                                       asMETHODPR(CScriptArray, SortAsc, (asUINT, asUINT), void),
                                       asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "void sortDesc()", asMETHODPR(CScriptArray, SortDesc, (), void),
                                       asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "void sortDesc(uint startAt, uint count)",
                                       asMETHODPR(CScriptArray, SortDesc, (asUINT, asUINT), void),
                                       asCALL_THISCALL));
    check(
        engine->RegisterObjectMethod(t, "void reverse()", asMETHOD(CScriptArray, Reverse), asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "int find(const T&in value) const",
                                       asMETHODPR(CScriptArray, Find, (void*) const, int), asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "int find(uint startAt, const T&in value) const",
                                       asMETHODPR(CScriptArray, Find, (asUINT, void*) const, int),
                                       asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "int findByRef(const T&in value) const",
                                       asMETHODPR(CScriptArray, FindByRef, (void*) const, int),
                                       asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "int findByRef(uint startAt, const T&in value) const",
                                       asMETHODPR(CScriptArray, FindByRef, (asUINT, void*) const, int),
                                       asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "bool opEquals(const array<T>&in) const",
                                       asMETHOD(CScriptArray, operator==), asCALL_THISCALL));
    check(engine->RegisterObjectMethod(t, "bool isEmpty() const", asMETHOD(CScriptArray, IsEmpty),
                                       asCALL_THISCALL));
    check(engine->RegisterFuncdef("bool array<T>::less(const T&in a, const T&in b)"));
    check(engine->RegisterObjectMethod(
        t, "void sort(const less &in, uint startAt = 0, uint count = uint(-1))",
        asMETHODPR(CScriptArray, Sort, (asIScriptFunction*, asUINT, asUINT), void), asCALL_THISCALL));
    check(engine->RegisterObjectBehaviour(t, asBEHAVE_GETREFCOUNT, "int f()",
                                          asMETHOD(CScriptArray, GetRefCount), asCALL_THISCALL));
    check(engine->RegisterObjectBehaviour(t, asBEHAVE_SETGCFLAG, "void f()", asMETHOD(CScriptArray, SetFlag),
                                          asCALL_THISCALL));
    check(engine->RegisterObjectBehaviour(t, asBEHAVE_GETGCFLAG, "bool f()", asMETHOD(CScriptArray, GetFlag),
                                          asCALL_THISCALL));
    check(engine->RegisterObjectBehaviour(t, asBEHAVE_ENUMREFS, "void f(int&in)",
                                          asMETHOD(CScriptArray, EnumReferences), asCALL_THISCALL));
    check(engine->RegisterObjectBehaviour(t, asBEHAVE_RELEASEREFS, "void f(int&in)",
                                          asMETHOD(CScriptArray, ReleaseAllHandles), asCALL_THISCALL));
    check(engine->RegisterDefaultArrayType("array<T>"));
}

// The clock is read once per this many statements, or sooner once native
// code has done this much work for the script: the check stays cheap, and a
// few statements that move much memory are timed too.
constexpr u32 kLinesPerClockRead = 1024;
constexpr u64 kWorkPerClockRead = 4ull << 20;

f64 WallSeconds()
{
    using namespace std::chrono;
    return duration<f64>(steady_clock::now().time_since_epoch()).count();
}

zulDelegateMap& ScriptEvents()
{
    static zulDelegateMap events;
    return events;
}

f64 Seconds()
{
    return zulPlatform::cTimer ? zulPlatform::cTimer->GetSeconds() : 0.0;
}

const char* CoreScriptPath = "scripts/main.txt";

// callfile names a file under the base folder: nothing absolute, no drive
// letter and no way up out of the folder.
bool IsSafeRelativePath(const char* name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':'))
        return false;
    std::string path(name);
    for (char& c : path)
    {
        if (c == '\\')
            c = '/';
    }
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

void Cmd_Call()
{
    if (Cmd_Argc() < 2)
    {
        zulPlatform::cApp->Printf("Usage: call <\"function name\">\n");
        return;
    }
    zul::cScriptManager->CallFunction(zul::FormatTemp("void %s()", Cmd_Argv(1)));
}

void Cmd_CallFile()
{
    if (Cmd_Argc() > 2)
    {
        const zulStr decl(zul::FormatTemp("void %s()", Cmd_Argv(2)));
        zul::cScriptManager->CallFunctionInFile(Cmd_Argv(1), decl.CStr());
        return;
    }
    zulPlatform::cApp->Printf("Usage: callfile <\"file name\"> <\"function name\">\n");
}
} // namespace

namespace zul
{
zulScriptManager* cScriptManager = &s_scriptManager;

asIScriptEngine* ScriptEngine()
{
    return s_scriptManager.GetEngine();
}

void ScriptChargeWork(u64 amount)
{
    s_scriptWork += amount;
}

bool ScriptCheckSource(const char* text, size_t size, zulStr* why)
{
    // One open bracket (or the text's top level) with what its current
    // statement has open: the chains of if/while/for/do without braces
    // (statements) and of ?: and assignments (expressions), and template
    // argument lists.
    struct Frame
    {
        i32 opener = 0;
        i32 statements = 0;
        i32 expressions = 0;
        i32 angles = 0;
        i32 operators = 0;
    };
    std::vector<Frame> frames(1);
    i32 total = 0;
    i32 line = 1;
    // A statement ends at its ';' or '}' unless an else follows.
    bool statementEnding = false;
    bool afterIdentifier = false;
    auto isIdentStart = [](char c) { return std::isalpha(u8(c)) || c == '_' || u8(c) >= 0x80; };
    auto isIdentChar = [&](char c) { return isIdentStart(c) || std::isdigit(u8(c)); };
    auto skipSpace = [&](size_t at)
    {
        while (at < size && std::isspace(u8(text[at])))
            ++at;
        return at;
    };
    auto identEnd = [&](size_t at)
    {
        while (at < size && isIdentChar(text[at]))
            ++at;
        return at;
    };
    auto tooDeep = [&]()
    {
        why->Format("nested too deep (line %d)", line);
        return false;
    };
    auto endStatement = [&]()
    {
        Frame& f = frames.back();
        total -= f.statements + f.expressions;
        f.statements = 0;
        f.expressions = 0;
        f.angles = 0;
        f.operators = 0;
        statementEnding = false;
    };
    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        const char next = i + 1 < size ? text[i + 1] : 0;
        if (c == '\n')
        {
            ++line;
            continue;
        }
        if (std::isspace(u8(c)))
            continue;
        if (c == '/' && next == '/')
        {
            while (i + 1 < size && text[i + 1] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && next == '*')
        {
            for (i += 2; i < size && !(text[i] == '*' && i + 1 < size && text[i + 1] == '/'); ++i)
                line += text[i] == '\n';
            ++i;
            continue;
        }
        // A significant token: a statement that ended goes, unless this is
        // the else that continues it.
        const bool isElse = c == 'e' && identEnd(i) - i == 4 && std::strncmp(text + i, "else", 4) == 0;
        if (statementEnding && !isElse)
            endStatement();
        statementEnding = false;
        const bool wasIdentifier = afterIdentifier;
        afterIdentifier = false;
        Frame& f = frames.back();
        if (c == '"' && next == '"' && i + 2 < size && text[i + 2] == '"')
        {
            // """heredoc""": no escapes, may span lines.
            for (i += 3; i + 2 < size && !(text[i] == '"' && text[i + 1] == '"' && text[i + 2] == '"'); ++i)
                line += text[i] == '\n';
            i += 2;
        }
        else if (c == '"' || c == '\'')
        {
            for (++i; i < size && text[i] != c && text[i] != '\n'; ++i)
                i += text[i] == '\\';
            line += i < size && text[i] == '\n';
        }
        else if (std::isdigit(u8(c)))
        {
            while (i + 1 < size && (isIdentChar(text[i + 1]) || text[i + 1] == '.'))
                ++i;
        }
        else if (isIdentStart(c))
        {
            const size_t end = identEnd(i);
            const std::string word(text + i, end - i);
            if (word == "if" || word == "while" || word == "for" || word == "do")
            {
                f.statements += kCostStatement;
                if ((total += kCostStatement) > kSourceStackBudget)
                    return tooDeep();
            }
            i = end - 1;
            afterIdentifier = true;
        }
        else if (c == '(' || c == '[' || c == '{')
        {
            Frame inner;
            inner.opener = c == '{' ? kCostBrace : kCostBracket;
            frames.push_back(inner);
            if ((total += inner.opener) > kSourceStackBudget)
                return tooDeep();
        }
        else if (c == ')' || c == ']' || c == '}')
        {
            if (frames.size() > 1)
            {
                const Frame inner = frames.back();
                total -= inner.opener + inner.statements + inner.expressions;
                frames.pop_back();
                // A bracketed part belongs to the expression around it.
                if (c != '}')
                    frames.back().operators += inner.operators;
            }
            // A block ends the statement that holds it.
            statementEnding = c == '}';
        }
        else if (c == ';')
        {
            // The expression ends here; the statement too, unless an else follows.
            total -= f.expressions;
            f.expressions = 0;
            f.angles = 0;
            f.operators = 0;
            statementEnding = true;
        }
        else if (c == ',')
        {
            if (f.angles == 0)
            {
                total -= f.expressions;
                f.expressions = 0;
                f.operators = 0;
            }
        }
        else if (std::strchr("+-*/%&|^", c) && ++f.operators > kMaxExpressionOperators)
        {
            why->Format("an expression of more than %d operators (line %d)", kMaxExpressionOperators, line);
            return false;
        }
        else if (c == '?')
        {
            f.expressions += kCostCondition;
            if ((total += kCostCondition) > kSourceStackBudget)
                return tooDeep();
        }
        else if (c == '=')
        {
            const char before = i > 0 ? text[i - 1] : 0;
            if (next == '=')
                ++i; // ==
            else if (before != '!' && ((before != '<' && before != '>') || (i > 1 && text[i - 2] == before)))
            {
                // = += -= ... <<= >>= >>>=, not != <= >=
                f.expressions += kCostAssignment;
                if ((total += kCostAssignment) > kSourceStackBudget)
                    return tooDeep();
            }
        }
        else if (c == '<' && next == '<')
            ++i;
        else if (c == '<' && wasIdentifier)
        {
            // A template's argument list: a type name and then < > , @ or [
            // (not a comparison, whose operand is followed by anything else).
            size_t at = skipSpace(i + 1);
            if (at < size && isIdentStart(text[at]))
            {
                size_t end = identEnd(at);
                if (end - at == 5 && std::strncmp(text + at, "const", 5) == 0)
                    end = identEnd(skipSpace(end));
                while (end + 2 < size && text[end] == ':' && text[end + 1] == ':')
                    end = identEnd(end + 2);
                end = skipSpace(end);
                if (end < size && std::strchr("<>,@[", text[end]) && ++f.angles > kMaxTemplateNesting)
                {
                    why->Format("templates nested deeper than %d (line %d)", kMaxTemplateNesting, line);
                    return false;
                }
            }
        }
        else if (c == '>' && f.angles > 0)
            --f.angles;
    }
    return true;
}

void ScriptRaiseRunaway(asIScriptContext* ctx, const char* text)
{
    if (!ctx || ctx->GetState() == asEXECUTION_EXCEPTION)
        return;
    s_raisingRunaway = true;
    ctx->SetException(text);
    s_raisingRunaway = false;
}
} // namespace zul

bool zulScriptIsMaxPortability()
{
    static bool computed = false;
    static bool value = false;
    if (!computed)
    {
        value = std::strstr(asGetLibraryOptions(), "AS_MAX_PORTABILITY") != nullptr;
        computed = true;
    }
    return value;
}

bool zulScriptManagerLocal::IsMaxPortability()
{
    return zulScriptIsMaxPortability();
}

void zulScriptManagerLocal::Init()
{
    if (asSetGlobalMemoryFunctions(ScriptAlloc, ScriptFree) < 0)
        zulPlatform::cApp->Error("zulScriptManager::Init: Unable to register memory functions\n");
    // The library refuses any version but its own.
    m_pEngine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    if (!m_pEngine)
        zulPlatform::cApp->Error("zulScriptManager::Init: Unable to register script engine\n");
    m_pEngine->SetEngineProperty(asEP_COMPILER_WARNINGS, 2);
    m_pEngine->SetEngineProperty(asEP_MAX_CALL_STACK_SIZE, kMaxCallDepth);
    m_pEngine->SetMessageCallback(asFUNCTION(MessageCallback), nullptr, asCALL_CDECL);
    m_pCtx = m_pEngine->CreateContext();
    zulAssert(m_pCtx);
    m_pCtx->SetExceptionCallback(asFUNCTION(ExceptionCallback), nullptr, asCALL_CDECL);
    // A script that never returns would hang the program for good.
    m_pCtx->SetLineCallback(asFUNCTION(LineCallback), this, asCALL_CDECL);
    CScriptArray::SetMemoryFunctions(ArrayAlloc, ArrayFree);
    RegisterArrays(m_pEngine);

    zulPlatform::cApp->Printf("zulScriptManagerLocal::Init: Registering internal classes...\n");
    const f64 start = Seconds();
    zulScriptRegisterAll(m_pEngine, IsMaxPortability());
    zulPlatform::cApp->Printf(
        "zulScriptManagerLocal::Init: Registration of internal classes completed in %.4f seconds\n",
        Seconds() - start);
    ScriptEvents().Broadcast("OnScriptObjectInit");

    zulPlatform::cApp->Printf("zulScriptManagerLocal::Init: Compiling core module...\n");
    Compile();
    zulAssert(m_pModule);

    if (asIScriptFunction* func = m_pModule ? m_pModule->GetFunctionByDecl("void main()") : nullptr)
    {
        // A script that runs away at start-up ends the program: nothing is
        // running yet that could go on without it.
        m_bStarting = true;
        if (PrepareNested(func))
        {
            if (RunContext() == asEXECUTION_EXCEPTION)
            {
                PopIfNested();
                zulPlatform::cApp->Error("%s", m_pCtx->GetExceptionString());
            }
            PopIfNested();
        }
        m_bStarting = false;
    }
    zulPlatform::cApp->Printf("Script System Initialized\n");
}

void zulScriptManagerLocal::Shutdown()
{
    zulPlatform::cApp->Printf("Shutting down scripting system\n");
    if (m_pCtx)
        m_pCtx->Release();
    if (m_pEngine)
        m_pEngine->ShutDownAndRelease();
    m_pCtx = nullptr;
    m_pEngine = nullptr;
    m_pModule = nullptr;
    // Whatever the library left behind goes with its tag.
    zulTaggedMemory::Purge(zulTag_Script, __FILE__, __LINE__);
    s_arrayBytes = 0;
    s_liveRunBlocks = 0;
    zulScriptStringReset();
}

void zulScriptManagerLocal::Compile()
{
    m_bCollectErrors = true;
    f64 buildSeconds = 0.0;
    // Unattended, the question is answered "Yes" and nobody mends the files:
    // a few tries, then the run ends as on "No".
    constexpr int kHeadlessBuilds = 3;
    int failedBuilds = 0;
    for (;;)
    {
        m_pModule = m_pEngine->GetModule("core", asGM_CREATE_IF_NOT_EXISTS);
        LoadCoreScript(m_pModule);
        if (g_dumpscripts.GetBool())
            zul::WriteToBasePath(m_scriptText, "scriptout.txt");
        m_bCompileErrors = false;
        m_scriptText = "";
        m_compilerMessages = "";

        const f64 start = Seconds();
        m_pModule->Build();
        buildSeconds = Seconds() - start;
        if (!m_bCompileErrors)
            break;

        // The collected messages, so they can be pasted elsewhere.
        zulPlatform::cApp->SetClipboardText(m_compilerMessages.CStr());
        m_compilerMessages += "\n\nRecompile?";
        if (const char* exception = m_pCtx->GetExceptionString())
            m_compilerMessages += exception;
        const bool giveUp = zulPlatform::IsHeadless() && ++failedBuilds >= kHeadlessBuilds;
        if (giveUp)
            zulPlatform::cApp->Warning("zulScriptManagerLocal::Compile: %d failed builds in a headless run, "
                                       "giving up\n",
                                       failedBuilds);
        if (giveUp || zulPlatform::cApp->AskYesNo("%s", m_compilerMessages.CStr()) != 0)
        {
            m_bCompileErrors = false;
            m_bCollectErrors = false;
            if (zul::cEngine)
                zul::cEngine->Quit();
            return;
        }
        // Read the files anew: they may have been mended meanwhile.
        m_pModule->Discard();
        m_pModule = nullptr;
    }
    m_bCollectErrors = false;
    zulPlatform::cApp->Printf(
        "zulScriptManagerLocal::Compile: Completed compilation of scripts in %.4f seconds\n", buildSeconds);
}

void zulScriptManagerLocal::LoadCoreScript(asIScriptModule* module)
{
    // A preprocessing failure is a fatal error, which a caller may catch:
    // the parser goes back to the pool on every way out.
    struct Pooled
    {
        zulParser* parser = zulParser::GetPool().Take();
        ~Pooled() { zulParser::ReleaseToPool(parser); }
    } pooled;
    zulParser* parser = pooled.parser;
    zulLexer* lex = parser->Open(CoreScriptPath, "");
    if (lex)
    {
        // Every character comes back in some token, so the token texts laid
        // end to end give back the preprocessed text.
        lex->SetFlags(LEXFL_ACCEPT_UNKNOWN | LEXFL_REPORT_SPACE | LEXFL_QUOTE_TOKEN | LEXFL_REPORT_NEWLINE);
        zulStr text;
        bool hasCode = false;
        while (!lex->AtEnd() && lex->ReadToken())
        {
            const i32 type = lex->GetTokenType();
            if (type == TT_END)
                break;
            m_scriptText.Append(lex->GetToken(), u64(lex->GetTokenLength()));
            text.Append(lex->GetToken(), u64(lex->GetTokenLength()));
            if (type >= 1 && type <= 22)
                hasCode = true;
        }
        zulStr why;
        if (hasCode && !zul::ScriptCheckSource(text.CStr(), size_t(text.Length()), &why))
            zulPlatform::cApp->Error("%s: %s\n", CoreScriptPath, why.CStr());
        if (hasCode)
        {
            zulStr section(CoreScriptPath);
            section.StripPath().StripExtension();
            module->AddScriptSection(section.CStr(), text.CStr(), size_t(text.Length()), 0);
        }
    }
}

void zulScriptManagerLocal::MessageCallback(const asSMessageInfo* msg, void*)
{
    zulScriptManagerLocal& self = s_scriptManager;
    const zulStr line = zulStr::UTF8ToCP1252(
        zul::FormatTemp("%s (%d, %d) : %s\n", msg->section, msg->row, msg->col, msg->message));
    if (msg->type == asMSGTYPE_INFORMATION)
    {
        zulPlatform::cApp->Printf("%s", line.CStr());
        return;
    }
    if (s_pFileBuildMessages)
    {
        *s_pFileBuildMessages += line;
        return;
    }
    if (msg->type == asMSGTYPE_WARNING)
    {
        self.m_compilerMessages += line;
        return;
    }
    if (self.m_bCollectErrors && developer.GetBool())
    {
        self.m_compilerMessages += line;
        self.m_bCompileErrors = true;
        return;
    }
    zulPlatform::cApp->Error("%s", line.CStr());
}

namespace
{
zulStr ExceptionReport(const char* exception, const asIScriptFunction* func, int row, int column,
                       const char* section)
{
    zulStr text("Script exception has occured:");
    text += "\nException: ";
    text += exception ? exception : "";
    text += "\nFunction: ";
    text += func && func->GetName() ? func->GetName() : "";
    text += "\nLine: ";
    text += zul::FormatTemp("%i", row);
    text += "\nColumn: ";
    text += zul::FormatTemp("%i", column);
    text += "\nSection: ";
    text += section ? section : "";
    return text;
}
} // namespace

void zulScriptManagerLocal::ExceptionCallback(asIScriptContext* ctx, void*)
{
    zulScriptManagerLocal& self = s_scriptManager;
    // A stopped call may raise more on its way out (an array that did not
    // get its memory adds "Out of memory"): the first report stands.
    if (!self.m_runawayReport.IsEmpty())
        return;
    int column = 0;
    const char* section = nullptr;
    const int row = ctx->GetExceptionLineNumber(&column, &section);
    const char* exception = ctx->GetExceptionString();
    zulStr text = ExceptionReport(exception, ctx->GetExceptionFunction(), row, column, section);
    // A script that ran away past a limit during play is stopped and
    // reported, and the game goes on; a fault in a script is still fatal,
    // unless the script is a guest's. The array library refuses a size it
    // cannot count before our cap sees it: that is a runaway too.
    const bool runaway =
        s_raisingRunaway || (exception && (std::strcmp(exception, "Stack overflow") == 0 ||
                                           std::strcmp(exception, "Too large array size") == 0));
    const bool ours = self.m_runDepth > 0 && ctx == self.m_pCtx;
    if (runaway && ours && (!self.m_bStarting || self.m_bGuestCall))
    {
        self.m_runawayReport = text;
        self.m_runawayException = exception ? exception : "";
        return;
    }
    if (ours && self.m_bGuestCall)
    {
        zulPlatform::cApp->Warning("%s\n", text.CStr());
        return;
    }
    zulPlatform::cApp->Error("%s", text.CStr());
}

int zulScriptManagerLocal::RunContext()
{
    // A call made by native code while a script runs shares the outer
    // call's time.
    if (m_runDepth++ == 0)
    {
        m_runStart = WallSeconds();
        m_runLines = 0;
        s_liveAtRunStart = s_liveRunBlocks;
        m_workAtClockRead = s_scriptWork;
    }
    m_runawayReport = "";
    // A fatal script error may leave by an exception.
    struct DepthGuard
    {
        i32& depth;
        ~DepthGuard()
        {
            --depth;
            --s_runsActive;
        }
    } guard{m_runDepth};
    ++s_runsActive;
    const int result = m_pCtx->Execute();
    if (m_runawayReport.IsEmpty())
        return result;
    const zulStr report = m_runawayReport;
    m_runawayReport = "";
    m_lastRunaway = m_runawayException;
    if (m_bStarting && !m_bGuestCall)
        zulPlatform::cApp->Error("%s", report.CStr());
    // The call is given up; whatever called it goes on.
    zulPlatform::cApp->Warning("%s\n", report.CStr());
    return asEXECUTION_ABORTED;
}

void zulScriptManagerLocal::LineCallback(asIScriptContext* ctx, void* param)
{
    zulScriptManagerLocal* self = static_cast<zulScriptManagerLocal*>(param);
    if (self->m_runDepth == 0)
        return;
    if (const char* passed = ObjectCapPassed(0))
    {
        self->StopAtLine(ctx, passed);
        return;
    }
    if (++self->m_runLines % kLinesPerClockRead != 0 &&
        s_scriptWork - self->m_workAtClockRead < kWorkPerClockRead)
        return;
    self->m_workAtClockRead = s_scriptWork;
    const f64 limit = f64(script_timelimit.GetFloat());
    const bool guestLimit = self->m_guestTimeLimit > 0.0 && self->m_guestTimeLimit < limit;
    if (WallSeconds() - self->m_runStart <= (guestLimit ? self->m_guestTimeLimit : limit))
        return;
    if (guestLimit)
        self->StopAtLine(ctx,
                         zul::FormatTemp("Script ran longer than the %.3g seconds left for package scripts "
                                         "at start-up",
                                         self->m_guestTimeLimit));
    else
        self->StopAtLine(ctx, zul::FormatTemp("Script ran longer than %g seconds (script_timelimit)", limit));
}

void zulScriptManagerLocal::StopAtLine(asIScriptContext* ctx, const char* exception)
{
    // The library takes no exception from the line callback: the call is
    // aborted and reported as an exception at the line it had reached.
    int column = 0;
    const char* section = nullptr;
    const int row = ctx->GetLineNumber(0, &column, &section);
    m_runawayReport = ExceptionReport(exception, ctx->GetFunction(0), row, column, section);
    m_runawayException = exception;
    ctx->Abort();
}

void zulScriptManagerLocal::CallFunction(const char* decl)
{
    asIScriptFunction* func = m_pModule ? m_pModule->GetFunctionByDecl(decl) : nullptr;
    if (!func)
        return;
    const int state = m_pCtx->GetState();
    if (state == asEXECUTION_ACTIVE)
        m_pCtx->PushState();
    if (m_pCtx->Prepare(func) >= 0 && RunContext() == asEXECUTION_EXCEPTION)
        zulPlatform::cApp->Error("%s", m_pCtx->GetExceptionString());
    if (state == asEXECUTION_ACTIVE)
        m_pCtx->PopState();
}

int zulScriptManagerLocal::CallGuestFunction(asIScriptFunction* func, f64 timeLimit)
{
    if (!func || !m_pCtx)
        return asEXECUTION_ERROR;
    const int state = m_pCtx->GetState();
    if (state == asEXECUTION_SUSPENDED)
        return asEXECUTION_ERROR;
    if (state == asEXECUTION_ACTIVE)
        m_pCtx->PushState();
    const bool wasGuest = m_bGuestCall;
    const f64 wasLimit = m_guestTimeLimit;
    m_bGuestCall = true;
    m_guestTimeLimit = timeLimit;
    int result = asEXECUTION_ERROR;
    if (m_pCtx->Prepare(func) >= 0)
        result = RunContext();
    m_bGuestCall = wasGuest;
    m_guestTimeLimit = wasLimit;
    if (state == asEXECUTION_ACTIVE)
        m_pCtx->PopState();
    return result;
}

void zulScriptManagerLocal::CallFunctionInFile(const char* fileName, const char* decl)
{
    if (!IsSafeRelativePath(fileName))
    {
        zulPlatform::cApp->Warning("callfile: %s is not a file under the base folder\n",
                                   fileName ? fileName : "");
        return;
    }
    const std::string path = zulPlatform::BaseFolder() + "/" + fileName;
    u8* data = nullptr;
    const i64 size = zulPlatform::cFile->ReadFile(path.c_str(), &data);
    if (size == -1)
    {
        zulPlatform::cApp->Warning("No file named %s\n", fileName);
        return;
    }

    zulStr why;
    if (!zul::ScriptCheckSource(data ? reinterpret_cast<const char*>(data) : "", size_t(size), &why))
    {
        zulPlatform::cApp->Warning("callfile: %s did not build: %s\n", fileName, why.CStr());
        std::free(data);
        return;
    }
    zulStr moduleName(fileName);
    moduleName.StripPath().StripExtension();
    asIScriptModule* module = m_pEngine->GetModule(moduleName.CStr(), asGM_CREATE_IF_NOT_EXISTS);
    module->AddScriptSection("externalSection", data ? reinterpret_cast<const char*>(data) : "", size_t(size),
                             0);

    // A file that does not build is reported and dropped, never run.
    zulStr messages;
    s_pFileBuildMessages = &messages;
    const int built = module->Build();
    s_pFileBuildMessages = nullptr;
    if (built < 0)
    {
        zulPlatform::cApp->Warning("%s", messages.CStr());
        zulPlatform::cApp->Warning("callfile: %s did not build\n", fileName);
        module->Discard();
    }
    else if (asIScriptFunction* func = module->GetFunctionByDecl(decl))
    {
        if (m_pCtx->Prepare(func) < 0)
        {
            zulPlatform::cApp->Warning("callfile: unable to prepare %s\n", decl);
            module->Discard();
        }
        else if (RunContext() != asEXECUTION_FINISHED)
            zulPlatform::cApp->Warning("Execution of %s did not finish\n", decl);
        else
            module->Discard();
    }
    else
    {
        if (!messages.IsEmpty())
            zulPlatform::cApp->Warning("%s", messages.CStr());
        zulPlatform::cApp->Warning("No function declared as %s\n", decl);
    }
    std::free(data);
}

void zulScriptManagerLocal::BeginNestedCall()
{
    m_savedState = m_pCtx->GetState();
    if (m_savedState == asEXECUTION_ACTIVE)
        m_pCtx->PushState();
}

void zulScriptManagerLocal::EndNestedCall()
{
    PopIfNested();
}

void zulScriptManagerLocal::PopIfNested()
{
    if (m_savedState == asEXECUTION_ACTIVE)
        m_pCtx->PopState();
}

bool zulScriptManagerLocal::PrepareNested(asIScriptFunction* func)
{
    const int state = m_pCtx->GetState();
    if (state == asEXECUTION_SUSPENDED)
        return false;
    m_savedState = state;
    if (state == asEXECUTION_ACTIVE)
        m_pCtx->PushState();
    if (m_pCtx->Prepare(func) == 0)
        return true;
    PopIfNested();
    return false;
}

bool zulScriptManagerLocal::PrepareFunction(asIScriptFunction* func)
{
    if (!func)
        return false;
    return PrepareNested(func);
}

bool zulScriptManagerLocal::PrepareDecl(const char* decl)
{
    asIScriptFunction* func = m_pModule ? m_pModule->GetFunctionByDecl(decl) : nullptr;
    if (!func)
        return false;
    return PrepareNested(func);
}

bool zulScriptManagerLocal::Execute()
{
    if (RunContext() == asEXECUTION_EXCEPTION)
    {
        PopIfNested();
        zulPlatform::cApp->Error("%s", m_pCtx->GetExceptionString());
    }
    PopIfNested();
    return true;
}

int zulScriptManagerLocal::RegisterObjectMethod(const char* type, const char* decl, const asSFuncPtr& func)
{
    return m_pEngine->RegisterObjectMethod(type, decl, func, asCALL_THISCALL, nullptr, 0, false);
}

void zulBind::ScriptSystem()
{
    Cvar_Register({&g_dumpscripts, &script_timelimit});
    Cmd_Register({{"call", Cmd_Call}, {"callfile", Cmd_CallFile}});
}
