#include "source/enhanced/vdGameHooks.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "zulEngine/source/platform/platformApp.h"

namespace
{
struct SlotName
{
    const char* name;
    size_t offset;
};

// Every slot of the table; a slot added to the header is added here too.
const SlotName kSlots[] = {
    {"classicInit", offsetof(vdGameHooks, classicInit)},
    {"classicTick", offsetof(vdGameHooks, classicTick)},
    {"classicDraw", offsetof(vdGameHooks, classicDraw)},
    {"classicShutdown", offsetof(vdGameHooks, classicShutdown)},
    {"classicExitCurrentMode", offsetof(vdGameHooks, classicExitCurrentMode)},
    {"classicFreeScreenBuffer", offsetof(vdGameHooks, classicFreeScreenBuffer)},
    {"classicRunPostedCalls", offsetof(vdGameHooks, classicRunPostedCalls)},
    {"classicIsPaused", offsetof(vdGameHooks, classicIsPaused)},
    {"classicSetControllerStick", offsetof(vdGameHooks, classicSetControllerStick)},
    {"classicOpenGameResources", offsetof(vdGameHooks, classicOpenGameResources)},
    {"classicFreePaletteTables", offsetof(vdGameHooks, classicFreePaletteTables)},
    {"classicInitPaletteTables", offsetof(vdGameHooks, classicInitPaletteTables)},
    {"classicFreeObjectArtCache", offsetof(vdGameHooks, classicFreeObjectArtCache)},
    {"classicPreloadAtlasBitmaps", offsetof(vdGameHooks, classicPreloadAtlasBitmaps)},
    {"classicCriticalError", offsetof(vdGameHooks, classicCriticalError)},
    {"uiDispatchKeyEvent", offsetof(vdGameHooks, uiDispatchKeyEvent)},
    {"uiMoveMousePointer", offsetof(vdGameHooks, uiMoveMousePointer)},
    {"uiDispatchGamepadButton", offsetof(vdGameHooks, uiDispatchGamepadButton)},
    {"uiDispatchCharacter", offsetof(vdGameHooks, uiDispatchCharacter)},
    {"uiDispatchPointerTick", offsetof(vdGameHooks, uiDispatchPointerTick)},
    {"uiPostMouseButton", offsetof(vdGameHooks, uiPostMouseButton)},
    {"uiSetCursorForPointer", offsetof(vdGameHooks, uiSetCursorForPointer)},
    {"uiReadModifierKeys", offsetof(vdGameHooks, uiReadModifierKeys)},
    {"uiMouseLookOn", offsetof(vdGameHooks, uiMouseLookOn)},
    {"uiSetPointer", offsetof(vdGameHooks, uiSetPointer)},
    {"uiGetPointer", offsetof(vdGameHooks, uiGetPointer)},
    {"rendererWindowSize", offsetof(vdGameHooks, rendererWindowSize)},
    {"rendererBeginFrame", offsetof(vdGameHooks, rendererBeginFrame)},
    {"rendererFrameState", offsetof(vdGameHooks, rendererFrameState)},
    {"rendererEndFrameState", offsetof(vdGameHooks, rendererEndFrameState)},
    {"rendererUploadClusters", offsetof(vdGameHooks, rendererUploadClusters)},
    {"rendererDrawChangedViews", offsetof(vdGameHooks, rendererDrawChangedViews)},
    {"paletteStartFrameBlock", offsetof(vdGameHooks, paletteStartFrameBlock)},
    {"paletteSwapFrameBlocks", offsetof(vdGameHooks, paletteSwapFrameBlocks)},
    {"paletteSelectRenderBlock", offsetof(vdGameHooks, paletteSelectRenderBlock)},
    {"paletteSelectShadeSet", offsetof(vdGameHooks, paletteSelectShadeSet)},
    {"atlasClear", offsetof(vdGameHooks, atlasClear)},
    {"atlasResetTemp", offsetof(vdGameHooks, atlasResetTemp)},
    {"atlasBuild", offsetof(vdGameHooks, atlasBuild)},
    {"bmcacheReset", offsetof(vdGameHooks, bmcacheReset)},
    {"bmcacheResetFrameBlock", offsetof(vdGameHooks, bmcacheResetFrameBlock)},
    {"slicesFlipBuffers", offsetof(vdGameHooks, slicesFlipBuffers)},
    {"slicesHideForFrame", offsetof(vdGameHooks, slicesHideForFrame)},
    {"slicesUpdateOverlays", offsetof(vdGameHooks, slicesUpdateOverlays)},
    {"slicesUpdateTextures", offsetof(vdGameHooks, slicesUpdateTextures)},
    {"slicesComposite", offsetof(vdGameHooks, slicesComposite)},
    {"uiCoordsSetAnchor", offsetof(vdGameHooks, uiCoordsSetAnchor)},
    {"uiCoordsSetWindowSize", offsetof(vdGameHooks, uiCoordsSetWindowSize)},
    {"uiCoordsRefresh", offsetof(vdGameHooks, uiCoordsRefresh)},
    {"uiCoordsScaleChanged", offsetof(vdGameHooks, uiCoordsScaleChanged)},
    {"modelsLoadAll", offsetof(vdGameHooks, modelsLoadAll)},
    {"voxelsLoadAll", offsetof(vdGameHooks, voxelsLoadAll)},
    {"starsBuild", offsetof(vdGameHooks, starsBuild)},
    {"gpuUploadMissionResources", offsetof(vdGameHooks, gpuUploadMissionResources)},
    {"worldLoadShadeTables", offsetof(vdGameHooks, worldLoadShadeTables)},
    {"worldLoadObjectProperties", offsetof(vdGameHooks, worldLoadObjectProperties)},
    {"worldLoadObjectArt", offsetof(vdGameHooks, worldLoadObjectArt)},
    {"interfacePopupsLoadBitmaps", offsetof(vdGameHooks, interfacePopupsLoadBitmaps)},
    {"interfaceLoadHudFrames", offsetof(vdGameHooks, interfaceLoadHudFrames)},
    {"interfaceReloadLanguageArt", offsetof(vdGameHooks, interfaceReloadLanguageArt)},
    {"interfaceReloadVitals", offsetof(vdGameHooks, interfaceReloadVitals)},
    {"menuActive", offsetof(vdGameHooks, menuActive)},
    {"menuCapturingKey", offsetof(vdGameHooks, menuCapturingKey)},
    {"menuCaptureBinding", offsetof(vdGameHooks, menuCaptureBinding)},
    {"menuQueueEvent", offsetof(vdGameHooks, menuQueueEvent)},
    {"menuBuildSaveList", offsetof(vdGameHooks, menuBuildSaveList)},
    {"interpolationStart", offsetof(vdGameHooks, interpolationStart)},
    {"interpolationShutdown", offsetof(vdGameHooks, interpolationShutdown)},
    {"achievementsLoadDefinitions", offsetof(vdGameHooks, achievementsLoadDefinitions)},
    {"audioMusicOn", offsetof(vdGameHooks, audioMusicOn)},
    {"audioLoadDigiparm", offsetof(vdGameHooks, audioLoadDigiparm)},
    {"audioLoadTimbreBank", offsetof(vdGameHooks, audioLoadTimbreBank)},
    {"audioReloadSamples", offsetof(vdGameHooks, audioReloadSamples)},
    {"midiOutCount", offsetof(vdGameHooks, midiOutCount)},
    {"midiOutName", offsetof(vdGameHooks, midiOutName)},
    {"midiOutOpen", offsetof(vdGameHooks, midiOutOpen)},
    {"midiOutClose", offsetof(vdGameHooks, midiOutClose)},
    {"statTimerBegin", offsetof(vdGameHooks, statTimerBegin)},
    {"statTimerEnd", offsetof(vdGameHooks, statTimerEnd)},
};
static_assert(sizeof(kSlots) / sizeof(kSlots[0]) ==
                  (sizeof(vdGameHooks) - offsetof(vdGameHooks, classicInit)) / sizeof(void*),
              "every slot of vdGameHooks needs its name in kSlots");
} // namespace

