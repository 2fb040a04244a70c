// The five natives of script packages. Disk folders handed to DatapathAdd
// must lie inside the base or the user folder, and ResLoad names stay
// relative, so a package cannot point the game at arbitrary files.
#include "source/enhanced/vdExternalScriptNatives.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "source/enhanced/vdExternalScript.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/script/scriptAligned.h"
#include "zulEngine/source/script/scriptSystem.h"

namespace
{
// These three statics are the only link between a native and the package whose hook is running, as
// scripts pass neither manager nor package. vdScriptNativeScope sets them together and puts them
// back. With no scope open the manager is null, so SetTitle and SetDescription change nothing.
vdExternalScriptManager* s_manager = nullptr;
bool s_onDisk = false;
bool s_restricted = false;

typedef zulScriptAligned<zulStr> Str;

// The package is looked up through the manager's current index on each call, so whoever runs a
// hook must have selected its package first. GetPackage hands out a const record; the cast lets
// the text natives write to it.
vdPackageRecord* CurrentRecord()
{
    if (!s_manager)
        return nullptr;
    return const_cast<vdPackageRecord*>(s_manager->GetPackage(s_manager->GetCurrent()));
}

// True tells the calling native to stop. The check comes before any lookup or file access, so a
// restricted hook changes neither data paths nor resources and leaves one warning per attempt.
bool Refused(const char* what)
{
    if (!s_restricted)
        return false;
    const vdPackageRecord* record = CurrentRecord();
    zulPlatform::cApp->Warning("%s refused: package \"%s\" is disabled\n", what,
                               record ? record->folder.c_str() : "");
    return true;
}

// weakly_canonical resolves links and ".." in the part of the path that exists and accepts a
// missing tail, so a folder need not exist yet to be compared.
std::filesystem::path Canonical(const std::string& path)
{
    std::error_code error;
    std::filesystem::path result = std::filesystem::weakly_canonical(std::filesystem::u8path(path), error);
    if (error)
        result = std::filesystem::absolute(std::filesystem::u8path(path), error).lexically_normal();
    return result;
}

// Compares whole components, not characters: with root "/data/base", the path "/data/base/maps"
// matches, while "/data/base2" fails at the third name although its text starts the same. An empty
// root contains nothing.
bool Inside(const std::filesystem::path& path, const std::filesystem::path& root)
{
    if (root.empty())
        return false;
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p)
    {
        // A root written "/data/" iterates as "/", "data" and an empty last component, which has
        // no counterpart to match in the path.
        if (r->empty())
            continue; // a trailing separator
        if (p == path.end() || *p != *r)
            return false;
    }
    return true;
}

// Both sides go through Canonical, so they are compared in the same form. The base folder counts
// only when its cvar is set; otherwise the user folder alone decides.
bool DiskFolderAllowed(const std::string& folder)
{
    const std::filesystem::path path = Canonical(folder);
    const std::string base = zf_basepath.GetString();
    if (!base.empty() && Inside(path, Canonical(base)))
        return true;
    return Inside(path, Canonical(vd_user_folder()));
}

// Splits at both separators on every platform. "a/../b" yields "a", then ".." and is refused,
// while "a..b" is a single component and passes. Refusing any colon also rules out drive letters.
bool RelativeWithoutParent(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

void DatapathAdd(const void* namePtr, const void* folderPtr)
{
    Str name(namePtr);
    Str folder(folderPtr);
    if (Refused("DatapathAdd"))
        return;
    Datapath* path = datapath_find(name->CStr());
    if (!path)
        return;
    // Only packages on disk are checked against the two folders; for the others the folder goes on
    // unchecked, with 0 as the list's kind.
    if (s_onDisk && !DiskFolderAllowed(folder->CStr()))
    {
        zulPlatform::cApp->Warning("DatapathAdd refused: %s lies outside the base and user folders\n",
                                   folder->CStr());
        return;
    }
    datapath_add_list(path, s_onDisk ? 1 : 0, folder->CStr());
}

bool ResLoad(const void* filePtr, bool patch)
{
    Str file(filePtr);
    if (Refused("ResLoad"))
        return false;
    if (!RelativeWithoutParent(file->CStr()))
    {
        zulPlatform::cApp->Warning("ResLoad refused: %s is not a relative name\n", file->CStr());
        return false;
    }
    // The file is opened and its slot closed again at once, so true means only that the open
    // succeeded; a negative slot is a failed open.
    const int slot = ResOpenResFile(file->CStr(), patch ? RES_OPEN_REPLACE : RES_OPEN_READ, true, false);
    if (slot < 0)
        return false;
    ResCloseResFile(slot, false);
    return true;
}

void SetTextEncoding(const void* encodingPtr)
{
    Str encoding(encodingPtr);
    if (Refused("SetTextEncoding"))
        return;
    // An unknown name reports an error and leaves the flag as it was. The flag is global and the
    // scope does not restore it, so the choice outlasts the hook.
    if (*encoding == "cp437")
        vd_text_is_cp1252 = 0;
    else if (*encoding == "cp1252")
        vd_text_is_cp1252 = 1;
    else
        zulPlatform::cApp->Error("Unknown encoding requested: %s\n", encoding->CStr());
}

// Does not ask Refused, so a disabled package can still name itself for the list. Both the plain
// and the display text are overwritten.
void SetTitle(const void* textPtr)
{
    Str text(textPtr);
    if (vdPackageRecord* record = CurrentRecord())
        record->title = record->displayTitle = text->CStr();
}

void SetDescription(const void* textPtr)
{
    Str text(textPtr);
    if (vdPackageRecord* record = CurrentRecord())
        record->description = record->displayDescription = text->CStr();
}
} // namespace

// The initialisers save the old statics before the body replaces them, so scopes can nest: when an
// inner one ends, the outer package's values are back.
vdScriptNativeScope::vdScriptNativeScope(vdExternalScriptManager* manager, bool onDisk, bool restricted)
    : m_pManager(s_manager), m_bOnDisk(s_onDisk), m_bRestricted(s_restricted)
{
    s_manager = manager;
    s_onDisk = onDisk;
    s_restricted = restricted;
}

vdScriptNativeScope::~vdScriptNativeScope()
{
    s_manager = m_pManager;
    s_onDisk = m_bOnDisk;
    s_restricted = m_bRestricted;
}

// Each declaration must agree with its C++ function by hand, since asFUNCTION carries no type
// check. A "&in" string arrives as an address, hence the const void* parameters that the natives
// wrap in Str. Without an engine nothing is registered.
void vdExternalScriptManager::RegisterNatives()
{
    asIScriptEngine* engine = zul::ScriptEngine();
    if (!engine)
        return;
    engine->RegisterGlobalFunction("void DatapathAdd(const zStr &in, const zStr &in)",
                                   asFUNCTION(DatapathAdd), asCALL_CDECL);
    engine->RegisterGlobalFunction("bool ResLoad(const zStr &in, const bool)", asFUNCTION(ResLoad),
                                   asCALL_CDECL);
    engine->RegisterGlobalFunction("void SetTextEncoding(const zStr &in)", asFUNCTION(SetTextEncoding),
                                   asCALL_CDECL);
    engine->RegisterGlobalFunction("void SetTitle(const zStr &in)", asFUNCTION(SetTitle), asCALL_CDECL);
    engine->RegisterGlobalFunction("void SetDescription(const zStr &in)", asFUNCTION(SetDescription),
                                   asCALL_CDECL);
}
