# Library files left out of the batches (ZUL_UNITY_LIBRARIES); a file listed
# here compiles on its own. Paths from the project root.
set(ZUL_UNITY_SKIP
    # Files some tests replace at link time with definitions of their own, or
    # compile into the test binary themselves (the option cvars the menu tests
    # need, which nothing in the menu references): in a batch they would come
    # in again with their batch-mates.
    source/enhanced/vdWorldSteps.cpp
    source/present/vdPresentSteps.cpp
    source/tarvo/driver/throwObject.cpp
    source/tarvo/gamesys/classicInputSteps.cpp
    source/tarvo/gamesys/classicSteps.cpp
    source/tarvo/gamesys/menuSaveSteps.cpp
    source/tarvo/neural/hud/messageLineSteps.cpp
    source/tarvo/neural/interfaceSteps.cpp
    source/tarvo/render/gameView.cpp
    source/tarvo/render/pickScreenPoint.cpp
    source/tarvo/sound/soundSteps.cpp
    zulEngine/source/rendering/engineSteps.cpp
    source/libraries/snd/sndSettings.cpp
    source/present/vdRendererCvars.cpp
    source/tarvo/sound/soundSettings.cpp
    # Files whose file-local names (constants, helpers, cvars) clash with a
    # batch-mate's, or that include system headers whose macros break the
    # files after them.
    zulEngine/source/common/lockFreeList.cpp
    source/enhanced/menu/menuOptions.cpp
    source/enhanced/menu/menuSaves.cpp
    source/enhanced/menu/pwsDraw.cpp
    source/libraries/2d/font.cpp
    source/libraries/2d/gfxtables.cpp
    source/libraries/2d/lines.cpp
    source/libraries/2d/persp.cpp
    source/libraries/2d/polyentry.cpp
    source/libraries/2d/tmap.cpp
    source/libraries/snd/ail/xmidireg.cpp
    source/present/vdRendererHooks.cpp
    source/tarvo/driver/playerPhysics.cpp
    source/tarvo/gamesys/hotkeys.cpp
    source/tarvo/mfd/mfdDisplay.cpp
    source/tarvo/mfd/weaponPanel.cpp
    source/tarvo/neural/automap/automapView.cpp
    source/tarvo/neural/email/emailMfd.cpp
    source/tarvo/neural/email/emailReader.cpp
    source/tarvo/neural/email/vidmail.cpp
    source/tarvo/neural/games/cityDefence.cpp
    source/tarvo/neural/games/laneTiles.cpp
    source/tarvo/neural/games/miniGames.cpp
    source/tarvo/neural/games/paddleGames.cpp
    source/tarvo/neural/games/starCombat.cpp
    source/tarvo/neural/games/ticTacToe.cpp
    source/tarvo/neural/hud/biometric.cpp
    source/tarvo/neural/hud/gauges.cpp
    source/tarvo/neural/hud/hudFlags.cpp
    source/tarvo/neural/hud/vitals.cpp
    source/tarvo/neural/inventory/inventory.cpp
    source/tarvo/neural/inventory/inventoryCursor.cpp
    source/tarvo/neural/inventory/inventoryDisplay.cpp
    source/tarvo/neural/inventory/inventoryLists.cpp
    source/tarvo/neural/inventory/wares.cpp
    source/tarvo/neural/panels/elevatorPanel.cpp
    source/tarvo/neural/panels/grenadeTimerPanel.cpp
    source/tarvo/neural/panels/infoPanels.cpp
    source/tarvo/neural/panels/itemPanelDraw.cpp
    source/tarvo/neural/panels/mapPanels.cpp
    source/tarvo/neural/panels/objectPanels.cpp
    source/tarvo/neural/panels/puzzlePanel.cpp
    source/tarvo/neural/panels/warePanels.cpp
    source/tarvo/neural/panels/wirePuzzle.cpp
    source/tarvo/neural/viewUse.cpp
    source/tarvo/objects/damage.cpp
    source/tarvo/objects/doors.cpp
    source/tarvo/objects/objectAnimation.cpp
    source/tarvo/objects/weapons.cpp
    source/tarvo/render/objectDraw.cpp
    zulEngine/source/core/parserStreams.cpp
    zulEngine/source/framework/consoleDraw.cpp
    zulEngine/source/platform/posix/posixFile.cpp
    zulEngine/source/platform/sdl/windowEventTime.cpp
    zulEngine/source/platform/windows/platformFileWindows.cpp
    zulEngine/source/rendering/postProcessAO.cpp
    zulEngine/source/rhi/d3d11/windows/rhiDrawD3D11.cpp
    zulEngine/source/rhi/d3d11/windows/rhiShadersD3D11.cpp
    zulEngine/source/rhi/d3d11/windows/rhiStateD3D11.cpp
    zulEngine/source/rhi/d3d11/windows/rhiTextureD3D11.cpp
    zulEngine/source/rhi/vulkan/rhiQueryVK.cpp
    zulEngine/source/rhi/vulkan/rhiShaderArchiveVK.cpp
)