namespace vd
{
vdGameHooks& GameHooks()
{
    static vdGameHooks hooks{};
    return hooks;
}

int ListUnsetGameHooks(const char** names, int max)
{
    const unsigned char* base = reinterpret_cast<const unsigned char*>(&GameHooks());
    int count = 0;
    for (const SlotName& slot : kSlots)
    {
        void* value = nullptr;
        std::memcpy(&value, base + slot.offset, sizeof(value));
        if (value)
            continue;
        if (names && count < max)
            names[count] = slot.name;
        ++count;
    }
    return count;
}

int ReportUnsetGameHooks()
{
    const int count = ListUnsetGameHooks(nullptr, 0);
    if (count == 0)
        return 0;
    const char* names[256];
    const int listed = ListUnsetGameHooks(names, 256);
    zulPlatform::cApp->Warning("Game hooks not installed: %d\n", count);
    // A few names per line keeps each line within the log's line length.
    std::string line;
    for (int i = 0; i < listed && i < 256; ++i)
    {
        line += (line.empty() ? "  " : ", ") + std::string(names[i]);
        if (line.size() > 80 || i + 1 == listed)
        {
            zulPlatform::cApp->Warning("%s\n", line.c_str());
            line.clear();
        }
    }
    return count;
}
} // namespace vd
