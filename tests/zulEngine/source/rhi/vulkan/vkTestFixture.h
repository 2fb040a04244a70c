// The Vulkan back end on the real driver (lavapipe) in a window of the test
// run's X server: an application that records messages over the live one of
// this OS, a window made for Vulkan, and the back end's context and state.
// Tests share one of these for the whole test program (GpuTest); a test
// that needs a device of its own says so (OwnDeviceTest). Tests skip when
// no window can be made (no display).
#pragma once
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tempDir.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/core/archive.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/rhi/vulkan/rhiShadersVK.h"

#include "nativePlatformApp.h"
#include "spirvCache.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"
#include "zulEngine/source/rhi/vulkan/rhiStateVK.h"
#include "zulEngine/source/rhi/vulkan/vkPlatform.h"

namespace vktest
{
class App : public zultest::RecordingAppOf<zultest::NativePlatformApp>
{
public:
    bool OpenWindow(int x, int y, int w, int h)
    {
        m_window = SDL_CreateWindow("zul vulkan test", x, y, w, h, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        m_windowWidth = w;
        m_windowHeight = h;
        return m_window != nullptr;
    }
    void CloseWindow()
    {
        if (m_window)
            SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
};

// Pumps SDL's events, handing the restore event to the Vulkan state as the
// platform's window handling does.
class PumpInput : public zulPlatformInput
{
public:
    int pumps = 0;
    void PumpEvents() override
    {
        ++pumps;
        // A restore that never arrives must fail the test, not hang it.
        if (pumps == 5000 && zulRHIStateVK::Get())
        {
            ADD_FAILURE() << "no restore event after 5000 pumps";
            zulRHIStateVK::Get()->SetWindowRestored();
        }
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_RESTORED &&
                zulRHIStateVK::Get())
                zulRHIStateVK::Get()->SetWindowRestored();
    }
};

// What a test draws with: the application with its window, the input, the
// back end's context and state.
struct Gpu
{
    App app;
    PumpInput input;
    zulRHIContextVK ctx;
    zulRHIStateVK state;
    bool videoUp = false;

