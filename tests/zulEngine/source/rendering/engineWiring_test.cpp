// The shipped wiring: once a back end's adapter exists, the engine sees a
// back end, its Init starts the RHI and the renderer, and every platform
// interface has its provider; an RHI restart then runs
// the release, re-selection and renderer restart, dropping the commands that
// were still pending (their captures released, their work not run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "rhiRecorder.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/framework/engineLocal.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/platformDefaults.h"
#include "zulEngine/source/platform/video.h"
#include "zulEngine/source/rendering/engineSteps.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rhi/rhiAdapter.h"

namespace
{
zultest::RecordingRHI* g_rhi = nullptr;
int g_factoryRuns = 0;

void CreateRecordingBackEnd()
{
    ++g_factoryRuns;
    if (!g_rhi)
        g_rhi = new zultest::RecordingRHI(false);
    g_rhi->Install();
}

// Leaves with a code naming the first check that failed.
void Check(bool ok, int code)
{
    if (!ok)
        std::_Exit(code);
}

TEST(EngineWiring, RealInitStartsTheBackEndAndRestartDropsPendingCommands)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A call keeps the wiring object file (and its registration) in this
    // program; before the renderer starts there is no cursor texture.
    ASSERT_EQ(zulRenderer::DefaultCursorTexture(), nullptr);
    EXPECT_EXIT(
        {
            static zultest::RecordingApp app;
            zulPlatform::cApp = &app;
            static zulRHIAdapter<void (*)()> adapter("opengl", 0, &CreateRecordingBackEnd);
            // Known from the adapter's registration, before Init.
            Check(zulRenderSteps::HasBackEnd(), 10);
            // The cursor's inputs: the pointer, the window's height and the
            // texture's size.
            struct Pointer : zulPlatformInput
            {
                Pointer()
                {
                    m_mouseX = 120;
                    m_mouseY = 45;
                }
            } pointer;
            zulPlatformInput* const savedInput = zulPlatform::cInput;
            zulPlatform::cInput = &pointer;
            app.SetRecordedWindowSize(1920, 1440);
            zulRHITexture cursor(nullptr);
            cursor.m_width = 32;
            cursor.m_height = 24;
            zulCursorInputs in = {};
            zulRenderSteps::CursorInputs(&cursor, &in);
            Check(in.mouseX == 120 && in.mouseY == 45 && in.windowHeight == 1440, 18);
            Check(in.textureWidth == 32 && in.textureHeight == 24, 19);
            zulPlatform::cInput = savedInput;
            Check(zulInstalled<zulVideoRestart>() != nullptr, 14);
            const zulPlatform::ResizeFn resize = zulPlatform::SetRenderResize(nullptr);
            zulPlatform::SetRenderResize(resize);
            Check(zulInstalled<zulVideoRHI>() != nullptr && resize != nullptr, 15);
            Check(zulInstalled<zulInputRHI>() != nullptr, 16);

            zulEngineLocal* engine = zul::EngineLocal();
            zul::cEngine = engine;
            engine->Init();
            // The target's default family is not registered here: the fallback starts "opengl".
            const std::string unsupported = std::string("zulRHI::Initialize: Unsupported graphics driver (") +
                                            zulPlatform::DefaultRenderFamily() + ")\n";
            Check(app.Warned(unsupported.c_str()), 20);
            Check(g_factoryRuns == 1 && zulRHI::IsContextUp(), 21);
            Check(zul::cTextureManager->FindTexture("_white") != nullptr, 22);
            Check(zulPlatform::VideoRHI().ContextInitialised(), 23);

            // A frame recorded (as the game thread does) but not yet run when
            // the restart comes.
            auto alive = std::make_shared<int>(0);
            bool ran = false;
            zul::cRenderCommands->Record([alive, &ran] { ran = true; });
            zul::cRenderCommands->Swap();
            Check(alive.use_count() == 2, 30);
            g_rhi->ClearLog();
            app.RestartRHI();
            app.CheckVideoRestart();
            Check(!ran && alive.use_count() == 1, 31);
            Check(g_factoryRuns == 2, 32);
            const std::vector<std::string> calls = g_rhi->Calls();
            const std::vector<std::string> head(calls.begin(),
                                                calls.begin() + std::min<size_t>(calls.size(), 7));
            Check(head == std::vector<std::string>({"Finish", "Flush", "SwapBuffers", "shaders:Shutdown",
                                                    "ctx:Shutdown", "ctx:Init", "state:Init"}),
                  33);
            Check(app.printed.find("Restarting renderer\n") != std::string::npos, 34);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
