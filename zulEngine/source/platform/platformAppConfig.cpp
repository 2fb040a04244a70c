// Configuration files: finding, executing and writing the command scripts
// (zulengine.cfg, default.cfg, presets), and the console commands the
// application declares for them.
#include "zulEngine/source/platform/platformAppConfig.h"
#include "zulEngine/source/platform/bind.h"
#include "zulEngine/source/platform/platformAppBase.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/generic/userDataGeneric.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/platform/video.h"

namespace
{
const char* const kUserConfig = "zulengine.cfg";

zulConfigFiles::ReadPackageFileFn s_readPackageFile;
zulConfigFiles::ForEachBindingFn s_forEachBinding;

bool HiddenBySafeMode(const char* name)
{
    return zulPlatform::cApp->CheckParm("-safemode") > 0 && !zulStr::CompareCase(name, kUserConfig);
}

// The user folder ends with a separator; a user above 0 has a subfolder.
std::string UserFolder(int user)
{
    std::string folder = zulPlatform::cApp->GetUserPath();
    if (user > 0)
    {
        char sub[16];
        snprintf(sub, sizeof(sub), "user%02d", user);
        folder += sub;
    }
    return folder;
}

std::string UserFile(const char* name, int user)
{
    std::string path = UserFolder(user);
    if (user > 0)
        path += '/';
    return path + name;
}

std::string BaseFile(const char* name)
{
    return std::string(zf_basepath.GetString()) + "/" + name;
}

// A configuration text and whether free() or the "auto" tag releases it.
struct ConfigText
{
    char* data = nullptr;
    i64 size = -1;
    bool fromDisk = false;

    ~ConfigText()
    {
        if (fromDisk)
            free(data);
    }
    bool Found() const { return size >= 0; }

    bool ReadDisk(const std::string& path)
    {
        u8* buffer = nullptr;
        const i64 n = zulPlatform::cFile->ReadFile(path.c_str(), &buffer);
        if (n < 0)
        {
            free(buffer);
            return false;
        }
        data = (char*)buffer;
        size = n;
        fromDisk = true;
        return true;
    }

    bool ReadPackage(const char* name)
    {
        if (!s_readPackageFile)
            return false;
        char* buffer = nullptr;
        const i64 n = s_readPackageFile(name, &buffer);
        if (n < 0)
            return false;
        data = buffer;
        size = n;
        return true;
    }