    // Video and the window; false with the reason when there is none.
    bool Open(std::string& why)
    {
        // A display server that has only just started may not take the
        // first connection, and SDL then settles for a driver without
        // windows: try again for a while before giving up.
        for (int attempt = 0; attempt < 30; ++attempt)
        {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
                return Fail(why, "no video: ");
            const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
            if (driver != "offscreen" && driver != "dummy")
                break;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_Delay(100);
        }
        if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return Fail(why, "no video: ");
        videoUp = true;
        // Away from the corner where other tests' windows open on the shared
        // server, so the screen test reads its own pixels.
        return app.OpenWindow(1000, 800, 160, 120) || Fail(why, "no Vulkan window: ");
    }
    // Everything down again (the application must be the platform's).
    void Close()
    {
        if (ctx.IsInitialised() || ctx.ChosenDevice())
            ctx.Shutdown();
        zulVK::SetPlatform(nullptr);
        app.CloseWindow();
        if (videoUp)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoUp = false;
    }

private:
    static bool Fail(std::string& why, const char* what)
    {
        why = std::string(what) + SDL_GetError();
        return false;
    }
};

// The device most tests share, started by the first of them and kept until
// the test program ends: a start on lavapipe costs more than most tests.
inline Gpu*& SharedGpuSlot()
{
    static Gpu* s_gpu = nullptr;
    return s_gpu;
}

inline void CloseSharedGpu()
{
    Gpu* gpu = SharedGpuSlot();
    if (!gpu)
        return;
    zulPlatformApp* prevApp = zulPlatform::cApp;
    zulPlatformInput* prevInput = zulPlatform::cInput;
    zulPlatform::cApp = &gpu->app;
    zulPlatform::cInput = &gpu->input;
    gpu->Close();
    zulPlatform::cApp = prevApp;
    zulPlatform::cInput = prevInput;
    delete gpu;
    SharedGpuSlot() = nullptr;
}

class SharedGpuEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { CloseSharedGpu(); }
};
inline const bool s_sharedGpuEnvironment =
    (::testing::AddGlobalTestEnvironment(new SharedGpuEnvironment), true);

// Tests on the shared device. One whose checks need a device of its own
// (counts from a new device, its own start-up, a changed window or
// instance) passes ownDevice: the shared one is closed first, as only one
// device holds the back end's process-wide entry points at a time.
class GpuTest : public ::testing::Test
{
protected:
    explicit GpuTest(bool ownDevice = false)
        : m_own(ownDevice ? OwnGpu() : nullptr), m_gpu(m_own ? *m_own : Shared()), app(m_gpu.app),
          input(m_gpu.input), ctx(m_gpu.ctx), state(m_gpu.state)
    {
    }
    void SetUp() override
    {
        // Each shader text goes through the compiler once per run.
        UseSpirvCache();
        m_prevApp = zulPlatform::cApp;
        zulPlatform::cApp = &app;
        m_prevInput = zulPlatform::cInput;
        zulPlatform::cInput = &input;
        app.Clear();
        input.pumps = 0;
        std::string why;
        if (!app.GetWindow() && !m_gpu.Open(why))
            GTEST_SKIP() << why;
    }
    void TearDown() override
    {
        if (m_own)
            m_gpu.Close();
        else
        {
            // The next test starts from an idle device.
            if (ctx.IsInitialised())
                state.Finish();
            zulVK::SetPlatform(nullptr);
        }
        zulPlatform::cInput = m_prevInput;
        zulPlatform::cApp = m_prevApp;
        StopSpirvCache();
    }
    // Context and state up, as the adapter starts them. The shared device
    // goes on with a new swap chain and its state started again, as after a
    // resize: a new frame, no image acquired before. What a start after a
    // resize keeps (the depth function, the polygon mode) is set back to a
    // new state's.
    void Start()
    {
        if (m_own || !ctx.IsInitialised())
        {
            ctx.Init();
            state.Init();
            return;
        }
        state.Flush();
        ctx.RecreateSwapChain();
        state.Init();
        zulRHIDrawState defaults;
        defaults.SetDefaults();
        state.SetDrawState(state.GetDrawState().SetDepthFunc((zulRHICompareFunc)defaults.depthFunc));
        state.SetDrawState(state.GetDrawState().SetPolygonMode(defaults.polygonMode));
    }

    std::unique_ptr<Gpu> m_own;
    Gpu& m_gpu;
    App& app;
    PumpInput& input;
    zulRHIContextVK& ctx;
    zulRHIStateVK& state;

private:
    static Gpu* OwnGpu()
    {
        CloseSharedGpu();
        return new Gpu;
    }
    static Gpu& Shared()
    {
        Gpu*& gpu = SharedGpuSlot();
        if (!gpu)
            gpu = new Gpu;
        return *gpu;
    }

    zulPlatformApp* m_prevApp = nullptr;
    zulPlatformInput* m_prevInput = nullptr;
};

// A test with a device of its own.
class OwnDeviceTest : public GpuTest
{
protected:
    OwnDeviceTest() : GpuTest(true) {}
};

// Mounts a package holding the files given over those mounted before; the
// first call also brings up the package file system with a private base
// folder. Packages of the same name are the same files: one already on top
// is not mounted again, but one that a later package covers (the same file
// names) is mounted anew, so a test finds its own files in any order.
inline void MountPackage(App& app, const std::string& name, const std::map<std::string, std::string>& files)
{
    static zultest::TempDir dir;
    static std::string top;
    static int count = 0;
    if (top == name)
        return;
    if (count == 0)
    {
        app.SetCommandLine({"zultest", "-basepath", dir.Path()});
        zul::cPakFile->Init();
    }
    top = name;
    const std::string file = std::to_string(++count) + "-" + name;
    zpfpack::ZipWriter zip;
    for (const auto& f : files)
        zip.Add(f.first, f.second);
    zip.WriteFile(dir.File(file));
    zul::cPakFile->LoadZipFile(file.c_str(), ZPF_KIND_ADDON, true);
}

// The engine's shader sources as the demo package carries them.
inline void MountEngineShaders(App& app)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(ZUL_DEMO_PROGS))
    {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files["progs/" + entry.path().filename().string()] = bytes.str();
    }
    MountPackage(app, "vkprogs.zpf", files);
}

