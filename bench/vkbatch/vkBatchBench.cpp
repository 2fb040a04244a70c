// The batcher on the "vulkan" back end against a minimal Vulkan program on
// the same device (lavapipe under the X server): a frame of kQuads textured
// quads, each its own draw with the other of two textures, so every draw
// takes a descriptor set. The minimal program records the same draws with
// one pipeline and one descriptor set per draw, straight into the image of
// a swap chain on a window of its own, and presents it as the engine does.
// Both frames end with the GPU idle. The figure is the CPU time of the
// recording thread per frame (lavapipe's own threads rasterise), the two
// taken in turn (pairedRuns.h), once both have drawn the same picture.
// Run under an X server: the back end needs a window for its swap chain.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_vulkan.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/pairedRuns.h"
#include "bench/support/sameOutput.h"
#include "bench/support/vkMinimalCommands.h"
#include "tests/support/recordingApp.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/platform/sdl/platformAppSDL.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkCvars.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/core/bind.h"
#include "zulEngine/source/framework/bind.h"
#include "zulEngine/source/platform/bind.h"
#include "zulEngine/source/rendering/bind.h"
#include "zulEngine/source/rhi/bind.h"
#include "zulEngine/source/rhi/vulkan/bind.h"

namespace
{
// 64 quads of 4 pixels fill a row of 256. 2000 quads make 31 full rows and 16 quads in a 32nd, so
// they cover the top 128 pixels of the picture. Both sides compute positions with the same 64 and
// 4.
constexpr int kQuads = 2000;
constexpr int kSize = 256;
constexpr int kFrames = 20;
const u8 kWhite[4] = {255, 255, 255, 255};
namespace fs = std::filesystem;

// Every configuration file counts as present, so no GPU preset runs.
class BenchApp : public zultest::RecordingAppOf<zulPlatformAppSDL>
{
public:
    bool ConfigFileExists(const char*, int) override { return true; }
};

// Set in Start and needed from then on: the archive, the shader sources and the compiled shaders
// are written here, and main removes the folder at the end.
fs::path s_folder;

std::string ReadFile(const fs::path& path)
{
    // Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string,
    // which Compile passes on as empty code.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Brings the engine up in the order its parts need: binds, application object, settings, window,
// archive, back end, renderer. Returns false when the video start fails or the back end throws.
bool Start()
{
    // The settings and the back end the start names come from the binds.
    bind_zul_core();
    bind_zul_platform();
    bind_zul_rhi();
    bind_zul_rhi_vulkan();
    bind_zul_rendering();
    bind_zul_framework();
    // Static because the global cApp keeps pointing at it after Start returns.
    static BenchApp app;
    zulPlatform::cApp = &app;
    s_folder = fs::temp_directory_path() / "zul_bench_vkbatch";
    fs::create_directories(s_folder);
    app.SetCommandLine({"bench", "-basepath", s_folder.string()});
    // The settings come before InitVideo so that the window starts out with them. Its size equals
    // kSize, so the engine's back buffer can be compared byte for byte with the minimal picture,
    // and without vertical sync a frame does not wait for the display.
    Cvar_Set("v_windowed", "1");
    Cvar_Set("v_width", std::to_string(kSize).c_str());
    Cvar_Set("v_height", std::to_string(kSize).c_str());
    Cvar_Set("v_vsync", "0");
    Cvar_Set("r_rhirenderfamily", "vulkan");
    if (!app.InitVideo())
        return false;
    zul::cPakFile->Init();
    // The demo's program files are packed afresh into the base folder under progs/, then loaded
    // from there by bare name. The archive must be written before LoadZipFile asks for it.
    zpfpack::ZipWriter zip;
    for (const auto& entry : fs::directory_iterator(ZUL_DEMO_PROGS))
        zip.Add("progs/" + entry.path().filename().string(), ReadFile(entry.path()));
    zip.WriteFile((s_folder / "bench.zpf").string());
    zul::cPakFile->LoadZipFile("bench.zpf", ZPF_KIND_ADDON, true);
    // The engine's programs are compiled from their sources here, as the
    // build's archive tool does.
    vk_compileShaders.SetInt(1);
    // A failure in the back end's start arrives as an exception and is turned into the false that
    // main reports. The context is started before the state and the shaders.
    try
    {
        zulRHIVK::CreateBackEnd();
        zulRHI::cCtx->Init();
        zulRHI::cState->Init();
        zulRHI::cShaders->Init();
    }
    catch (const zulException& e)
    {
        std::fprintf(stderr, "vkbatch: %s\n", e.GetMessage());
        return false;
    }
    zulRenderer::OnInit();
    return true;
}

// Filled by main after Start: slot 0 white, slot 1 black. EngineFrame dereferences both, so it
// cannot run earlier.
zulTextureRenderResource* s_textures[2] = {};

// The engine's side of the comparison: set up the state, draw the grid with one flush per quad,
// present, and wait for the GPU.
void EngineFrame()
{
    zulRHIState* state = zulRHI::cState;
    state->BeginFrame();
    state->SetDrawState(state->GetDrawState().SetViewport(0, 0, kSize, kSize));
    state->SetDrawState(state->GetDrawState().SetClearColor(0, 0, 0, 1));
    state->Clear(RHICLEAR_ALL);
    zulRenderDraw::SetViewportOrtho();
    zulRHI::cShaders->BindDefaultShader();
    state->SetDrawState(state->GetDrawState().SetCullEnabled(false));
    state->SetTextureUnit(0);
    for (int i = 0; i < kQuads; ++i)
    {
        // Even quads take texture 0 and odd quads texture 1, so the texture changes between any
        // two draws and neighbouring quads cannot share one.
        s_textures[i & 1]->Bind();
        // Quad 130 is in column 130 % 64 = 2 and row 130 / 64 = 2, so its corner lies at (8, 8).
        zul::cBatchedVertices->AddQuad((f32)(i % 64) * 4.0f, (f32)(i / 64) * 4.0f, 0.0f, 4.0f, 4.0f, 0, 0, 1,
                                       1, kWhite);
        // Called inside the loop so that each quad becomes a draw of its own; after the loop it
        // would no longer match the minimal program's one draw per quad.
        zul::cBatchedVertices->DrawTriangles();
    }
    state->SwapBuffers();
    state->EndFrame();
    // Waits for the GPU, so the next frame, of either side, starts with nothing of this one still
    // running.
    state->Finish();
}

// SPIR-V of a GLSL text, by the SPIR-V compiler on the PATH.
std::vector<u32> Compile(const char* stage, const char* source)
{
    // The stage doubles as the file extension, by which glslangValidator tells a vertex shader
    // from a fragment shader: minimal.vert becomes vert.spv. Start must have set the folder first.
    const fs::path in = s_folder / (std::string("minimal.") + stage);
    const fs::path out = s_folder / (std::string(stage) + ".spv");
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the compiler starts.
    std::ofstream(in) << source;
    const std::string command =
        "glslangValidator -V -o '" + out.string() + "' '" + in.string() + "' >/dev/null";
    // A failed or absent compiler gives an empty vector, which Init treats as failure.
    if (std::system(command.c_str()) != 0)
        return {};
    const std::string bytes = ReadFile(out);
    // SPIR-V is a stream of 32-bit words, so the byte count is divided by 4.
    std::vector<u32> code(bytes.size() / 4);
    std::memcpy(code.data(), bytes.data(), code.size() * 4);
    return code;
}

// The same quads by hand: one vertex and index buffer made once, one render
// pass over the acquired swap chain image, one pipeline, and per draw a
// descriptor set allocated and written for its texture, bound, then an
// indexed draw; the image is presented.
struct Minimal
{
    // Device and queue are the engine's own, borrowed through vk so that both sides run on the
    // same one. Destroy leaves them alone and releases what this struct created.
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    zulVKDevice* vk = nullptr;
    // Each allocation made by Bind is noted here and freed in Destroy, after the images and
    // buffers that live in it.
    std::vector<VkDeviceMemory> memories;
    VkImage textures[2] = {};
    VkImageView textureViews[2] = {};
    SDL_Window* window = nullptr;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    // Starts as the preferred format and is replaced by SwapChain's choice. The views, the render
    // pass and the channel swap in Frame all go by it.
    VkFormat format = VK_FORMAT_B8G8R8A8_UNORM;
    // These images belong to the swap chain and are not destroyed one by one; the views are.
    // Images, views and framebuffers share one index, the one that acquiring an image returns.
    std::vector<VkImage> targetImages;
    std::vector<VkImageView> targetViews;
    // A frame with `keepPicture` set copies its image here (RGBA8, rows
    // top-down) before presenting it; the timed frames do not.
    bool keepPicture = false;
    std::vector<u8> picture;
    std::vector<VkFramebuffer> framebuffers;
    // Acquiring signals `acquired` and the submit waits for it; the submit signals `rendered` and
    // the present waits for it. One pair is enough because a frame ends with the queue idle.
    VkSemaphore acquired = VK_NULL_HANDLE, rendered = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkBuffer vertices = VK_NULL_HANDLE, indices = VK_NULL_HANDLE;
    VkRenderPass pass = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkShaderModule modules[2] = {};
    VkDescriptorPool descriptors = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;

    // Allocates memory of its own for one resource and returns it; attaching it is left to the
    // caller. It takes the first memory type that the resource allows and that has all the wanted
    // flags: with type bits 0110, types 0 and 3 are passed over whatever their flags.
    VkDeviceMemory Bind(VkMemoryRequirements req, VkMemoryPropertyFlags want)
    {
        VkMemoryAllocateInfo ai = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        ai.allocationSize = req.size;
        for (u32 i = 0; i < vk->m_memoryProperties.memoryTypeCount; ++i)
            if ((req.memoryTypeBits & (1u << i)) &&
                (vk->m_memoryProperties.memoryTypes[i].propertyFlags & want) == want)
            {
                ai.memoryTypeIndex = i;
                break;
            }
        VkDeviceMemory memory = VK_NULL_HANDLE;
        vkAllocateMemory(device, &ai, nullptr, &memory);
        memories.push_back(memory);
        return memory;
    }

    VkBuffer Buffer(const void* data, size_t bytes, VkBufferUsageFlags usage)
    {
        VkBufferCreateInfo bi = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        bi.size = bytes;
        bi.usage = usage;
        VkBuffer buffer = VK_NULL_HANDLE;
        vkCreateBuffer(device, &bi, nullptr, &buffer);
        VkMemoryRequirements req;
        vkGetBufferMemoryRequirements(device, buffer, &req);
        // Host-coherent memory makes the copy below visible to the device without an explicit
        // flush. Bind appends the allocation to `memories`, and Frame counts on finding it last in
        // the list directly after this call.
        VkDeviceMemory memory =
            Bind(req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkBindBufferMemory(device, buffer, memory, 0);
        void* mapped = nullptr;
        vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
        std::memcpy(mapped, data, bytes);
        vkUnmapMemory(device, memory);
        return buffer;
    }

    VkImageView View(VkImage image, VkFormat viewFormat)
    {
        VkImageViewCreateInfo vi = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        vi.image = image;
        vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vi.format = viewFormat;
        // One mip level and one array layer of the colour aspect, which suits the textures and the
        // swap chain images alike. The caller destroys the view.
        vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        vkCreateImageView(device, &vi, nullptr, &view);
        return view;
    }

    // A window of the same size with its swap chain, made as the engine
    // makes its own: the present mode without vertical sync, one image more
    // than the minimum.
    bool SwapChain()
    {
        // The Vulkan flag is required for SDL to make a surface for this window. The surface comes
        // from the engine's instance, since the chosen device belongs to that instance.
        window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kSize, kSize,
                                  SDL_WINDOW_VULKAN);
        if (!window || !SDL_Vulkan_CreateSurface(window, zulRHIContextVK::Get()->Instance(), &surface))
            return false;
        // Frame draws and presents on the same queue, so that queue's family has to be able to
        // present to this surface.
        VkBool32 supported = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(vk->Physical(), vk->GraphicsQueue()->m_family, surface,
                                             &supported);
        if (!supported)
            return false;
        VkSurfaceCapabilitiesKHR caps;
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(vk->Physical(), surface, &caps);
        u32 count = 0;
        // Called once for the count and again for the data. The same `count` is reused below for
        // present modes and swap chain images.
        vkGetPhysicalDeviceSurfaceFormatsKHR(vk->Physical(), surface, &count, nullptr);
        std::vector<VkSurfaceFormatKHR> formats(count);
        vkGetPhysicalDeviceSurfaceFormatsKHR(vk->Physical(), surface, &count, formats.data());
        if (formats.empty())
            return false;
        // The first format offered is the fallback; B8G8R8A8_UNORM replaces it when present. A
        // UNORM target stores the shader's values without an sRGB conversion.
        format = formats[0].format;
        for (const VkSurfaceFormatKHR& f : formats)
            if (f.format == VK_FORMAT_B8G8R8A8_UNORM)
                format = f.format;
        vkGetPhysicalDeviceSurfacePresentModesKHR(vk->Physical(), surface, &count, nullptr);
        std::vector<VkPresentModeKHR> modes(count);
        vkGetPhysicalDeviceSurfacePresentModesKHR(vk->Physical(), surface, &count, modes.data());
        // FIFO is the mode Vulkan always provides, so it is the fallback. The loop lets later
        // matches win: with both others on offer the result is mailbox, with immediate alone it is
        // immediate.
        VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
        for (VkPresentModeKHR m : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR})
            for (VkPresentModeKHR have : modes)
                if (have == m)
                    mode = m;
        VkSwapchainCreateInfoKHR si = {VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
        si.surface = surface;
        si.minImageCount = caps.minImageCount + 1;
        // A maximum of 0 means there is no upper limit. Minimum 2 without a limit gives 3 images;
        // minimum 2 with maximum 2 gives 2.
        if (caps.maxImageCount && si.minImageCount > caps.maxImageCount)
            si.minImageCount = caps.maxImageCount;
        si.imageFormat = format;
        si.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        si.imageExtent = {kSize, kSize};
        si.imageArrayLayers = 1;
        // The transfer usage is there for CopyOut, which reads the picture straight from the swap
        // chain image.
        si.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        si.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        si.preTransform = caps.currentTransform;
        si.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        si.presentMode = mode;
        si.clipped = VK_TRUE;
        if (vkCreateSwapchainKHR(device, &si, nullptr, &swapchain) != VK_SUCCESS)
            return false;
        vkGetSwapchainImagesKHR(device, swapchain, &count, nullptr);
        std::vector<VkImage> images(count);
        vkGetSwapchainImagesKHR(device, swapchain, &count, images.data());
        targetImages = images;
        for (VkImage image : images)
            targetViews.push_back(View(image, format));
        VkSemaphoreCreateInfo semaphore = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        vkCreateSemaphore(device, &semaphore, nullptr, &acquired);
        vkCreateSemaphore(device, &semaphore, nullptr, &rendered);
        return true;
    }

    // Makes a square RGBA8 image in device-local memory together with its view. The contents are
    // undefined until something writes them; for the two textures that is the clear at the end of
    // Init.
    void Image(VkImage& image, VkImageView& view, u32 size, VkImageUsageFlags usage)
    {
        VkImageCreateInfo ii = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        ii.imageType = VK_IMAGE_TYPE_2D;
        ii.format = VK_FORMAT_R8G8B8A8_UNORM;
        ii.extent = {size, size, 1};
        ii.mipLevels = ii.arrayLayers = 1;
        ii.samples = VK_SAMPLE_COUNT_1_BIT;
        ii.tiling = VK_IMAGE_TILING_OPTIMAL;
        ii.usage = usage;
        vkCreateImage(device, &ii, nullptr, &image);
        VkMemoryRequirements req;
        vkGetImageMemoryRequirements(device, image, &req);
        vkBindImageMemory(device, image, Bind(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 0);
        view = View(image, ii.format);
    }

    VkShaderModule Module(const std::vector<u32>& code)
    {
        VkShaderModuleCreateInfo mi = {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        // The size is in bytes although the code pointer counts 32-bit words.
        mi.codeSize = code.size() * 4;
        mi.pCode = code.data();
        VkShaderModule m = VK_NULL_HANDLE;
        vkCreateShaderModule(device, &mi, nullptr, &m);
        return m;
    }

    // Used for the setup commands in Init. Frame submits by itself because its submit also has to
    // wait for and signal the semaphores.
    void Submit() { zulbench::SubmitAndWait(device, queue, cb, fence); }

    // Needs a finished Start, whose device, instance and folder it uses. The swap chain comes
    // before the render pass, which needs its format, and the pass before the framebuffers and the
    // pipeline. Returns false when a shader does not compile, the swap chain cannot be made or
    // there is no pipeline.
    bool Init()
    {
        vk = zulRHIContextVK::Get()->ChosenDevice();
        device = vk->Handle();
        queue = vk->GraphicsQueue()->m_cQueue;
        // Maps pixels to clip space: x = 0 gives -1 and x = 256 gives 256 / 128 - 1 = 1. Vulkan's
        // y points down, so row 0 lands at the top without a flip. The 128 is half of kSize and
        // has to change with it.
        const std::vector<u32> vs = Compile("vert", R"(#version 450
layout(location = 0) in vec3 p;
layout(location = 1) in vec2 t;
layout(location = 2) in vec4 c;
layout(location = 0) out vec2 vt;
layout(location = 1) out vec4 vc;
void main() { vt = t; vc = c; gl_Position = vec4(p.xy / 128.0 - 1.0, 0.0, 1.0); }
)");
        // Within Init this vector hides the namespace alias fs. The vertex colours are all 255, so
        // the product is the plain texture colour.
        const std::vector<u32> fs = Compile("frag", R"(#version 450
layout(location = 0) in vec2 vt;
layout(location = 1) in vec4 vc;
layout(location = 0) out vec4 o;
layout(set = 0, binding = 0) uniform sampler2D s;
void main() { o = texture(s, vt) * vc; }
)");
        if (vs.empty() || fs.empty())
            return false;
        modules[0] = Module(vs);
        modules[1] = Module(fs);

        std::vector<zulBatchedVertex> v;
        std::vector<u16> idx;
        for (int i = 0; i < kQuads; ++i)
        {
            const f32 x = (f32)(i % 64) * 4.0f, y = (f32)(i / 64) * 4.0f;
            // Corners go round the quad: top left, top right, bottom right, bottom left. The
            // indices below depend on this order.
            v.push_back({x, y, 0, 0, 0, 255, 255, 255, 255});
            v.push_back({x + 4, y, 0, 1, 0, 255, 255, 255, 255});
            v.push_back({x + 4, y + 4, 0, 1, 1, 255, 255, 255, 255});
            v.push_back({x, y + 4, 0, 0, 1, 255, 255, 255, 255});
        }
        // Six indices serve all the quads, since each draw adds its own vertex offset. The 8000
        // vertices therefore never appear in the 16-bit index buffer.
        for (u16 i : {0, 1, 2, 0, 2, 3})
            idx.push_back(i);
        vertices = Buffer(v.data(), v.size() * sizeof(zulBatchedVertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        indices = Buffer(idx.data(), idx.size() * 2, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);

        if (!SwapChain())
            return false;
        // One texel per texture is enough for a plain colour.
        for (int i = 0; i < 2; ++i)
            Image(textures[i], textureViews[i], 1,
                  VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
        // The zeroed fields mean nearest filtering and repeat addressing, which on a one-texel
        // image give the same colour at any coordinate.
        VkSamplerCreateInfo si = {VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
        vkCreateSampler(device, &si, nullptr, &sampler);

        VkAttachmentDescription colour = {};
        colour.format = format;
        colour.samples = VK_SAMPLE_COUNT_1_BIT;
        colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        colour.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        colour.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // Starting from an undefined layout discards the old contents, which is acceptable because
        // the pass clears the image first. The final layout leaves it ready to present, so timed
        // frames need no extra barrier, and CopyOut starts from that layout.
        colour.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        colour.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        VkAttachmentReference ref = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription sub = {};
        sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        sub.colorAttachmentCount = 1;
        sub.pColorAttachments = &ref;
        VkRenderPassCreateInfo pi = {VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
        pi.attachmentCount = 1;
        pi.pAttachments = &colour;
        pi.subpassCount = 1;
        pi.pSubpasses = &sub;
        vkCreateRenderPass(device, &pi, nullptr, &pass);
        // Runs in the order of the views, so the acquired image index picks the matching
        // framebuffer.
        for (VkImageView& view : targetViews)
        {
            VkFramebufferCreateInfo fi = {VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
            fi.renderPass = pass;
            fi.attachmentCount = 1;
            fi.pAttachments = &view;
            fi.width = fi.height = kSize;
            fi.layers = 1;
            framebuffers.push_back(VK_NULL_HANDLE);
            vkCreateFramebuffer(device, &fi, nullptr, &framebuffers.back());
        }

        VkDescriptorSetLayoutBinding binding = {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                                VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
        VkDescriptorSetLayoutCreateInfo li = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        li.bindingCount = 1;
        li.pBindings = &binding;
        vkCreateDescriptorSetLayout(device, &li, nullptr, &setLayout);
        VkPipelineLayoutCreateInfo pli = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        pli.setLayoutCount = 1;
        pli.pSetLayouts = &setLayout;
        vkCreatePipelineLayout(device, &pli, nullptr, &layout);

        VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                     {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = modules[0];
        stages[0].pName = "main";
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = modules[1];
        stages[1].pName = "main";
        // Position at 0, texture coordinates at 12 and colour at 20, with the engine's own vertex
        // struct as the stride. The UNORM format turns a colour byte of 255 into 1.0.
        VkVertexInputBindingDescription vb = {0, sizeof(zulBatchedVertex), VK_VERTEX_INPUT_RATE_VERTEX};
        VkVertexInputAttributeDescription attributes[3] = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                                           {1, 0, VK_FORMAT_R32G32_SFLOAT, 12},
                                                           {2, 0, VK_FORMAT_R8G8B8A8_UNORM, 20}};
        VkPipelineVertexInputStateCreateInfo input = {
            VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        input.vertexBindingDescriptionCount = 1;
        input.pVertexBindingDescriptions = &vb;
        input.vertexAttributeDescriptionCount = 3;
        input.pVertexAttributeDescriptions = attributes;
        VkPipelineInputAssemblyStateCreateInfo assembly = {
            VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        VkPipelineViewportStateCreateInfo viewport = {VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        // Just the counts are given: viewport and scissor are dynamic states, so Frame must set
        // both before it draws.
        viewport.viewportCount = viewport.scissorCount = 1;
        VkPipelineRasterizationStateCreateInfo raster = {
            VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
        // No culling, so the winding of the quads does not matter.
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo ms = {VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
        ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineColorBlendAttachmentState blend = {};
        // All four channels are written. Blending stays off through the zeroed struct, so a quad
        // replaces what is beneath it.
        blend.colorWriteMask = 0xF;
        VkPipelineColorBlendStateCreateInfo cbs = {VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        cbs.attachmentCount = 1;
        cbs.pAttachments = &blend;
        const VkDynamicState dynamic[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo ds = {VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
        ds.dynamicStateCount = 2;
        ds.pDynamicStates = dynamic;
        // No depth state is given, since the render pass has no depth attachment.
        VkGraphicsPipelineCreateInfo gi = {VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
        gi.stageCount = 2;
        gi.pStages = stages;
        gi.pVertexInputState = &input;
        gi.pInputAssemblyState = &assembly;
        gi.pViewportState = &viewport;
        gi.pRasterizationState = &raster;
        gi.pMultisampleState = &ms;
        gi.pColorBlendState = &cbs;
        gi.pDynamicState = &ds;
        gi.layout = layout;
        gi.renderPass = pass;
        vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &gi, nullptr, &pipeline);

        // Room for precisely one frame: 2000 sets with one combined image sampler each. The pool
        // is not made for freeing single sets, so they come back when Frame resets it as a whole.
        VkDescriptorPoolSize size = {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kQuads};
        VkDescriptorPoolCreateInfo dpi = {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        dpi.maxSets = kQuads;
        dpi.poolSizeCount = 1;
        dpi.pPoolSizes = &size;
        vkCreateDescriptorPool(device, &dpi, nullptr, &descriptors);
        zulbench::MakeMinimalCommands(vk, commandPool, cb, fence);

        // The two textures: white and black, ready for sampling.
        VkCommandBufferBeginInfo begin = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        vkBeginCommandBuffer(cb, &begin);
        for (int i = 0; i < 2; ++i)
        {
            // A clear needs the image in the transfer layout. The old contents do not matter, so
            // the barrier starts from undefined and has no earlier access to wait for.
            VkImageMemoryBarrier b = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
            b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = textures[i];
            b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &b);
            // i = 0 gives 1, 1, 1 and i = 1 gives 0, 0, 0, both with alpha 1: white, then black,
            // the same order as s_textures.
            const VkClearColorValue value = {{1.0f - (f32)i, 1.0f - (f32)i, 1.0f - (f32)i, 1.0f}};
            vkCmdClearColorImage(cb, textures[i], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &value, 1,
                                 &b.subresourceRange);
            // The second barrier makes the clear's result visible to the fragment shader and moves
            // the image to the layout that Frame names in its descriptors.
            b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            b.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0,
                                 0, nullptr, 0, nullptr, 1, &b);
        }
        vkEndCommandBuffer(cb);
        // Waits until the textures are ready and leaves the command buffer reset and the fence
        // unsignalled, as the first Frame needs them.
        Submit();
        return pipeline != VK_NULL_HANDLE;
    }

    // One frame of the minimal side: acquire an image, record the draws, submit, present, and wait
    // until the queue is idle. With keepPicture set it also copies the image out and fills
    // `picture`.
    void Frame()
    {
        u32 image = 0;
        if (vkAcquireNextImageKHR(device, swapchain, UINT64_MAX, acquired, VK_NULL_HANDLE, &image) !=
            VK_SUCCESS)
            return;
        // Takes back all the sets of the previous frame at once. Without it the pool would be used
        // up at the first draw of the second frame. It is allowed here because that frame ended
        // with the queue idle.
        vkResetDescriptorPool(device, descriptors, 0);
        VkCommandBufferBeginInfo begin = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(cb, &begin);
        VkClearValue clear = {};
        VkRenderPassBeginInfo rp = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
        rp.renderPass = pass;
        rp.framebuffer = framebuffers[image];
        rp.renderArea = {{0, 0}, {kSize, kSize}};
        rp.clearValueCount = 1;
        rp.pClearValues = &clear;
        vkCmdBeginRenderPass(cb, &rp, VK_SUBPASS_CONTENTS_INLINE);
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        const VkViewport view = {0, 0, kSize, kSize, 0, 1};
        const VkRect2D scissor = {{0, 0}, {kSize, kSize}};
        // The pipeline declares these two states as dynamic, so they have to be recorded in each
        // new command buffer.
        vkCmdSetViewport(cb, 0, 1, &view);
        vkCmdSetScissor(cb, 0, 1, &scissor);
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cb, 0, 1, &vertices, &offset);
        vkCmdBindIndexBuffer(cb, indices, 0, VK_INDEX_TYPE_UINT16);
        VkDescriptorSetAllocateInfo ai = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        ai.descriptorPool = descriptors;
        ai.descriptorSetCount = 1;
        ai.pSetLayouts = &setLayout;
        for (int i = 0; i < kQuads; ++i)
        {
            VkDescriptorSet set = VK_NULL_HANDLE;
            vkAllocateDescriptorSets(device, &ai, &set);
            // Hides the outer `image`, the swap chain index, inside the loop; the code after the
            // loop uses the index again.
            VkDescriptorImageInfo image = {sampler, textureViews[i & 1],
                                           VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
            VkWriteDescriptorSet write = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            write.dstSet = set;
            write.descriptorCount = 1;
            write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            write.pImageInfo = &image;
            // The set is written before it is bound. Updating it after binding would make the
            // recorded commands invalid.
            vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
            vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
            // The vertex offset picks the quad: for i = 3 the indices 0, 1, 2, 0, 2, 3 read
            // vertices 12, 13, 14, 12, 14, 15.
            vkCmdDrawIndexed(cb, 6, 1, 0, i * 4, 0);
        }
        vkCmdEndRenderPass(cb);
        VkBuffer readback = VK_NULL_HANDLE;
        VkDeviceMemory readbackMemory = VK_NULL_HANDLE;
        // Recorded after the render pass has ended, because a copy from an image is not allowed
        // inside one.
        if (keepPicture)
        {
            // Buffer copies its source in full, so it is given zeros of the right size: 256 * 256
            // * 4 = 262144 bytes.
            const std::vector<u8> zero((size_t)kSize * kSize * 4);
            readback = Buffer(zero.data(), zero.size(), VK_BUFFER_USAGE_TRANSFER_DST_BIT);
            // Buffer has just appended this allocation, so it is the last one. It stays in the
            // list and is freed in Destroy, while the buffer itself goes at the end of this frame.
            readbackMemory = memories.back();
            CopyOut(targetImages[image], readback);
        }
        vkEndCommandBuffer(cb);
        // Writing colour has to wait until the image is really available; the stages before that
        // may start earlier.
        const VkPipelineStageFlags wait = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubmitInfo si = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
        si.waitSemaphoreCount = 1;
        si.pWaitSemaphores = &acquired;
        si.pWaitDstStageMask = &wait;
        si.commandBufferCount = 1;
        si.pCommandBuffers = &cb;
        si.signalSemaphoreCount = 1;
        si.pSignalSemaphores = &rendered;
        vkQueueSubmit(queue, 1, &si, fence);
        VkPresentInfoKHR pi = {VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
        pi.waitSemaphoreCount = 1;
        pi.pWaitSemaphores = &rendered;
        pi.swapchainCount = 1;
        pi.pSwapchains = &swapchain;
        pi.pImageIndices = &image;
        vkQueuePresentKHR(queue, &pi);
        // The fence has to be waited for before it is reset and before the readback memory is
        // read. The idle wait further down ends the frame in the same state as EngineFrame's
        // Finish.
        vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
        vkResetFences(device, 1, &fence);
        vkResetCommandBuffer(cb, 0);
        vkQueueWaitIdle(queue);
        if (readback)
        {
            void* mapped = nullptr;
            vkMapMemory(device, readbackMemory, 0, VK_WHOLE_SIZE, 0, &mapped);
            picture.assign((const u8*)mapped, (const u8*)mapped + (size_t)kSize * kSize * 4);
            vkUnmapMemory(device, readbackMemory);
            vkDestroyBuffer(device, readback, nullptr);
            // Such a target stores blue first, so blue and red trade places to give RGBA: bytes
            // 10, 20, 30, 255 become 30, 20, 10, 255.
            if (format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB)
                for (size_t i = 0; i < picture.size(); i += 4)
                    std::swap(picture[i], picture[i + 2]);
        }
    }

    // The rendered image (left for presenting) copied into a buffer.
    void CopyOut(VkImage target, VkBuffer into)
    {
        // Waits for the render pass's colour writes and moves the image from the layout the pass
        // left it in to one that can be copied from.
        VkImageMemoryBarrier b = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        b.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        b.oldLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = target;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &b);
        // The zero row length and image height in this struct mean tightly packed rows, so the
        // buffer holds exactly width * height * 4 bytes.
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {kSize, kSize, 1};
        vkCmdCopyImageToBuffer(cb, target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, into, 1, &region);
        // Returns the image to the present layout, since Frame still presents it after the copy.
        // No later access on the device has to see it, so the destination mask is 0.
        b.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        b.dstAccessMask = 0;
        b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        b.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &b);
    }

    // Waits for the device, then releases objects before the things they depend on: framebuffers
    // before views, views before the swap chain, the swap chain before its surface, the surface
    // before the window. The command buffer and the descriptor sets go with their pools.
    void Destroy()
    {
        vkDeviceWaitIdle(device);
        vkDestroyFence(device, fence, nullptr);
        vkDestroyCommandPool(device, commandPool, nullptr);
        vkDestroyDescriptorPool(device, descriptors, nullptr);
        vkDestroyPipeline(device, pipeline, nullptr);
        vkDestroyPipelineLayout(device, layout, nullptr);
        vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
        for (VkShaderModule m : modules)
            vkDestroyShaderModule(device, m, nullptr);
        for (VkFramebuffer f : framebuffers)
            vkDestroyFramebuffer(device, f, nullptr);
        for (VkImageView v : targetViews)
            vkDestroyImageView(device, v, nullptr);
        vkDestroySemaphore(device, acquired, nullptr);
        vkDestroySemaphore(device, rendered, nullptr);
        vkDestroySwapchainKHR(device, swapchain, nullptr);
        vkDestroySurfaceKHR(zulRHIContextVK::Get()->Instance(), surface, nullptr);
        SDL_DestroyWindow(window);
        vkDestroyRenderPass(device, pass, nullptr);
        vkDestroySampler(device, sampler, nullptr);
        for (int i = 0; i < 2; ++i)
        {
            vkDestroyImageView(device, textureViews[i], nullptr);
            vkDestroyImage(device, textures[i], nullptr);
        }
        vkDestroyBuffer(device, vertices, nullptr);
        vkDestroyBuffer(device, indices, nullptr);
        // Memory goes last, once the images and buffers bound to it are gone. The list also covers
        // the readback allocation of the picture frame.
        for (VkDeviceMemory m : memories)
            vkFreeMemory(device, m, nullptr);
    }
};
Minimal s_minimal;

} // namespace

int main(int argc, char** argv)
{
    zulbench::PinThreads();
    benchmark::Initialize(&argc, argv);
    if (!Start())
    {
        std::fprintf(stderr, "zul_bench_vkbatch: no Vulkan window (run under an X server)\n");
        return 1;
    }
    // The order has to match the clear colours in Minimal::Init, white for even quads and black
    // for odd ones; swapped, the pictures would differ.
    s_textures[0] = zul::cTextureManager->FindTexture("_white");
    s_textures[1] = zul::cTextureManager->FindTexture("_black");
    if (!s_minimal.Init())
    {
        std::fprintf(stderr, "zul_bench_vkbatch: the minimal program's shaders did not compile\n");
        return 1;
    }
    // Both sides draw the same picture before their frames are timed.
    EngineFrame();
    zulArray<u8> back;
    zulRHI::cState->ReadBackBuffer(back);
    // Copied into a plain vector, the form RequireSamePicture is also given for the other side.
    const std::vector<u8> ours(back.Data(), back.Data() + back.Length());
    // On for a single frame, so that the copy and the readback stay out of the timed frames.
    s_minimal.keepPicture = true;
    s_minimal.Frame();
    s_minimal.keepPicture = false;
    // When asked for the wrong side, inverts all bytes of the minimal picture so that the
    // comparison is given one that differs.
    if (zulbench::WrongSide("vkbatch"))
        for (u8& c : s_minimal.picture)
            c ^= 0xFF;
    // The last argument is 2000 / 2 * 16 = 16000, the number of pixels that the 1000 white quads
    // of 4 x 4 cover.
    zulbench::RequireSamePicture("vkbatch", ours, s_minimal.picture, kSize, kSize, {},
                                 (size_t)kQuads / 2 * 16);
    // The CPU work of recording and submitting a frame: the calling
    // thread's time, frames taken in turn.
    std::printf("%d quads, a draw each\n", kQuads);
    // Counts the calling thread's CPU time, so rasterising on other threads and time spent blocked
    // in waits stay out of the figure.
    zulbench::Print("vkbatch.frame_cpu",
                    zulbench::PairFixed(
                        &EngineFrame, [] { s_minimal.Frame(); }, kFrames, zulbench::Sense::Cost,
                        zulbench::Clock::ThreadCpu),
                    "batcher frame CPU time over the minimal Vulkan program's");
    // The same pair measured by elapsed time, which does include waiting for the GPU work to
    // finish.
    zulbench::Print("vkbatch.frame_wall",
                    zulbench::PairFixed(
                        &EngineFrame, [] { s_minimal.Frame(); }, kFrames, zulbench::Sense::Cost,
                        zulbench::Clock::WallPinned),
                    "the same in wall time, information");
    // Called by hand because _Exit below runs no destructors, and the struct has none that would
    // release its Vulkan objects.
    s_minimal.Destroy();
    std::error_code ec;
    // With an error code given, a folder that cannot be removed is passed over instead of throwing
    // after the results are in.
    fs::remove_all(s_folder, ec);
    // _Exit need not flush the streams, so the output is flushed here, or results sent to a pipe
    // or file could be lost.
    std::fflush(stdout);
    std::_Exit(0);
}
