// Screenshot and bug-report files, their cvar and console commands.
#include "zulEngine/source/framework/screenshot.h"
#include "zulEngine/source/framework/bind.h"

#include <cstdio>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/platform/stdioFile.h"
#include "zulEngine/source/rendering/image.h"
#include "zulEngine/source/rhi/rhi.h"

// Saves the back buffer as image files in the base folder, either under the next free shot number
// or as the picture of a titled bug report. The console commands only pass the request to
// zul::cEngine; Take and WriteBugReport choose the path, read the pixels and hand them to the
// image policy found by file extension. The cvar here affects numbered shots only, as bug reports
// always use jpg.
zulCvar cl_saveScreenshotsAsJPEG(zulCvar::kListed, "cl_saveScreenshotsAsJPEG", "0",
                                 "If enabled, screenshots will be saved out as JPEG instead of PNG",
                                 CVF_BOOL | CVF_ARCHIVE);

namespace
{
void Cmd_Screenshot()
{
    if (Cmd_Argc() >= 1 && zul::cEngine)
        zul::cEngine->Screenshot();
}

void Cmd_BugIt()
{
    // The count includes the command's own name, so 2 means exactly one title; anything else
    // prints the usage.
    if (Cmd_Argc() != 2)
    {
        zulPlatform::cApp->Printf("bugit <title for the bug to report>\n");
        return;
    }
    if (zul::cEngine)
        zul::cEngine->WriteBugReport(zulStr(Cmd_Argv(1)));
}

zulStr BasePath(const char* name)
{
    return zulStr(zf_basepath.GetString()) + "/" + name;
}

// The back buffer at the window's size; false when the RHI gives nothing
// of that size.
bool ReadBackBuffer(zulArray<u8>& pixels, i32& width, i32& height)
{
    // The size comes from the cvars and not from the RHI, which is why the length of the returned
    // data is checked against it below.
    zulCvar* w = Cvar_Find("v_width");
    zulCvar* h = Cvar_Find("v_height");
    width = w ? w->GetInt() : 0;
    height = h ? h->GetInt() : 0;
    if (!zulRHI::cState || width <= 0 || height <= 0)
        return false;
    zulRHI::cState->ReadBackBuffer(pixels);
    // Four bytes per pixel, multiplied in 64 bits so that the product cannot overflow: 1920 x 1080
    // needs 8294400 bytes. With any other length the image writer would work from a size that does
    // not fit the data.
    return (u64)pixels.Length() == (u64)width * (u64)height * 4;
}

void WriteImage(const char* extension, u8* pixels, i32 width, i32 height, FILE* file)
{
    i32 format = RPF_RGBA8;
    imagePolicyArgs_s args{&pixels, &width, &height, &format, nullptr, nullptr};
    if (zulImagePolicy* policy = zulImagePolicy::Find(extension))
        policy->Write(args, file);
}
} // namespace

zulStr zulScreenshots::SafeTitle(const char* title)
{
    zulStr safe;
    for (const char* p = title ? title : ""; *p; ++p)
    {
        const char c = *p;
        // Separators, dots and spaces are dropped rather than replaced: "a/b c.txt" becomes
        // "abctxt". A null title, or one with nothing to keep, gives an empty string, which the
        // caller has to check for.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-')
            safe.Append(&c, 1);
    }
    return safe;
}

void zulScreenshots::Take()
{
    const bool jpeg = cl_saveScreenshotsAsJPEG.GetBool();
    const char* extension = jpeg ? "jpg" : "png";
    zulStr path;
    bool found = false;
    // Counts from 0 on each call, so a number freed by deleting a shot is used again before higher
    // ones.
    for (int n = 0; n < 1000 && !found; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "shot%03d.%s", n, extension);
        path = BasePath(name);
        found = !zulPlatform::cFile->Exists(path.CStr()) || zulPlatform::cFile->DirectoryExists(path.CStr());
    }
    // All the numbers from 000 to 999 are taken; give up rather than overwrite an older shot.
    if (!found)
        return;
    // Read before the file is made: a picture that cannot be had leaves no
    // empty file behind, and is not reported as saved.
    zulArray<u8> pixels;
    i32 width = 0, height = 0;
    if (!ReadBackBuffer(pixels, width, height))
    {
        zulPlatform::cApp->Warning("Screenshot: the back buffer could not be read, nothing saved\n");
        return;
    }
    FILE* file = zulPlatform::OpenStdioFile(path.CStr(), "wb");
    if (!file)
        return;
    // Byte 3 of each RGBA pixel is alpha. Drawing can leave any value there, which would make
    // parts of a saved PNG transparent, so it is forced to opaque.
    for (u32 i = 3; i < pixels.Length(); i += 4)
        pixels[i] = 255;
    WriteImage(extension, pixels.Data(), width, height, file);
    std::fclose(file);
    zulPlatform::cApp->Printf("Saved Screenshot %s\n", path.CStr());
}

void zulScreenshots::WriteBugReport(const char* title)
{
    const zulStr safe = SafeTitle(title);
    // An empty name would otherwise produce files called just ".txt" and ".jpg".
    if (safe.IsEmpty())
    {
        zulPlatform::cApp->Warning("bugit: the title \"%s\" has no letters, digits, '_' or '-'\n",
                                   title ? title : "");
        return;
    }
    const zulStr textPath = BasePath((safe + ".txt").CStr());
    // Mode "w" empties an existing file, so a second report with the same reduced title replaces
    // the first.
    FILE* text = zulPlatform::OpenStdioFile(textPath.CStr(), "w");
    if (!text)
    {
        zulPlatform::cApp->Warning("Unable to open %s\n", textPath.CStr());
        return;
    }
    const zulStr imagePath = BasePath((safe + ".jpg").CStr());
    // The picture is optional: once the text file could be opened, the report counts as written,
    // with or without an image.
    if (FILE* image = zulPlatform::OpenStdioFile(imagePath.CStr(), "wb"))
    {
        zulArray<u8> pixels;
        i32 width = 0, height = 0;
        if (ReadBackBuffer(pixels, width, height))
            WriteImage("jpg", pixels.Data(), width, height, image);
        std::fclose(image);
    }
    std::fclose(text);
    zulPlatform::cApp->Printf("Wrote %s\n", textPath.CStr());
}

void zulBind::Screenshot()
{
    Cvar_Register({&cl_saveScreenshotsAsJPEG});
    Cmd_Register({{"screenshot", Cmd_Screenshot}, {"bugit", Cmd_BugIt}});
}