    const char* Text() const { return data ? data : ""; }
};

// Reading the file back must give the same value and run nothing else: the
// tokenizer has no escape, so a quote or a line break cannot be carried and
// the line is left out; a line longer than one command may be would make the
// reader abandon the rest of the file.
bool CanWriteLine(const char* verb, const char* name, const char* value)
{
    if (strpbrk(value, "\"\r\n"))
    {
        zulPlatform::cApp->Warning(
            "zulPlatformApp::WriteConfigFile - %s %s not saved: its value holds a quote or a line break\n",
            verb, name);
        return false;
    }
    // The reader drops control bytes and every byte from 0x80 up (so any
    // UTF-8 text): the value would come back changed.
    for (const char* c = value; *c; ++c)
        if ((unsigned char)*c < 0x20 || (unsigned char)*c > 0x7F)
        {
            zulPlatform::cApp->Warning("zulPlatformApp::WriteConfigFile - %s %s not saved: its value holds a "
                                       "control byte or a byte from 0x80 up, which the reader drops\n",
                                       verb, name);
            return false;
        }
    if (strlen(verb) + strlen(name) + strlen(value) >= CMD_MAX_ARG_LENGTH)
    {
        zulPlatform::cApp->Warning(
            "zulPlatformApp::WriteConfigFile - %s %s not saved: its value is too long\n", verb, name);
        return false;
    }
    return true;
}

void AppendLine(std::string& out, const char* verb, const char* name, const char* value)
{
    if (!CanWriteLine(verb, name, value))
        return;
    out += verb;
    out += ' ';
    out += name;
    out += " \"";
    out += value;
    out += "\"\r\n";
}

void EmitBinding(void* context, const char* keyName, const char* command)
{
    AppendLine(*(std::string*)context, "bind", keyName, command ? command : "");
}

// Reads the user's previous file (user 0: else the base path; then the
// fallback from the packages) and keeps its "seta" lines of shared cvars.
bool CollectConfigFile(const char* name, const char* fallback, int user, zulStrArray& lines)
{
    ConfigText text;
    if (!text.ReadDisk(UserFile(name, user)))
    {
        if (user == 0)
            text.ReadDisk(BaseFile(name));
        if (!text.Found())
            text.ReadPackage(fallback);
    }
    if (!text.Found())
        return false;
    Cmd_CollectSeta(text.Text(), (size_t)text.size, lines);
    return true;
}

// Writes the text beside the target and renames it over the old file, so a
// failed write never leaves a truncated configuration behind.
bool WriteReplacing(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".tmp";
    zulFileHandle* file = zulPlatform::cFile->OpenWriteTemporary(temp.c_str());
    // The player is told which file stood in the way (a folder of that name,
    // a full disk, a file without write access): the settings stay as the
    // old file has them.
    if (!file)
    {
        zulPlatform::cApp->Warning("%s could not be created: %s keeps its old settings\n", temp.c_str(),
                                   path.c_str());
        return false;
    }
    const bool written = file->Write(text.data(), text.size());
    delete file;
    if (!written || !zulPlatform::cFile->Replace(path.c_str(), temp.c_str()))
    {
        zulPlatform::cFile->Delete(temp.c_str());
        zulPlatform::cApp->Warning(
            "%s could not be written or put in the place of %s: it keeps its old settings\n", temp.c_str(),
            path.c_str());
        return false;
    }
    return true;
}
} // namespace

namespace zulConfigFiles
{
void SetPackageReader(ReadPackageFileFn reader)
{
    s_readPackageFile = reader;
}

void SetBindingEnumerator(ForEachBindingFn enumerator)
{
    s_forEachBinding = enumerator;
}
} // namespace zulConfigFiles

bool zulPlatformAppBase::ConfigFileExists(const char* name, int user)
{
    if (HiddenBySafeMode(name))
        return false;
    return zulPlatform::cFile->Exists(UserFile(name, user).c_str()) ||
           zulPlatform::cFile->Exists(BaseFile(name).c_str());
}

bool zulPlatformAppBase::ExecConfigFile(const char* name, int user, const zulCmdAllowList* allowed)
{
    if (HiddenBySafeMode(name))
        return false;
    // The name is joined to the user and base folders: one that climbs out of
    // them ("..", a leading separator, a drive) would run any file on disk.
    if (!zulUserData::IsSafeFileName(name))
    {
        Warning("exec %s: refused file name\n", name);
        return false;
    }
    // A file that runs itself (directly or through others) would recurse
    // until the stack ends.
    static int s_depth = 0;
    constexpr int kMaxDepth = 16;
    if (s_depth >= kMaxDepth)
    {
        Warning("exec %s: configuration files nest deeper than %d, not run\n", name, kMaxDepth);
        return false;
    }
    // A file that runs itself twice would still run 2^16 files within that
    // depth: one outermost exec runs a bounded number of files in all.
    static int s_files = 0;
    constexpr int kMaxFiles = 256;
    if (s_depth == 0)
        s_files = 0;
    if (s_files >= kMaxFiles)
    {
        Warning("exec %s: more than %d configuration files run from one, not run\n", name, kMaxFiles);
        return false;
    }
    ++s_files;
    struct DepthGuard
    {
        DepthGuard() { ++s_depth; }
        ~DepthGuard() { --s_depth; }
    } guard;
    const std::string userFile = UserFile(name, user);
    ConfigText text;
    if (!text.ReadDisk(userFile) && !text.ReadDisk(BaseFile(name)) && !text.ReadPackage(name))
    {
        Warning("Warning: %s not found\n", userFile.c_str());
        return false;
    }
    Cmd_SetCurrentUser(user);
    Cmd_ClearArgs();
    Cmd_ExecuteBuffer(text.Text(), (size_t)text.size, allowed);
    return true;
}

