// Frames on the real driver: command-buffer reuse, Flush, copy command
// buffers, deferred destruction by serial age, a cleared frame presented and
// read back from the X server's screen, resize, minimise and restore, and
// the state's setters, viewport and scissor.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vkTestFixture.h"
#include "zulEngine/source/rhi/vulkan/rhiRenderTargetVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkDeletionQueue.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"
#include "zulEngine/source/rhi/vulkan/vkSwapChain.h"

namespace
{
using vktest::GpuTest;
using vktest::OwnDeviceTest;

// Ends the frame's command buffer, submits it and begins the next.
void SubmitFrame(zulVKDevice* device)
{
    zulVKCommandBufferManager* cbm = device->CommandBuffers();
    cbm->m_pActiveCommandBuffer->End();
    device->GraphicsQueue()->Submit(cbm->m_pActiveCommandBuffer);
    cbm->NextCommandBuffer();
}

u32 FrameBufferCount(zulVKDevice* device)
{
    u32 n = 0;
    for (zulVKCommandBuffer* cb : device->CommandBuffers()->GraphicsPool().Buffers())
        n += cb->IsCopy() ? 0 : 1;
    return n;
}

// A device of its own: the pool's size is what this test made it grow to.
TEST_F(OwnDeviceTest, CommandBuffersAreReusedOnceTheirFenceSignals)
{
    Start();
    zulVKDevice* device = ctx.ChosenDevice();
    for (int i = 0; i < 40; ++i)
    {
        SubmitFrame(device);
        // Never more frames ahead than the dynamic data has copies.
        EXPECT_LE(zulVK::Counter("Commands In Flight").m_value, 2u);
    }
    // The pool grew only to what the GPU kept in flight.
    EXPECT_LE(FrameBufferCount(device), 4u);
    state.Finish();
    u64 serials = 0;
    for (zulVKCommandBuffer* cb : device->CommandBuffers()->GraphicsPool().Buffers())
    {
        if (cb != device->CommandBuffers()->m_pActiveCommandBuffer)
        {
            EXPECT_EQ(cb->m_eState, zulVKCommandBuffer::STATE_READY);
        }
        serials += cb->Serial();
    }
    EXPECT_GE(serials, 40u);
}

TEST_F(GpuTest, CopyCommandBuffersAreNeverFrameCommandBuffers)
{
    Start();
    zulVKDevice* device = ctx.ChosenDevice();
    zulVKCommandBufferManager* cbm = device->CommandBuffers();
    zulVKCommandBuffer* copy = cbm->GetCopyCommandBuffer(true);
    EXPECT_TRUE(copy->IsCopy());
    EXPECT_EQ(cbm->GetCopyCommandBuffer(true), copy);
    cbm->SubmitCopyCommands(true);
    EXPECT_EQ(cbm->m_pActiveCopyCommandBuffer, nullptr);
    EXPECT_EQ(copy->m_eState, zulVKCommandBuffer::STATE_READY);
    for (int i = 0; i < 6; ++i)
    {
        SubmitFrame(device);
        EXPECT_NE(cbm->m_pActiveCommandBuffer, copy);
    }
    // The free copy command buffer is taken again for the next upload.
    EXPECT_EQ(cbm->GetCopyCommandBuffer(true), copy);
    cbm->SubmitCopyCommands(true);
}

TEST_F(GpuTest, FlushSubmitsWaitsAndReopensTheOpenPass)
{
    Start();
    zulVKDevice* device = ctx.ChosenDevice();
    zulVKCommandBufferManager* cbm = device->CommandBuffers();

    // Nothing to flush while the frame's command buffer is ended.
    zulVKCommandBuffer* first = cbm->m_pActiveCommandBuffer;
    first->End();
    state.Flush();
    EXPECT_EQ(cbm->m_pActiveCommandBuffer, first);
    EXPECT_EQ(first->m_eState, zulVKCommandBuffer::STATE_ENDED);
    device->GraphicsQueue()->Submit(first);
    cbm->NextCommandBuffer();

    // The back buffer's pass, cleared: the reopened pass loads instead, so
    // what was drawn before the flush stays.
    state.BindRenderTargetAndClear(state.BackBuffer(), 0, 0, 0, 1, 15);
    zulVKCommandBuffer* open = cbm->m_pActiveCommandBuffer;
    ASSERT_EQ(open->m_eState, zulVKCommandBuffer::STATE_INPASS);
    const VkRenderPass clearing = open->m_renderPassBegin.renderPass;
    EXPECT_EQ(state.BackBuffer()->Description().attachments[0].loadOp, VK_ATTACHMENT_LOAD_OP_CLEAR);

    const u64 openSerial = open->Serial();
    state.Flush();
    // Submitted, waited for and reclaimed (it may well be the one reopened).
    EXPECT_EQ(open->Serial(), openSerial + 1);
    zulVKCommandBuffer* reopened = cbm->m_pActiveCommandBuffer;
    EXPECT_EQ(reopened->m_eState, zulVKCommandBuffer::STATE_INPASS);
    EXPECT_NE(reopened->m_renderPassBegin.renderPass, clearing);
    EXPECT_EQ(reopened->m_renderPassBegin.renderArea.extent.width, ctx.SwapChain()->Width());
    EXPECT_EQ(state.BackBuffer()->Description().attachments[0].loadOp, VK_ATTACHMENT_LOAD_OP_LOAD);

    // A plain open command buffer is submitted and replaced, no pass begun.
    vkCmdEndRenderPass(reopened->Handle());
    reopened->m_eState = zulVKCommandBuffer::STATE_STARTED;
    state.Flush();
    EXPECT_EQ(cbm->m_pActiveCommandBuffer->m_eState, zulVKCommandBuffer::STATE_STARTED);
    state.Finish();
}

std::vector<u64> s_destroyedEvents;
void VKAPI_PTR RecordDestroyEvent(VkDevice, VkEvent event, const VkAllocationCallbacks*)
{
    s_destroyedEvents.push_back((u64)event);
}

// A device of its own: its deletion queue holds only this test's entries.
TEST_F(OwnDeviceTest, DeletionWaitsForThreeReusesOfItsCommandBuffer)
{
    Start();
    zulVKDevice* device = ctx.ChosenDevice();
    zulVKDeletionQueue* queue = device->DeletionQueue();
    const PFN_vkDestroyEvent realDestroy = vkDestroyEvent;
    vkDestroyEvent = &RecordDestroyEvent;
    s_destroyedEvents.clear();

    // Two entries for the same handle value: the first stamped with a copy
    // command buffer that is never reused (so never due), the second with
    // the frame's. The frame's goes first, and the other stays.
    zulVKCommandBufferManager* cbm = device->CommandBuffers();
    zulVKCommandBuffer* copy = cbm->GetCopyCommandBuffer(true);
    cbm->SubmitCopyCommands(true);
    // A flush leaves the oldest frame command buffer active: the one every
    // later frame takes first whenever it is free, so it keeps being reused.
    state.Flush();
    zulVKCommandBuffer* frame = cbm->m_pActiveCommandBuffer;
    for (zulVKCommandBuffer* cb : cbm->GraphicsPool().Buffers())
        if (!cb->IsCopy())
        {
            ASSERT_EQ(cb, frame);
            break;
        }
    cbm->m_pActiveCommandBuffer = copy;
    queue->Queue(zulVKDeletionQueue::KIND_EVENT, 0xABC);
    cbm->m_pActiveCommandBuffer = frame;
    const i64 queued = zulVK::Counter("Queued Deleted VK Objects").m_value;
    queue->Queue(zulVKDeletionQueue::KIND_EVENT, 0xABC);
    EXPECT_EQ(zulVK::Counter("Queued Deleted VK Objects").m_value, queued + 1);
    const u64 copySerial = copy->Serial();
    const u64 frameSerial = frame->Serial();

    u64 serialAtDestruction = 0;
    for (int i = 0; i < 40; ++i)
    {
        queue->Process(false);
        if (!s_destroyedEvents.empty())
        {
            serialAtDestruction = frame->Serial();
            break;
        }
        EXPECT_LE(frame->Serial(), frameSerial + 2);
        SubmitFrame(device);
        state.Finish();
    }
    ASSERT_EQ(s_destroyedEvents.size(), 1u);
    EXPECT_EQ(serialAtDestruction, frameSerial + 3);
    ASSERT_EQ(queue->Count(), 1u);
    EXPECT_EQ(queue->Entries()[0].commandBuffer, copy);
    EXPECT_EQ(queue->Entries()[0].serial, copySerial);
    EXPECT_EQ(zulVK::Counter("Queued Deleted VK Objects").m_value, queued);

    queue->Process(true);
    EXPECT_EQ(s_destroyedEvents.size(), 2u);
    EXPECT_EQ(queue->Count(), 0u);
    vkDestroyEvent = realDestroy;
}

// The RGB of one pixel of the X server's screen file (XWD, 32 bits a pixel).
bool ScreenPixel(int x, int y, int rgb[3])
{
    const char* dir = std::getenv("ZUL_XVFB_FBDIR");
    if (!dir || !*dir)
        return false;
    std::string path = std::string(dir) + "/Xvfb_screen0";
#ifdef _WIN32
    path = "Z:" + path; // the X server's folder as Wine sees it
#endif
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char header[100];
    bool ok = std::fread(header, 1, sizeof(header), f) == sizeof(header);
    auto field = [&](int i)
    {
        const unsigned char* p = header + i * 4;
        return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
    };
    if (ok)
    {
        const u32 headerSize = field(0), byteOrder = field(7), bitsPerPixel = field(11),
                  bytesPerLine = field(12), colours = field(19);
        ok = bitsPerPixel == 32;
        const long at = (long)(headerSize + colours * 12 + (u32)y * bytesPerLine + (u32)x * 4);
        unsigned char px[4];
        ok = ok && std::fseek(f, at, SEEK_SET) == 0 && std::fread(px, 1, 4, f) == 4;
        if (ok)
        {
            const bool lsb = byteOrder == 0;
            rgb[0] = lsb ? px[2] : px[1];
            rgb[1] = lsb ? px[1] : px[2];
            rgb[2] = lsb ? px[0] : px[3];
        }
    }
    std::fclose(f);
    return ok;
}

TEST_F(GpuTest, AClearedFrameReachesTheScreen)
{
    int probe[3];
    if (!ScreenPixel(0, 0, probe))
        GTEST_SKIP() << "no X server screen file (run under scripts/with-xvfb.sh)";
    SDL_RaiseWindow(app.GetWindow());
    Start();
    // A few frames, each cleared through the RHI and presented (the back
    // buffer copied into the acquired image), so the last one has surely
    // reached the screen.
    for (int frame = 0; frame < 3; ++frame)
    {
        ASSERT_NE(state.AcquiredImageIndex(), 0xFFFFFFFFu);
        state.BeginFrame();
        state.BindRenderTargetAndClear(state.BackBuffer(), 0.25f, 0.5f, 0.75f, 1.0f, 15);
        state.SwapBuffers();
        state.EndFrame();
    }
    state.Finish();
    EXPECT_EQ(state.GetFrameCounter(), 3u);
    EXPECT_GE(ctx.SwapChain()->PresentedCount(), 3u);

    int x = 0, y = 0;
    SDL_GetWindowPosition(app.GetWindow(), &x, &y);
    int rgb[3] = {};
    bool matched = false;
    // The server may take a moment to show the last present.
    for (int tries = 0; tries < 250 && !matched; ++tries)
    {
        ASSERT_TRUE(ScreenPixel(x + 80, y + 60, rgb));
        matched = std::abs(rgb[0] - 64) <= 2 && std::abs(rgb[1] - 128) <= 2 && std::abs(rgb[2] - 191) <= 2;
        if (!matched)
            SDL_Delay(20);
    }
    EXPECT_TRUE(matched) << rgb[0] << " " << rgb[1] << " " << rgb[2] << " at " << x << "," << y;
}

// A device and window of its own: the others draw into 160 x 120.
TEST_F(OwnDeviceTest, ResizeRecreatesTheSwapChain)
{
    Start();
    SDL_SetWindowSize(app.GetWindow(), 200, 150);
    for (int i = 0; i < 20; ++i)
    {
        SDL_PumpEvents();
        int w = 0, h = 0;
        SDL_GetWindowSize(app.GetWindow(), &w, &h);
        if (w == 200)
            break;
        SDL_Delay(10);
    }
    state.Resize();
    EXPECT_NE(app.printed.find("zulRHIStateVK::Resize: Re-creating swap chain...\n"), std::string::npos);
    EXPECT_EQ(ctx.SwapChain()->Width(), 200u);
    EXPECT_EQ(ctx.SwapChain()->Height(), 150u);
    EXPECT_EQ(state.GetViewport()[2], 200);
    EXPECT_EQ(state.Dirty(), zulRHIStateVK::DIRTY_ALL);
    EXPECT_NE(state.AcquiredImageIndex(), 0xFFFFFFFFu);
}

TEST_F(GpuTest, MinimisedUntilRestoredOrQuit)
{
    Start();
    const zulVKSwapChain* before = ctx.SwapChain();

    // Quitting ends the wait; nothing is re-created.
    app.SetShuttingDown(true);
    state.WaitWhileMinimized();
    EXPECT_EQ(ctx.SwapChain(), before);
    app.SetShuttingDown(false);

    SDL_Event restore = {};
    restore.type = SDL_WINDOWEVENT;
    restore.window.event = SDL_WINDOWEVENT_RESTORED;
    restore.window.windowID = SDL_GetWindowID(app.GetWindow());
    ASSERT_EQ(SDL_PushEvent(&restore), 1);
    app.Clear();
    state.WaitWhileMinimized();
    EXPECT_GE(input.pumps, 1);
    EXPECT_FALSE(state.IsRestored());
    EXPECT_NE(app.printed.find("zulRHIStateVK::Resize: Re-creating swap chain...\n"), std::string::npos);
    EXPECT_NE(app.printed.find("zulVKSwapChain::zulVKSwapChain: Creating swapchain...\n"), std::string::npos);
    EXPECT_TRUE(ctx.SwapChain()->IsValid());
    EXPECT_NE(state.AcquiredImageIndex(), 0xFFFFFFFFu);
}

TEST_F(GpuTest, SettersViewportAndScissor)
{
    Start();
    EXPECT_EQ(state.Dirty(), zulRHIStateVK::DIRTY_ALL);
    state.ClearDirty();
    // Unchanged values raise nothing; changes raise the pipeline flag.
    state.SetDrawState(state.GetDrawState().SetBlendEnabled(false));
    state.SetDrawState(state.GetDrawState().SetCullMode(RHICULL_BACK));
    state.SetDrawState(state.GetDrawState().SetBlendFunc(RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA,
                                                         RHIBLEND_ZERO, RHIBLEND_ZERO));
    EXPECT_EQ(state.Dirty(), 0);
    state.SetDrawState(state.GetDrawState().SetDepthWrite(false));
    EXPECT_EQ(state.Dirty(), zulRHIStateVK::DIRTY_PIPELINE);
    state.ClearDirty();
    state.SetDrawState(state.GetDrawState().SetStencilState(
        RHICMP_ALWAYS, RHICMP_ALWAYS, -1, 0xFF, RHISTENCIL_KEEP, RHISTENCIL_KEEP, RHISTENCIL_KEEP,
        RHISTENCIL_KEEP, RHISTENCIL_KEEP, RHISTENCIL_KEEP));
    EXPECT_EQ(state.Dirty(), 0);
    state.SetDrawState(state.GetDrawState().SetStencilState(
        RHICMP_ALWAYS, RHICMP_ALWAYS, -1, 0xFF, RHISTENCIL_KEEP, RHISTENCIL_KEEP, RHISTENCIL_KEEP,
        RHISTENCIL_KEEP, RHISTENCIL_KEEP, RHISTENCIL_REPLACE));
    EXPECT_EQ(state.Dirty(), zulRHIStateVK::DIRTY_PIPELINE);
    state.ClearDirty();
    state.SetDrawState(state.GetDrawState().SetViewport(10, 20, 100, 50));
    EXPECT_EQ(state.Dirty(), 0);

    // The viewport is flipped: y counts from the bottom of the 160 x 120 window.
    const VkViewport& vp = state.VulkanViewport();
    EXPECT_EQ(vp.x, 10.0f);
    EXPECT_EQ(vp.y, 100.0f);
    EXPECT_EQ(vp.width, 100.0f);
    EXPECT_EQ(vp.height, -50.0f);

    // Disabled: ignored.
    state.SetDrawState(state.GetDrawState().SetScissorRect(1, 2, 3, 4));
    EXPECT_EQ(state.VulkanScissor().extent.width, 160u);
    struct
    {
        i32 x, y, w, h;
        i32 ox, oy;
        u32 cw, ch;
    } cases[] = {
        {-10, 5, 1000, 30, 0, 15, 100, 30}, // clamped to the 100 x 50 viewport
        {20, 0, 10, 10, 20, 40, 10, 10},    // y from the bottom
        {200, 80, 10, 100, 100, 0, 10, 50}, // past every edge
    };
    state.SetDrawState(state.GetDrawState().SetScissorEnabled(true));
    for (const auto& c : cases)
    {
        state.SetDrawState(state.GetDrawState().SetScissorRect(c.x, c.y, c.w, c.h));
        const VkRect2D& s = state.VulkanScissor();
        EXPECT_EQ(s.offset.x, c.ox) << c.x;
        EXPECT_EQ(s.offset.y, c.oy) << c.x;
        EXPECT_EQ(s.extent.width, c.cw) << c.x;
        EXPECT_EQ(s.extent.height, c.ch) << c.x;
        EXPECT_EQ(state.ScissorShadow()[0], c.x);
    }
    // Switching it off resets it to the whole window.
    state.SetDrawState(state.GetDrawState().SetScissorEnabled(false));
    EXPECT_EQ(state.VulkanScissor().offset.y, 0);
    EXPECT_EQ(state.VulkanScissor().extent.width, 160u);
    EXPECT_EQ(state.VulkanScissor().extent.height, 120u);

    state.ResetViewport();
    EXPECT_EQ(state.VulkanViewport().y, 120.0f);
    EXPECT_EQ(state.VulkanViewport().height, -120.0f);
    EXPECT_EQ(state.GetViewport()[3], 120);

    // One value that turns scissoring on and holds a box sets both,
    // whichever the caller filled first.
    state.SetDrawState(state.GetDrawState().SetScissorRect(20, 0, 10, 10).SetScissorEnabled(true));
    EXPECT_EQ(state.VulkanScissor().offset.x, 20);
    EXPECT_EQ(state.VulkanScissor().offset.y, 110);
    EXPECT_EQ(state.VulkanScissor().extent.width, 10u);
    state.SetDrawState(state.GetDrawState().SetScissorEnabled(false));

    // The flip counts from the bound target's height: the same viewport
    // handed over again on a 16-high target is a new rectangle.
    state.SetDrawState(state.GetDrawState().SetViewport(0, 0, 8, 8));
    EXPECT_EQ(state.VulkanViewport().y, 120.0f);
    zulRefCountPtr<zulRHIRenderTarget> rt(state.CreateRenderTarget(16, 16, 0, 1));
    zulRefCountPtr<zulRHI2DTexture> tex(
        state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, RTA_RENDERTARGET, 16, 16, 1, 1, 1));
    rt->SetAttachment(0, tex.Get(), 0, 0);
    state.BindRenderTarget(rt.Get(), 15);
    state.SetDrawState(state.GetDrawState().SetViewport(0, 0, 8, 8));
    EXPECT_EQ(state.VulkanViewport().y, 16.0f);
    state.UnbindRenderTarget();
}
} // namespace