// The smallest module of a stage (0 vertex, 4 fragment): "main" returns.
inline std::vector<u32> MinimalModule(u32 executionModel)
{
    std::vector<u32> m = {
        0x07230203u,     0x00010000u,    0, 5,           0, (2u << 16) | 17, 1, (3u << 16) | 14, 0, 1,
        (5u << 16) | 15, executionModel, 1, 0x6e69616du, 0};
    if (executionModel == 4)
        m.insert(m.end(), {(3u << 16) | 16, 1, 7}); // OriginUpperLeft
    m.insert(m.end(), {(2u << 16) | 19, 2, (3u << 16) | 33, 3, 2, (5u << 16) | 54, 2, 1, 0, 3,
                       (2u << 16) | 248, 4, (1u << 16) | 253, (1u << 16) | 56});
    return m;
}

// A shader archive holding only "_default", made of the modules above: the
// back end starts from it where no SPIR-V compiler is installed.
inline std::string MinimalShaderArchive()
{
    zulArchive names, programs, stages[4], programStages, file;
    names.AddBlock("_default", 9);
    zulRHIShaderVK::programInfo_s program;
    program.reflection.code = MinimalModule(0);
    zulRHIShaderVK::WriteProgram(stages[0], program);
    program.reflection.code = MinimalModule(4);
    zulRHIShaderVK::WriteProgram(stages[1], program);
    for (const zulArchive& s : stages)
        programStages.AddBlock(s.GetData(), (i32)s.GetSize());
    programs.AddBlock(programStages.GetData(), (i32)programStages.GetSize());
    file.AddBlock(names.GetData(), (i32)names.GetSize());
    file.AddBlock(programs.GetData(), (i32)programs.GetSize());
    return std::string((const char*)file.GetData(), (size_t)file.GetSize());
}

// The kinds of object the back end makes on a device, each with its make
// and destroy commands, its create info and its handle.
#define ZULTEST_VK_COUNTED_KINDS(X)                                                                          \
    X(Image, vkCreateImage, vkDestroyImage, VkImageCreateInfo, VkImage)                                      \
    X(ImageView, vkCreateImageView, vkDestroyImageView, VkImageViewCreateInfo, VkImageView)                  \
    X(Buffer, vkCreateBuffer, vkDestroyBuffer, VkBufferCreateInfo, VkBuffer)                                 \
    X(BufferView, vkCreateBufferView, vkDestroyBufferView, VkBufferViewCreateInfo, VkBufferView)             \
    X(Memory, vkAllocateMemory, vkFreeMemory, VkMemoryAllocateInfo, VkDeviceMemory)                          \
    X(Sampler, vkCreateSampler, vkDestroySampler, VkSamplerCreateInfo, VkSampler)                            \
    X(ShaderModule, vkCreateShaderModule, vkDestroyShaderModule, VkShaderModuleCreateInfo, VkShaderModule)   \
    X(PipelineLayout, vkCreatePipelineLayout, vkDestroyPipelineLayout, VkPipelineLayoutCreateInfo,           \
      VkPipelineLayout)                                                                                      \
    X(PipelineCache, vkCreatePipelineCache, vkDestroyPipelineCache, VkPipelineCacheCreateInfo,               \
      VkPipelineCache)                                                                                       \
    X(DescriptorSetLayout, vkCreateDescriptorSetLayout, vkDestroyDescriptorSetLayout,                        \
      VkDescriptorSetLayoutCreateInfo, VkDescriptorSetLayout)                                                \
    X(DescriptorPool, vkCreateDescriptorPool, vkDestroyDescriptorPool, VkDescriptorPoolCreateInfo,           \
      VkDescriptorPool)                                                                                      \
    X(RenderPass, vkCreateRenderPass, vkDestroyRenderPass, VkRenderPassCreateInfo, VkRenderPass)             \
    X(Framebuffer, vkCreateFramebuffer, vkDestroyFramebuffer, VkFramebufferCreateInfo, VkFramebuffer)        \
    X(QueryPool, vkCreateQueryPool, vkDestroyQueryPool, VkQueryPoolCreateInfo, VkQueryPool)                  \
    X(CommandPool, vkCreateCommandPool, vkDestroyCommandPool, VkCommandPoolCreateInfo, VkCommandPool)        \
    X(Fence, vkCreateFence, vkDestroyFence, VkFenceCreateInfo, VkFence)                                      \
    X(Semaphore, vkCreateSemaphore, vkDestroySemaphore, VkSemaphoreCreateInfo, VkSemaphore)                  \
    X(Event, vkCreateEvent, vkDestroyEvent, VkEventCreateInfo, VkEvent)                                      \
    X(Swapchain, vkCreateSwapchainKHR, vkDestroySwapchainKHR, VkSwapchainCreateInfoKHR, VkSwapchainKHR)