bool zulPlatformAppBase::WriteConfigFile(const char* name, int user, bool)
{
    std::string path = UserFile(name, user);

    zulStrArray collected;
    if (user > 0)
    {
        const char* fallback = GetDefaultConfigName();
        if (!CollectConfigFile(name, fallback, user, collected))
        {
            Warning("Warning: %s not found\n", fallback);
            return false;
        }
        const std::string folder = UserFolder(user);
        if (!zulPlatform::cFile->DirectoryExists(folder.c_str()) &&
            !zulPlatform::cFile->CreateDirectory(folder.c_str()))
        {
            Warning("Couldn't create %s. No user configs will be stored.\n", folder.c_str());
            return false;
        }
    }

    std::string text;
    if (s_forEachBinding)
        s_forEachBinding(user, &EmitBinding, &text);
    if (user == 0)
    {
        for (zulCvar* c = Cvar_First(); c; c = c->Next())
        {
            if ((c->GetFlags() & CVF_ARCHIVE) && !(c->GetFlags() & CVF_HIDDEN))
                AppendLine(text, "seta", c->GetName(), c->GetSavedString(0));
        }
    }
    else
    {
        for (const zulStr& line : collected)
            text += line.CStr();
        for (zulCvar* c = Cvar_First(); c; c = c->Next())
        {
            const i32 flags = c->GetFlags();
            if ((flags & (CVF_ARCHIVE | CVF_PERUSER)) == (CVF_ARCHIVE | CVF_PERUSER) && !(flags & CVF_HIDDEN))
                AppendLine(text, "seta", c->GetName(), c->GetSavedString(user));
        }
    }

    if (WriteReplacing(path, text))
        return true;
    // Written anywhere else, the file would not be the one the next start
    // reads first: the old one in the user folder would win.
    if (user > 0)
        Warning("zulPlatformApp::WriteConfigFile - Unable to write configuration file (%d)\n", user);
    else
        Warning("zulPlatformApp::WriteConfigFile - Unable to write configuration file\n");
    return false;
}

static void Cmd_Exec()
{
    if (Cmd_Argc() < 2)
    {
        zulPlatform::cApp->Printf("exec <file.cfg>\n");
        return;
    }
    // The file's commands reuse the argument table, so the name is kept apart.
    const std::string name = Cmd_Argv(1);
    zulPlatform::cApp->ExecConfigFile(name.c_str(), 0, nullptr);
}

static void Cmd_Restart()
{
    zulPlatform::cApp->Restart();
}

static void Cmd_RestartRHI()
{
    zulPlatform::cApp->RestartRHI();
}

static void Cmd_TestError()
{
    zulPlatform::cApp->Error("%s", Cmd_Argc() > 1 ? Cmd_Argv(1) : "Test error");
}

static void Cmd_WriteUserConfig()
{
    const int user = Cmd_Argc() > 1 ? atoi(Cmd_Argv(1)) : 0;
    zulPlatform::cApp->WriteConfigFile(kUserConfig, user);
}

static void Cmd_ListResolutions()
{
    zulDisplayModeList modes;
    zulPlatform::cApp->GetDisplayModes(modes);
    zulPlatform::cApp->CPrintf(zulColors::Cyan, "\nAvailable Resolutions:\n");
    for (const zulDisplayMode& mode : modes)
        zulPlatform::cApp->CPrintf(zulColors::Green, "%ix%i (%i)\n", mode.width, mode.height,
                                   mode.refreshRate);
}

void zulBind::AppConfig()
{
    // The configuration files fall back to the packages' copies.
    zulConfigFiles::SetPackageReader(&zul::ReadPackageFileForConfig);
    Cmd_Register({{"exec", Cmd_Exec},
                  {"restart", Cmd_Restart},
                  {"restartrhi", Cmd_RestartRHI},
                  {"testerror", Cmd_TestError},
                  {"writeuserconfig", Cmd_WriteUserConfig},
                  {"listresolutions", Cmd_ListResolutions}});
}