// A platform that hides one command from the loader, puts a test's own in
// place of one, or names a library that does not exist. It counts the
// surfaces it made that were not destroyed since, and every object of the
// kinds above (and pipelines) made through the commands it hands out and
// not destroyed since: the driver keeps what is never destroyed, and the
// leak check cannot tell that from the driver's own blocks.
class HidingPlatform : public zulVKPlatform
{
public:
#define ZULTEST_VK_KIND(kind, create, destroy, info, handle) k##kind,
    enum Kind
    {
        ZULTEST_VK_COUNTED_KINDS(ZULTEST_VK_KIND) kPipeline,
        kKinds
    };
#undef ZULTEST_VK_KIND

    std::string hidden;
    std::string library;
    std::string replacedName;
    PFN_vkVoidFunction replacement = nullptr;
    int liveSurfaces = 0;
    int live[kKinds] = {};

    // The kinds with objects alive, as "Image 2, Fence 1"; empty when none.
    std::string LiveObjects() const
    {
        std::string out;
        for (int k = 0; k < kKinds; ++k)
            if (live[k])
                out += (out.empty() ? "" : ", ") + std::string(Counted()[k].kind) + " " +
                       std::to_string(live[k]);
        return out;
    }

    PFN_vkGetInstanceProcAddr LoadLibrary() override
    {
        s_self = this;
        m_real = NativeCall();
        return m_real ? &Filter : nullptr;
    }
    void GetInstanceExtensions(zulArray<const char*>& out) override
    {
        zulVK::NativePlatform()->GetInstanceExtensions(out);
    }
    VkResult CreateSurface(VkSurfaceKHR& surface, VkInstance instance) override
    {
        const VkResult r = zulVK::NativePlatform()->CreateSurface(surface, instance);
        liveSurfaces += r == VK_SUCCESS && surface != VK_NULL_HANDLE;
        return r;
    }
    const char* LibraryName() const override
    {
        return library.empty() ? zulVK::NativePlatform()->LibraryName() : library.c_str();
    }

private:
    struct CountedKind
    {
        const char* kind;
        const char* create;
        const char* destroy;
        PFN_vkVoidFunction countedCreate;
        PFN_vkVoidFunction countedDestroy;
    };

    template <int K, class Info, class Handle>
    static VkResult VKAPI_PTR CountedCreate(VkDevice device, const Info* info,
                                            const VkAllocationCallbacks* allocator, Handle* out)
    {
        using Real = VkResult(VKAPI_PTR*)(VkDevice, const Info*, const VkAllocationCallbacks*, Handle*);
        const VkResult r = reinterpret_cast<Real>(s_realCreate[K])(device, info, allocator, out);
        s_self->live[K] += r == VK_SUCCESS && *out != VK_NULL_HANDLE;
        return r;
    }
    template <int K, class Handle>
    static void VKAPI_PTR CountedDestroy(VkDevice device, Handle handle,
                                         const VkAllocationCallbacks* allocator)
    {
        using Real = void(VKAPI_PTR*)(VkDevice, Handle, const VkAllocationCallbacks*);
        s_self->live[K] -= handle != VK_NULL_HANDLE;
        reinterpret_cast<Real>(s_realDestroy[K])(device, handle, allocator);
    }
    static VkResult VKAPI_PTR CountedPipelines(VkDevice device, VkPipelineCache cache, uint32_t count,
                                               const VkGraphicsPipelineCreateInfo* infos,
                                               const VkAllocationCallbacks* allocator, VkPipeline* out)
    {
        const VkResult r = reinterpret_cast<PFN_vkCreateGraphicsPipelines>(s_realCreate[kPipeline])(
            device, cache, count, infos, allocator, out);
        for (uint32_t i = 0; i < count; ++i)
            s_self->live[kPipeline] += out[i] != VK_NULL_HANDLE;
        return r;
    }

    static const CountedKind* Counted()
    {
#define ZULTEST_VK_KIND(kind, create, destroy, info, handle)                                                 \
    {#kind, #create, #destroy, reinterpret_cast<PFN_vkVoidFunction>(&CountedCreate<k##kind, info, handle>),  \
     reinterpret_cast<PFN_vkVoidFunction>(&CountedDestroy<k##kind, handle>)},
        static const CountedKind s_kinds[kKinds] = {ZULTEST_VK_COUNTED_KINDS(ZULTEST_VK_KIND){
            "Pipeline", "vkCreateGraphicsPipelines", "vkDestroyPipeline",
            reinterpret_cast<PFN_vkVoidFunction>(&CountedPipelines),
            reinterpret_cast<PFN_vkVoidFunction>(&CountedDestroy<kPipeline, VkPipeline>)}};
#undef ZULTEST_VK_KIND
        return s_kinds;
    }

    PFN_vkGetInstanceProcAddr NativeCall()
    {
        return zulVKPlatform::LoadLibrary();
    }
    static PFN_vkVoidFunction VKAPI_PTR Filter(VkInstance instance, const char* name)
    {
        if (s_self->hidden == name)
            return nullptr;
        if (s_self->replacement && s_self->replacedName == name)
            return s_self->replacement;
        const PFN_vkVoidFunction real = s_self->m_real(instance, name);
        if (!real)
            return real;
        if (std::string(name) == "vkDestroySurfaceKHR")
        {
            s_self->m_destroySurface = reinterpret_cast<PFN_vkDestroySurfaceKHR>(real);
            return reinterpret_cast<PFN_vkVoidFunction>(&DestroySurface);
        }
        for (int k = 0; k < kKinds; ++k)
        {
            const CountedKind& c = Counted()[k];
            if (std::string(name) == c.create)
            {
                s_realCreate[k] = real;
                return c.countedCreate;
            }
            if (std::string(name) == c.destroy)
            {
                s_realDestroy[k] = real;
                return c.countedDestroy;
            }
        }
        return real;
    }
    static void VKAPI_PTR DestroySurface(VkInstance instance, VkSurfaceKHR surface,
                                         const VkAllocationCallbacks* allocator)
    {
        s_self->liveSurfaces -= surface != VK_NULL_HANDLE;
        s_self->m_destroySurface(instance, surface, allocator);
    }

    static inline HidingPlatform* s_self = nullptr;
    static inline PFN_vkVoidFunction s_realCreate[kKinds] = {};
    static inline PFN_vkVoidFunction s_realDestroy[kKinds] = {};
    PFN_vkGetInstanceProcAddr m_real = nullptr;
    PFN_vkDestroySurfaceKHR m_destroySurface = nullptr;
};
} // namespace vktest
