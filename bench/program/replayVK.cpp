// The minimal Vulkan side of the program benchmark: plain SDL2 and Vulkan
// replaying a scene capture of the demo walk as the program draws it - each
// frame the vertex and index arrays written to the frame's buffers, the
// view's target cleared, every cluster drawn with its state and textures by
// the scene shader (replayScene.glsl as SPIR-V), then in a second pass the
// window cleared and the program's composite drawn over it - each quad with
// its picture, the view's among them (replayComposite.glsl) - or, in a
// capture without one, the view shown over the window; the swapchain image
// presented (immediate mode where there is one), two frames in flight.
// Prints the median frame time over the frames, and the draws, triangles and
// pixels drawn beside the program's.
//
// Usage: zul_bench_replay_vk CAPTURE WIDTH HEIGHT FRAMES
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

#include "bench/program/sceneFile.h"
#include "comp_frag_0.h"
#include "comp_frag_1.h"
#include "comp_vert.h"
#include "frag_0_0.h"
#include "frag_0_1.h"
#include "frag_1_0.h"
#include "frag_1_1.h"
#include "show_frag.h"
#include "show_vert.h"
#include "vert.h"

namespace
{
// Runs the call once and ends the process on anything but VK_SUCCESS, printing the text of the
// call. The do/while makes it one statement, so it can stand under an if without braces. The
// result is not handed back, so code after it can take success for granted.
#define CHECK(call)                                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        const VkResult result_ = (call);                                                                     \
        if (result_ != VK_SUCCESS)                                                                           \
        {                                                                                                    \
            std::fprintf(stderr, "replay_vk: %s failed (%d)\n", #call, (int)result_);                        \
            std::exit(1);                                                                                    \
        }                                                                                                    \
    } while (0)

// Set once by main and read by the helpers below, so main must fill them before the first helper
// runs: MemoryType needs g_gpu, the Make functions need g_device, and RunOnce needs g_pool and
// g_queue.
VkPhysicalDevice g_gpu;
VkDevice g_device;
VkQueue g_queue;
// The queue and the command pool are both made from this family; command buffers can be submitted
// only to queues of their pool's family.
uint32_t g_family = 0;
VkCommandPool g_pool;

// Bit i of bits says that the resource may live in memory type i. The first allowed type that has
// all the wanted flags is returned, and extra flags do no harm. With bits 0b1010, types 1 and 3
// are tried in that order. No match ends the process, so callers need no check.
uint32_t MemoryType(uint32_t bits, VkMemoryPropertyFlags want)
{
    VkPhysicalDeviceMemoryProperties p;
    vkGetPhysicalDeviceMemoryProperties(g_gpu, &p);
    for (uint32_t i = 0; i < p.memoryTypeCount; i++)
        if ((bits & (1u << i)) && (p.memoryTypes[i].propertyFlags & want) == want)
            return i;
    std::fprintf(stderr, "replay_vk: no memory type\n");
    std::exit(1);
}

// Plain handles with no destructor: a copy shares the same Vulkan objects, and whoever wants them
// gone destroys them by hand, as UploadTexture does with its staging buffer. The buffers made by
// main stay until the process ends.
struct Buffer
{
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    // Stays valid for as long as the memory lives; the frame loop writes through it without
    // mapping again.
    void* mapped = nullptr;
};

// Makes a buffer that the CPU can write directly. Memory is bound before it is mapped for good, so
// the result is ready for a memcpy.
Buffer MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage)
{
    Buffer b;
    VkBufferCreateInfo bi = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // Vulkan does not allow a buffer of size 0. A capture without quads has no corners, and its
    // buffer still gets 4 bytes so that it can be made and bound.
    bi.size = size ? size : 4;
    bi.usage = usage;
    CHECK(vkCreateBuffer(g_device, &bi, nullptr, &b.buffer));
    VkMemoryRequirements r;
    vkGetBufferMemoryRequirements(g_device, b.buffer, &r);
    VkMemoryAllocateInfo ai = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    // The driver may ask for more than bi.size, so the allocation goes by its figure.
    ai.allocationSize = r.size;
    // Coherent memory makes the writes of the CPU visible to the GPU at the next submit without a
    // flush, so the frame loop has none.
    ai.memoryTypeIndex = MemoryType(r.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                          VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    CHECK(vkAllocateMemory(g_device, &ai, nullptr, &b.memory));
    CHECK(vkBindBufferMemory(g_device, b.buffer, b.memory, 0));
    CHECK(vkMapMemory(g_device, b.memory, 0, VK_WHOLE_SIZE, 0, &b.mapped));
    return b;
}

// As with Buffer, plain handles without a destructor. The view covers the whole image and is what
// framebuffers and descriptor sets refer to.
struct Image
{
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// Makes an image with one level and one layer, its memory and its view. The image starts in the
// undefined layout with no contents, so a barrier or a render pass has to move it to a usable
// layout before it is read. The aspect must suit the format: colour for the pictures, depth for
// the depth target.
Image MakeImage(VkFormat format, int w, int h, VkImageUsageFlags usage, VkImageAspectFlags aspect)
{
    Image m;
    VkImageCreateInfo ii = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ii.imageType = VK_IMAGE_TYPE_2D;
    ii.format = format;
    ii.extent = {(uint32_t)w, (uint32_t)h, 1};
    ii.mipLevels = ii.arrayLayers = 1;
    ii.samples = VK_SAMPLE_COUNT_1_BIT;
    // Optimal tiling leaves the arrangement of the texels to the driver, so the CPU cannot write
    // them directly and UploadTexture goes through a buffer.
    ii.tiling = VK_IMAGE_TILING_OPTIMAL;
    ii.usage = usage;
    CHECK(vkCreateImage(g_device, &ii, nullptr, &m.image));
    VkMemoryRequirements r;
    vkGetImageMemoryRequirements(g_device, m.image, &r);
    VkMemoryAllocateInfo ai = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = r.size;
    ai.memoryTypeIndex = MemoryType(r.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    CHECK(vkAllocateMemory(g_device, &ai, nullptr, &m.memory));
    CHECK(vkBindImageMemory(g_device, m.image, m.memory, 0));
    VkImageViewCreateInfo vi = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vi.image = m.image;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = format;
    // Level 0 and layer 0 alone, the same range that Barrier covers.
    vi.subresourceRange = {aspect, 0, 1, 0, 1};
    CHECK(vkCreateImageView(g_device, &vi, nullptr, &m.view));
    return m;
}

// One-off commands, run to completion.
template <class F> void RunOnce(F record)
{
    // The callback gets a command buffer that has already begun and must not end it. Barriers and
    // copies can be recorded here in order, as the texture upload and the final read back do.
    VkCommandBufferAllocateInfo ai = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    ai.commandPool = g_pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    VkCommandBuffer cb;
    CHECK(vkAllocateCommandBuffers(g_device, &ai, &cb));
    VkCommandBufferBeginInfo bi = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cb, &bi);
    record(cb);
    vkEndCommandBuffer(cb);
    VkSubmitInfo si = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cb;
    // No fence is needed, since the wait for the idle queue below covers this submit.
    CHECK(vkQueueSubmit(g_queue, 1, &si, VK_NULL_HANDLE));
    // Once this returns the commands have finished, so the command buffer can be freed here and
    // the caller may destroy whatever the commands used. The wait stalls the whole queue, which is
    // why RunOnce is kept out of the timed loop.
    vkQueueWaitIdle(g_queue);
    vkFreeCommandBuffers(g_device, g_pool, 1, &cb);
}

// Moves a colour image from one layout to another. Work in srcStage comes before the change and
// work in dstStage after it; the access masks say which writes are made visible to which uses. The
// old layout must be the true one, or undefined if the contents may be lost.
void Barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
             VkAccessFlags dstAccess, VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage)
{
    VkImageMemoryBarrier b = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.oldLayout = from;
    b.newLayout = to;
    b.srcAccessMask = srcAccess;
    b.dstAccessMask = dstAccess;
    // One queue family does everything, so no ownership is handed over.
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cb, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// A sampled texture holding the capture's texels.
Image UploadTexture(const replay::Texture& t)
{
    // The same split as in the OpenGL replay: a nonzero format is four bytes a texel, zero is one
    // byte.
    const VkFormat format = t.format ? VK_FORMAT_R8G8B8A8_UNORM : VK_FORMAT_R8_UNORM;
    Image m =
        MakeImage(format, t.width, t.height, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                  VK_IMAGE_ASPECT_COLOR_BIT);
    // The texture lies in device memory with a driver-chosen tiling, so the texels go into a
    // mapped buffer first and the GPU copies them over.
    Buffer staging = MakeBuffer(t.texels.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    std::memcpy(staging.mapped, t.texels.data(), t.texels.size());
    RunOnce(
        [&](VkCommandBuffer cb)
        {
            // Nothing was written before, so the source access is 0 and the old contents may be
            // dropped; the copy fills the whole image.
            Barrier(cb, m.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                    VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                    VK_PIPELINE_STAGE_TRANSFER_BIT);
            // The zeroed row length and image height mean tightly packed rows, which is how the
            // texels lie in the capture. A 5 x 3 one-byte texture is read as 15 bytes.
            VkBufferImageCopy copy = {};
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.imageExtent = {(uint32_t)t.width, (uint32_t)t.height, 1};
            vkCmdCopyBufferToImage(cb, staging.buffer, m.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                   &copy);
            // Makes the copied texels visible to fragment shaders and leaves the image in the
            // layout that the descriptor sets name for it.
            Barrier(cb, m.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                    VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                    VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        });
    // RunOnce has waited for the copy, so the staging buffer is no longer in use.
    vkDestroyBuffer(g_device, staging.buffer, nullptr);
    vkFreeMemory(g_device, staging.memory, nullptr);
    return m;
}

// The size is in bytes, though code points to 32-bit words; callers pass sizeof of the whole
// array, so an array must not be handed over as a mere pointer.
VkShaderModule Module(const uint32_t* code, size_t bytes)
{
    VkShaderModuleCreateInfo ci = {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    ci.codeSize = bytes;
    ci.pCode = code;
    VkShaderModule m;
    CHECK(vkCreateShaderModule(g_device, &ci, nullptr, &m));
    return m;
}

// The cluster state that Vulkan bakes into a pipeline, where the OpenGL replay sets it before each
// draw. Draws with equal keys share one pipeline.
struct PipelineKey
{
    int paletteOnly, primitive, culling, depthTest, blend;
    bool operator<(const PipelineKey& o) const
    {
        // An ordering over all five fields, as std::map needs. A field missing here would make two
        // different states look equal, and the second would be drawn with the pipeline of the
        // first.
        return std::tie(paletteOnly, primitive, culling, depthTest, blend) <
               std::tie(o.paletteOnly, o.primitive, o.culling, o.depthTest, o.blend);
    }
};

// The blend entries of the clusters: source and destination colour factors
// (alpha zero, zero).
const VkBlendFactor kBlend[4][2] = {{VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
                                    {VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_SRC_COLOR},
                                    {VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE},
                                    {VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ZERO}};

// A composite quad's pipeline: 8-bit picture or RGBA, blended or not.
struct CompositeKey
{
    // Both are 0 or 1; main uses the same two values as indices into compositePipelines.
    int palette, blend;
};

// Builds one of three kinds. With scene set it is a cluster pipeline; with composite set, one for
// composite quads; with both null, the one that shows the view and reads no vertex data. The pass
// must be the one it is drawn in, and the layout must fit the shaders.
VkPipeline MakePipeline(VkRenderPass pass, VkPipelineLayout layout, VkShaderModule vs, VkShaderModule fs,
                        const PipelineKey* scene, const CompositeKey* composite = nullptr)
{
    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vs;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fs;
    stages[1].pName = "main";
    const VkVertexInputBindingDescription binding = {0, 36, VK_VERTEX_INPUT_RATE_VERTEX};
    // Offsets into the 36-byte vertex: three floats at 0, two floats at 12, four colour bytes at
    // 20 and ints at 24, 28 and 32, which end the vertex at 36. The first number of each entry is
    // the shader location.
    const VkVertexInputAttributeDescription attributes[6] = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 0, VK_FORMAT_R32G32_SFLOAT, 12},
        {2, 0, VK_FORMAT_R8G8B8A8_UNORM, 20},  {3, 0, VK_FORMAT_R32_SINT, 24},
        {4, 0, VK_FORMAT_R32_SINT, 28},        {5, 0, VK_FORMAT_R32_SINT, 32}};
    const VkVertexInputBindingDescription quadBinding = {0, sizeof(replay::QuadVertex),
                                                         VK_VERTEX_INPUT_RATE_VERTEX};
    // The quad corner has two floats at 0, two floats at 8 and four colour bytes at 16. The stride
    // comes from sizeof, but the offsets are written out and must follow any change to the struct.
    const VkVertexInputAttributeDescription quadAttributes[3] = {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0},
                                                                 {1, 0, VK_FORMAT_R32G32_SFLOAT, 8},
                                                                 {2, 0, VK_FORMAT_R8G8B8A8_UNORM, 16}};
    // Left at zero counts when neither key is given: the show shader then has no attributes and is
    // drawn with four bare vertices.
    VkPipelineVertexInputStateCreateInfo vin = {VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    if (scene)
    {
        vin.vertexBindingDescriptionCount = 1;
        vin.pVertexBindingDescriptions = &binding;
        vin.vertexAttributeDescriptionCount = 6;
        vin.pVertexAttributeDescriptions = attributes;
    }
    else if (composite)
    {
        vin.vertexBindingDescriptionCount = 1;
        vin.pVertexBindingDescriptions = &quadBinding;
        vin.vertexAttributeDescriptionCount = 3;
        vin.pVertexAttributeDescriptions = quadAttributes;
    }
    VkPipelineInputAssemblyStateCreateInfo ia = {VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    // Quads and the shown view are four-corner strips. Clusters are lists: lines for primitive 1,
    // triangles for anything else.
    ia.topology = !scene                  ? VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP
                  : scene->primitive == 1 ? VK_PRIMITIVE_TOPOLOGY_LINE_LIST
                                          : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo vp = {VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // The counts are needed even though the rectangles themselves are dynamic and set while
    // recording.
    vp.viewportCount = vp.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rs = {VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    rs.cullMode = scene && scene->culling ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
    // The view pass uses a viewport of negative height, which turns y up as in OpenGL, so
    // counter-clockwise stays the front face and GL_BACK culling has its match.
    rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    rs.lineWidth = 1.f;
    VkPipelineMultisampleStateCreateInfo ms = {VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineDepthStencilStateCreateInfo ds = {VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    // Depth writing is left at zero, which is off: clusters are tested but do not write depth, so
    // their order decides the picture.
    ds.depthTestEnable = scene && scene->depthTest ? VK_TRUE : VK_FALSE;
    ds.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    VkPipelineColorBlendAttachmentState blend = {};
    blend.colorWriteMask = 0xF;
    // Clusters always blend, also with the entry that has two zero factors. A composite quad
    // blends if its key says so, and the shown view simply overwrites.
    if (scene || (composite && composite->blend))
    {
        // The mask keeps the entry within the four rows of kBlend, so 6 becomes 2. A blended quad
        // takes entry 0, source alpha over one minus source alpha.
        const int entry = scene ? scene->blend & 3 : 0;
        // The blend operations stay at zero, which is add.
        blend.blendEnable = VK_TRUE;
        blend.srcColorBlendFactor = kBlend[entry][0];
        blend.dstColorBlendFactor = kBlend[entry][1];
        // Leaves alpha 0 in each pixel a cluster covers, against the 1 of the clear. The count of
        // drawn pixels at the end uses this.
        blend.srcAlphaBlendFactor = blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    }
    VkPipelineColorBlendStateCreateInfo cb = {VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    cb.attachmentCount = 1;
    cb.pAttachments = &blend;
    // With these two dynamic a pipeline does not depend on the window or view size, but the
    // command buffer must set both before it draws.
    const VkDynamicState dynamic[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dy = {VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dy.dynamicStateCount = 2;
    dy.pDynamicStates = dynamic;
    VkGraphicsPipelineCreateInfo pi = {VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    pi.stageCount = 2;
    pi.pStages = stages;
    pi.pVertexInputState = &vin;
    pi.pInputAssemblyState = &ia;
    pi.pViewportState = &vp;
    pi.pRasterizationState = &rs;
    pi.pMultisampleState = &ms;
    pi.pDepthStencilState = &ds;
    pi.pColorBlendState = &cb;
    pi.pDynamicState = &dy;
    pi.layout = layout;
    pi.renderPass = pass;
    VkPipeline p;
    // This can take the driver a long time, so main makes its pipelines before the clock starts.
    CHECK(vkCreateGraphicsPipelines(g_device, VK_NULL_HANDLE, 1, &pi, nullptr, &p));
    return p;
}

// Makes the pass that draws the view (offscreen, colour and depth) or the pass that draws the
// window (colour alone). The pass itself clears the attachments and changes their layouts, so the
// frame loop records no barriers.
VkRenderPass MakePass(VkFormat colour, VkFormat depth, bool offscreen)
{
    VkAttachmentDescription a[2] = {};
    a[0].format = colour;
    a[0].samples = VK_SAMPLE_COUNT_1_BIT;
    a[0].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    a[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    a[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Undefined is accepted whatever layout the image is in, including that of a swapchain image
    // on its first use. The old contents are lost, which costs nothing as the pass clears.
    a[0].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The view ends ready to be sampled by the second pass; the window image ends ready to be
    // presented.
    a[0].finalLayout = offscreen ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    // Starts as a copy of the colour attachment, so samples and the initial layout stay alike;
    // what differs for depth is set below.
    a[1] = a[0];
    a[1].format = depth;
    a[1].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Depth is used within the pass and cleared by the next one, so it need not be kept.
    a[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    a[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    const VkAttachmentReference colourRef = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depthRef = {1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub = {};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &colourRef;
    // The window pass has no depth test, and its reference stays null to match the attachment
    // count of 1 below.
    sub.pDepthStencilAttachment = offscreen ? &depthRef : nullptr;
    const VkPipelineStageFlags attachments = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                                             VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                             VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    // In: the last frame's reads of the view and writes of the attachments
    // come first. Out: the view is read by the next pass's fragments.
    VkSubpassDependency dep[2] = {};
    dep[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dep[0].dstSubpass = 0;
    // The fragment stage is listed because an earlier frame may still be sampling the view. Such a
    // read needs to be finished but has no data to make visible, so no read access appears in the
    // source mask. The colour output stage also ties this to the semaphore wait of the submit.
    dep[0].srcStageMask = attachments | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dep[0].srcAccessMask =
        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dep[0].dstStageMask = attachments;
    dep[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                           VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT |
                           VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
    dep[1].srcSubpass = 0;
    dep[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dep[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dep[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // The transfer stage is there for the copy of the view after the last frame; the fragment
    // stage is for the second pass.
    dep[1].dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
    dep[1].dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT;
    VkRenderPassCreateInfo ci = {VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    ci.attachmentCount = offscreen ? 2 : 1;
    ci.pAttachments = a;
    ci.subpassCount = 1;
    ci.pSubpasses = &sub;
    ci.dependencyCount = 2;
    ci.pDependencies = dep;
    VkRenderPass pass;
    CHECK(vkCreateRenderPass(g_device, &ci, nullptr, &pass));
    return pass;
}
} // namespace

// Builds all Vulkan objects first, then records and submits the frames under the clock, and at the
// end copies the view back and compares it. The order of the set-up is fixed: window, instance,
// surface, device, swapchain, passes, then the pipelines that need the passes and layouts.
int main(int argc, char** argv)
{
    replay::Scene scene;
    int width = 0, height = 0, frames = 0;
    // A nonzero result becomes the exit code; otherwise the scene, window size and frame count are
    // filled in.
    if (const int failed = replay::ReadArguments(argc, argv, scene, width, height, frames))
        return failed;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "replay_vk: %s\n", SDL_GetError());
        return 1;
    }
    // The Vulkan flag is required for the two SDL_Vulkan calls below to work on this window.
    SDL_Window* window = SDL_CreateWindow("replay Vulkan", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width, height, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    if (!window)
    {
        std::fprintf(stderr, "replay_vk: %s\n", SDL_GetError());
        return 1;
    }
    // Instance, surface, device.
    unsigned extensionCount = 0;
    // Asked twice: the first call gives the count, the second fills the list. The Vulkan queries
    // below follow the same pattern.
    SDL_Vulkan_GetInstanceExtensions(window, &extensionCount, nullptr);
    std::vector<const char*> extensions(extensionCount);
    SDL_Vulkan_GetInstanceExtensions(window, &extensionCount, extensions.data());
    VkApplicationInfo app = {VK_STRUCTURE_TYPE_APPLICATION_INFO};
    // Version 1.1 has viewports of negative height in its core, which the view pass relies on.
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo ici = {VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ici.pApplicationInfo = &app;
    ici.enabledExtensionCount = extensionCount;
    ici.ppEnabledExtensionNames = extensions.data();
    VkInstance instance;
    CHECK(vkCreateInstance(&ici, nullptr, &instance));
    VkSurfaceKHR surface;
    // The surface comes before the choice of a device, because that choice asks which queue family
    // can present to it.
    if (!SDL_Vulkan_CreateSurface(window, instance, &surface))
    {
        std::fprintf(stderr, "replay_vk: %s\n", SDL_GetError());
        return 1;
    }
    uint32_t gpuCount = 0;
    vkEnumeratePhysicalDevices(instance, &gpuCount, nullptr);
    std::vector<VkPhysicalDevice> gpus(gpuCount);
    vkEnumeratePhysicalDevices(instance, &gpuCount, gpus.data());
    bool found = false;
    // Takes the first device with a family that can both draw and present to this window. With one
    // family for both, a single queue does and the swapchain images need no sharing between
    // families.
    for (VkPhysicalDevice gpu : gpus)
    {
        uint32_t n = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(gpu, &n, nullptr);
        std::vector<VkQueueFamilyProperties> families(n);
        vkGetPhysicalDeviceQueueFamilyProperties(gpu, &n, families.data());
        // The test of found stops at the first match; without it a later family would replace the
        // one chosen.
        for (uint32_t i = 0; i < n && !found; i++)
        {
            VkBool32 present = VK_FALSE;
            vkGetPhysicalDeviceSurfaceSupportKHR(gpu, i, surface, &present);
            if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && present)
                g_gpu = gpu, g_family = i, found = true;
        }
        if (found)
            break;
    }
    if (!found)
    {
        std::fprintf(stderr, "replay_vk: no device presents to the window\n");
        return 1;
    }
    const float priority = 1.f;
    VkDeviceQueueCreateInfo qci = {VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qci.queueFamilyIndex = g_family;
    qci.queueCount = 1;
    qci.pQueuePriorities = &priority;
    const char* swapchainExtension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    VkDeviceCreateInfo dci = {VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qci;
    dci.enabledExtensionCount = 1;
    dci.ppEnabledExtensionNames = &swapchainExtension;
    CHECK(vkCreateDevice(g_gpu, &dci, nullptr, &g_device));
    vkGetDeviceQueue(g_device, g_family, 0, &g_queue);
    VkCommandPoolCreateInfo pci = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Lets the frame loop reset one command buffer by itself while the other one is still being
    // executed.
    pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pci.queueFamilyIndex = g_family;
    CHECK(vkCreateCommandPool(g_device, &pci, nullptr, &g_pool));

    // The swapchain: immediate presenting where there is one (no vsync).
    VkSurfaceCapabilitiesKHR caps;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(g_gpu, surface, &caps);
    uint32_t n = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(g_gpu, surface, &n, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(n);
    vkGetPhysicalDeviceSurfaceFormatsKHR(g_gpu, surface, &n, formats.data());
    // The first format offered is the fallback. The preferred one is a plain 8-bit format, so the
    // colours are stored without sRGB conversion.
    VkSurfaceFormatKHR format = formats[0];
    for (const VkSurfaceFormatKHR& f : formats)
        if (f.format == VK_FORMAT_B8G8R8A8_UNORM)
            format = f;
    vkGetPhysicalDeviceSurfacePresentModesKHR(g_gpu, surface, &n, nullptr);
    std::vector<VkPresentModeKHR> modes(n);
    vkGetPhysicalDeviceSurfacePresentModesKHR(g_gpu, surface, &n, modes.data());
    // FIFO is present on every implementation, so it is the starting point.
    VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
    // Immediate wins, then mailbox, then FIFO, whatever the order of the list. For mailbox,
    // immediate the mode goes to mailbox and then immediate; for immediate, mailbox the second is
    // refused because mode is no longer FIFO.
    for (VkPresentModeKHR m : modes)
        if (m == VK_PRESENT_MODE_IMMEDIATE_KHR ||
            (m == VK_PRESENT_MODE_MAILBOX_KHR && mode == VK_PRESENT_MODE_FIFO_KHR))
            mode = m;
    VkExtent2D extent = caps.currentExtent;
    // This width is the special value by which a surface says that the swapchain sets the size;
    // then the size from the command line is used.
    if (extent.width == 0xFFFFFFFFu)
        extent = {(uint32_t)width, (uint32_t)height};
    VkSwapchainCreateInfoKHR sci = {VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    sci.surface = surface;
    // Asks for one image above the minimum so that acquiring is less likely to wait. A maximum of
    // 0 means no limit: minimum 2 with maximum 0 gives 3, while minimum 2 with maximum 2 stays at
    // 2.
    sci.minImageCount =
        caps.maxImageCount ? std::min(caps.minImageCount + 1, caps.maxImageCount) : caps.minImageCount + 1;
    sci.imageFormat = format.format;
    sci.imageColorSpace = format.colorSpace;
    sci.imageExtent = extent;
    sci.imageArrayLayers = 1;
    sci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    sci.preTransform = caps.currentTransform;
    sci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    sci.presentMode = mode;
    sci.clipped = VK_TRUE;
    VkSwapchainKHR swapchain;
    CHECK(vkCreateSwapchainKHR(g_device, &sci, nullptr, &swapchain));
    // The driver may make more images than asked for, so the true count is read back.
    vkGetSwapchainImagesKHR(g_device, swapchain, &n, nullptr);
    std::vector<VkImage> swapImages(n);
    vkGetSwapchainImagesKHR(g_device, swapchain, &n, swapImages.data());

    // The view's target and the two passes.
    const VkFormat depthFormat = VK_FORMAT_D32_SFLOAT;
    // The usages cover its three roles: drawn by the first pass, sampled by the second, copied out
    // at the end. The two frames in flight share this one target, and the incoming dependency of
    // the view pass keeps their work on it in order.
    Image colour = MakeImage(VK_FORMAT_R8G8B8A8_UNORM, scene.width, scene.height,
                             VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                 VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                             VK_IMAGE_ASPECT_COLOR_BIT);
    Image depth = MakeImage(depthFormat, scene.width, scene.height,
                            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_IMAGE_ASPECT_DEPTH_BIT);
    VkRenderPass viewPass = MakePass(VK_FORMAT_R8G8B8A8_UNORM, depthFormat, true);
    // The depth format is not used here, as the window pass counts one attachment.
    VkRenderPass showPass = MakePass(format.format, depthFormat, false);
    VkFramebufferCreateInfo fci = {VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    // In the order of the attachments of the pass: 0 is colour, 1 is depth.
    const VkImageView viewAttachments[2] = {colour.view, depth.view};
    fci.renderPass = viewPass;
    fci.attachmentCount = 2;
    fci.pAttachments = viewAttachments;
    fci.width = (uint32_t)scene.width;
    fci.height = (uint32_t)scene.height;
    fci.layers = 1;
    VkFramebuffer viewFramebuffer;
    CHECK(vkCreateFramebuffer(g_device, &fci, nullptr, &viewFramebuffer));
    std::vector<VkFramebuffer> swapFramebuffers(swapImages.size());
    // One framebuffer for each swapchain image, as which image a frame gets is known only once it
    // is acquired.
    for (size_t i = 0; i < swapImages.size(); i++)
    {
        VkImageViewCreateInfo vi = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        vi.image = swapImages[i];
        vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vi.format = format.format;
        vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view;
        CHECK(vkCreateImageView(g_device, &vi, nullptr, &view));
        // The create info of the view is used again with pass, attachments and size replaced; its
        // layer count of 1 carries over.
        fci.renderPass = showPass;
        fci.attachmentCount = 1;
        fci.pAttachments = &view;
        fci.width = extent.width;
        fci.height = extent.height;
        CHECK(vkCreateFramebuffer(g_device, &fci, nullptr, &swapFramebuffers[i]));
    }

    // Textures, samplers, descriptors.
    std::vector<Image> textures;
    // Kept in the order of the capture, since draws, quads and the palette refer to textures by
    // index.
    for (const replay::Texture& t : scene.textures)
        textures.push_back(UploadTexture(t));
    // The three samplers differ only in their filter: the capture's choice for clusters, linear
    // for the view, nearest for the pictures. In Vulkan the filter is apart from the image, so one
    // texture can be sampled both ways.
    VkSamplerCreateInfo smi = {VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    smi.magFilter = smi.minFilter = scene.linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    smi.addressModeU = smi.addressModeV = smi.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    VkSampler sampler, viewSampler;
    CHECK(vkCreateSampler(g_device, &smi, nullptr, &sampler));
    smi.magFilter = smi.minFilter = VK_FILTER_LINEAR;
    CHECK(vkCreateSampler(g_device, &smi, nullptr, &viewSampler));
    // The composite's pictures are sampled nearest, as the program does.
    VkSampler pictureSampler;
    smi.magFilter = smi.minFilter = VK_FILTER_NEAREST;
    CHECK(vkCreateSampler(g_device, &smi, nullptr, &pictureSampler));
    VkDescriptorSetLayoutBinding bindings[4] = {};
    // Binding 0 is the block with the matrices, read by the vertex shader. Bindings 1 to 3 are the
    // table and the two textures, read by the fragment shader.
    bindings[0] = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr};
    for (uint32_t b = 1; b < 4; b++)
        bindings[b] = {b, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                       nullptr};
    VkDescriptorSetLayoutCreateInfo lci = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    lci.bindingCount = 4;
    lci.pBindings = bindings;
    VkDescriptorSetLayout sceneLayout, showLayout;
    CHECK(vkCreateDescriptorSetLayout(g_device, &lci, nullptr, &sceneLayout));
    const VkDescriptorSetLayoutBinding showBinding = {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                                      VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    lci.bindingCount = 1;
    lci.pBindings = &showBinding;
    CHECK(vkCreateDescriptorSetLayout(g_device, &lci, nullptr, &showLayout));
    const VkDescriptorSetLayoutBinding compositeBindings[2] = {
        {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    lci.bindingCount = 2;
    lci.pBindings = compositeBindings;
    VkDescriptorSetLayout compositeLayout;
    CHECK(vkCreateDescriptorSetLayout(g_device, &lci, nullptr, &compositeLayout));
    // Four 32-bit ints, the widths and heights of the two textures of a draw, the counterpart of
    // the pages uniform in the OpenGL replay.
    const VkPushConstantRange push = {VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16};
    VkPipelineLayoutCreateInfo plci = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    plci.setLayoutCount = 1;
    plci.pSetLayouts = &sceneLayout;
    plci.pushConstantRangeCount = 1;
    plci.pPushConstantRanges = &push;
    VkPipelineLayout sceneLayoutP, showLayoutP, compositeLayoutP;
    CHECK(vkCreatePipelineLayout(g_device, &plci, nullptr, &sceneLayoutP));
    plci.pSetLayouts = &showLayout;
    // The count stays 0 for the composite layout made next, so neither of the two takes push
    // constants.
    plci.pushConstantRangeCount = 0;
    CHECK(vkCreatePipelineLayout(g_device, &plci, nullptr, &showLayoutP));
    plci.pSetLayouts = &compositeLayout;
    CHECK(vkCreatePipelineLayout(g_device, &plci, nullptr, &compositeLayoutP));

    // Two matrices of 16 floats, 64 bytes each: projection at 0, modelView at 64. They are written
    // once, and since no frame changes them the frames in flight can share the buffer.
    Buffer viewBlock = MakeBuffer(128, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    std::memcpy(viewBlock.mapped, scene.projection, 64);
    std::memcpy((uint8_t*)viewBlock.mapped + 64, scene.modelView, 64);
    // One descriptor set per combination of table and pages the draws bind.
    std::map<std::tuple<int, int, int>, VkDescriptorSet> sets;
    // The keys are gathered first so that the pool can be sized. Equal combinations fall together:
    // draws with (0,1,1), (0,1,1) and (0,2,1) need two sets.
    for (const replay::Draw& d : scene.draws)
        sets[{d.table, d.textureA, d.textureB}] = VK_NULL_HANDLE;
    // And one per picture the composite's quads show.
    std::map<int, VkDescriptorSet> pictureSets;
    // A negative texture is a key like any other here and later becomes the set that shows the
    // view.
    for (const replay::Quad& q : scene.quads)
        pictureSets[q.texture] = VK_NULL_HANDLE;
    // The extra one is the set that shows the view alone. Three samplers a set is the most any
    // layout uses, so the pool sizes are an upper bound: 10 combinations and 3 pictures give 14
    // sets and room for 42 samplers.
    const uint32_t setCount = (uint32_t)(sets.size() + pictureSets.size()) + 1;
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, setCount},
                                           {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 3 * setCount}};
    VkDescriptorPoolCreateInfo dpci = {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    dpci.maxSets = setCount;
    dpci.poolSizeCount = 2;
    dpci.pPoolSizes = sizes;
    VkDescriptorPool descriptorPool;
    CHECK(vkCreateDescriptorPool(g_device, &dpci, nullptr, &descriptorPool));
    auto allocate = [&](VkDescriptorSetLayout layout)
    {
        VkDescriptorSetAllocateInfo ai = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        ai.descriptorPool = descriptorPool;
        ai.descriptorSetCount = 1;
        ai.pSetLayouts = &layout;
        VkDescriptorSet set;
        CHECK(vkAllocateDescriptorSets(g_device, &ai, &set));
        return set;
    };
    // set refers to the value in the map, so the assignment replaces the null handle put there
    // above.
    for (auto& [key, set] : sets)
    {
        set = allocate(sceneLayout);
        const VkDescriptorBufferInfo ubo = {viewBlock.buffer, 0, 128};
        const int units[3] = {std::get<0>(key), std::get<1>(key), std::get<2>(key)};
        VkDescriptorImageInfo images[3];
        VkWriteDescriptorSet writes[4] = {};
        // Write w goes to binding w: the matrices at 0, then the three images.
        for (int w = 0; w < 4; w++)
        {
            writes[w].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[w].dstSet = set;
            writes[w].dstBinding = (uint32_t)w;
            writes[w].descriptorCount = 1;
        }
        writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        writes[0].pBufferInfo = &ubo;
        for (int u = 0; u < 3; u++)
        {
            // The writes hold pointers into images until vkUpdateDescriptorSets has run, so the
            // array lives outside this loop. Image u goes to binding u + 1.
            images[u] = {sampler, textures[units[u]].view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
            writes[u + 1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            writes[u + 1].pImageInfo = &images[u];
        }
        vkUpdateDescriptorSets(g_device, 4, writes, 0, nullptr);
    }
    // Made even if the capture has quads and the set is never bound; the pool has counted it.
    VkDescriptorSet showSet = allocate(showLayout);
    {
        const VkDescriptorImageInfo image = {viewSampler, colour.view,
                                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet w = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = showSet;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        w.pImageInfo = &image;
        vkUpdateDescriptorSets(g_device, 1, &w, 0, nullptr);
    }

    for (auto& [picture, set] : pictureSets)
    {
        set = allocate(compositeLayout);
        // The palette is at binding 0 and the picture at 1, also for RGBA pictures, so all quads
        // share one layout. The view keeps its linear sampler when it appears among the quads.
        const VkDescriptorImageInfo images[2] = {
            {pictureSampler, textures[scene.palette].view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
            picture < 0
                ? VkDescriptorImageInfo{viewSampler, colour.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}
                : VkDescriptorImageInfo{pictureSampler, textures[picture].view,
                                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}};
        VkWriteDescriptorSet writes[2] = {};
        for (uint32_t w = 0; w < 2; w++)
        {
            writes[w].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[w].dstSet = set;
            writes[w].dstBinding = w;
            writes[w].descriptorCount = 1;
            writes[w].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            writes[w].pImageInfo = &images[w];
        }
        vkUpdateDescriptorSets(g_device, 2, writes, 0, nullptr);
    }

    // Pipelines: one per state the draws use.
    const VkShaderModule vs = Module(spirv_vert, sizeof spirv_vert);
    // The first index is linear and the second paletteOnly, in the order of the two digits in the
    // names. The OpenGL replay gets the same four variants from defines.
    const VkShaderModule fs[2][2] = {
        {Module(spirv_frag_0_0, sizeof spirv_frag_0_0), Module(spirv_frag_0_1, sizeof spirv_frag_0_1)},
        {Module(spirv_frag_1_0, sizeof spirv_frag_1_0), Module(spirv_frag_1_1, sizeof spirv_frag_1_1)}};
    std::map<PipelineKey, VkPipeline> pipelines;
    for (const replay::Draw& d : scene.draws)
    {
        // Flags are brought down to 0 or 1, so that two nonzero values do not make two pipelines.
        // The frame loop builds its key with the same expression; if the two differed, its lookup
        // would insert a null pipeline.
        const PipelineKey key = {d.paletteOnly ? 1 : 0, d.primitive == 1 ? 1 : 0, d.culling ? 1 : 0,
                                 d.depthTest ? 1 : 0, d.blend & 3};
        // Draws with a known state add nothing, so the map ends with one pipeline for each
        // distinct state and the frame loop creates none.
        if (!pipelines.count(key))
            pipelines[key] =
                MakePipeline(viewPass, sceneLayoutP, vs, fs[scene.linear ? 1 : 0][key.paletteOnly], &key);
    }
    // Both keys are left null, which gives a strip without vertex input and without blending.
    const VkPipeline show =
        MakePipeline(showPass, showLayoutP, Module(spirv_show_vert, sizeof spirv_show_vert),
                     Module(spirv_show_frag, sizeof spirv_show_frag), nullptr);
    const VkShaderModule compositeVs = Module(spirv_comp_vert, sizeof spirv_comp_vert);
    const VkShaderModule compositeFs[2] = {Module(spirv_comp_frag_0, sizeof spirv_comp_frag_0),
                                           Module(spirv_comp_frag_1, sizeof spirv_comp_frag_1)};
    // All four combinations are made, whether or not a quad uses them, so the frame loop can index
    // the table directly.
    VkPipeline compositePipelines[2][2];
    for (int palette = 0; palette < 2; palette++)
        for (int blend = 0; blend < 2; blend++)
        {
            const CompositeKey key = {palette, blend};
            compositePipelines[palette][blend] =
                MakePipeline(showPass, compositeLayoutP, compositeVs, compositeFs[palette], nullptr, &key);
        }
    // Computed once and copied to a buffer in each frame. The flag differs from the false of the
    // OpenGL replay; the window pass here uses a viewport of positive height, where y runs down.
    const std::vector<replay::QuadVertex> corners = replay::QuadVertices(scene, true);

    // Two frames in flight, each with its own arrays and command buffer.
    constexpr int kInFlight = 2;
    // A frame may write its buffers and command buffer only while the GPU is done with them. With
    // two sets the CPU can prepare one frame while the GPU works on the other.
    struct Frame
    {
        Buffer vertices, indices, corners;
        VkCommandBuffer cb;
        // Signalled when the GPU has finished the frame; the CPU waits on it before it uses this
        // slot again.
        VkFence done;
        // These order work on the GPU side: acquired holds drawing back until the window image is
        // free, rendered holds presenting back until drawing is done.
        VkSemaphore acquired, rendered;
    } inFlight[kInFlight];
    for (Frame& f : inFlight)
    {
        f.vertices = MakeBuffer(scene.vertices.size(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        f.indices = MakeBuffer(scene.indices.size() * 4, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
        f.corners = MakeBuffer(corners.size() * sizeof corners[0], VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        VkCommandBufferAllocateInfo ai = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        ai.commandPool = g_pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 1;
        CHECK(vkAllocateCommandBuffers(g_device, &ai, &f.cb));
        VkFenceCreateInfo fi = {VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        // Starts signalled, since the first use of each slot waits on the fence before anything
        // was submitted; otherwise that wait would not end.
        fi.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        CHECK(vkCreateFence(g_device, &fi, nullptr, &f.done));
        VkSemaphoreCreateInfo si = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        CHECK(vkCreateSemaphore(g_device, &si, nullptr, &f.acquired));
        CHECK(vkCreateSemaphore(g_device, &si, nullptr, &f.rendered));
    }

    std::vector<double> times;
    auto last = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; frame++)
    {
        SDL_Event event;
        // Drains the queue to keep the window alive for the window system; the events themselves
        // are ignored.
        while (SDL_PollEvent(&event))
        {
        }
        // The slots alternate: frames 0, 2, 4 use the first and frames 1, 3, 5 the second.
        Frame& f = inFlight[frame % kInFlight];
        // Must come before the copies and the reset below, since the GPU may still be reading the
        // buffers this slot was last submitted with.
        vkWaitForFences(g_device, 1, &f.done, VK_TRUE, UINT64_MAX);
        // The fence has to be unsignalled again before it goes into the next submit.
        vkResetFences(g_device, 1, &f.done);
        uint32_t image = 0;
        // The index can be handed out before the image is free to be drawn on; the semaphore tells
        // the GPU when it is. The index has no fixed relation to the frame slot.
        CHECK(vkAcquireNextImageKHR(g_device, swapchain, UINT64_MAX, f.acquired, VK_NULL_HANDLE, &image));
        // The arrays do not change, but they are written anew in each frame as part of the work
        // measured, like the glBufferData calls of the OpenGL replay. The vertices are held as
        // bytes, so size() is the byte count.
        std::memcpy(f.vertices.mapped, scene.vertices.data(), scene.vertices.size());
        std::memcpy(f.indices.mapped, scene.indices.data(), scene.indices.size() * 4);
        std::memcpy(f.corners.mapped, corners.data(), corners.size() * sizeof corners[0]);
        VkCommandBuffer cb = f.cb;
        vkResetCommandBuffer(cb, 0);
        VkCommandBufferBeginInfo bi = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(cb, &bi);
        // One value per attachment, in the order of the pass: colour, then depth.
        VkClearValue clears[2] = {};
        // The alpha of 1 marks untouched pixels, since clusters leave alpha 0.
        clears[0].color = {{0.f, 0.f, 0.f, 1.f}};
        // The far end of the depth range. As clusters do not write depth, it stays at this value
        // throughout the pass.
        clears[1].depthStencil = {1.f, 0};
        VkRenderPassBeginInfo rbi = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
        rbi.renderPass = viewPass;
        rbi.framebuffer = viewFramebuffer;
        rbi.renderArea.extent = {(uint32_t)scene.width, (uint32_t)scene.height};
        rbi.clearValueCount = 2;
        rbi.pClearValues = clears;
        vkCmdBeginRenderPass(cb, &rbi, VK_SUBPASS_CONTENTS_INLINE);
        // Flipped: the captured matrices are OpenGL's, y up.
        const VkViewport viewport = {0.f, (float)scene.height, (float)scene.width, -(float)scene.height, 0.f,
                                     1.f};
        // The start at the bottom edge and the negative height put clip y = 1 on row 0 and y = -1
        // on the last edge: for a height of 480 they map to 0 and 480.
        vkCmdSetViewport(cb, 0, 1, &viewport);
        vkCmdSetScissor(cb, 0, 1, &rbi.renderArea);
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cb, 0, 1, &f.vertices.buffer, &offset);
        vkCmdBindIndexBuffer(cb, f.indices.buffer, 0, VK_INDEX_TYPE_UINT32);
        // A fresh command buffer has nothing bound, so the tracking starts at null and the first
        // draw binds both. After that only changes are recorded.
        VkPipeline bound = VK_NULL_HANDLE;
        VkDescriptorSet boundSet = VK_NULL_HANDLE;
        for (const replay::Draw& d : scene.draws)
        {
            const PipelineKey key = {d.paletteOnly ? 1 : 0, d.primitive == 1 ? 1 : 0, d.culling ? 1 : 0,
                                     d.depthTest ? 1 : 0, d.blend & 3};
            // The key was entered for every draw before the loop, so this finds a pipeline and
            // does not insert.
            const VkPipeline p = pipelines[key];
            if (p != bound)
                vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, bound = p);
            const VkDescriptorSet set = sets[{d.table, d.textureA, d.textureB}];
            // A bound set stays in force when the pipeline changes, as all cluster pipelines share
            // one layout.
            if (set != boundSet)
                vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, sceneLayoutP, 0, 1,
                                        &(boundSet = set), 0, nullptr);
            const replay::Texture &a = scene.textures[d.textureA], &b = scene.textures[d.textureB];
            const int32_t pages[4] = {a.width, a.height, b.width, b.height};
            // Recorded for each draw, whether or not the textures changed; the 16 bytes match the
            // range in the layout.
            vkCmdPushConstants(cb, sceneLayoutP, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16, pages);
            // The first index counts indices, not bytes as in glDrawElements.
            vkCmdDrawIndexed(cb, (uint32_t)d.indexCount, 1, (uint32_t)d.firstIndex, 0, 0);
        }
        // The end of the pass moves the view to the shader-read layout, and its outgoing
        // dependency lets the next pass sample it.
        vkCmdEndRenderPass(cb);
        // The window cleared, then the composite (or the view) over it.
        rbi.renderPass = showPass;
        // Chosen by the acquired image, not by the frame slot.
        rbi.framebuffer = swapFramebuffers[image];
        rbi.renderArea.extent = extent;
        // All zero, so the window starts transparent black, the same clear as in the OpenGL
        // replay.
        const VkClearValue clear = {};
        rbi.clearValueCount = 1;
        rbi.pClearValues = &clear;
        vkCmdBeginRenderPass(cb, &rbi, VK_SUBPASS_CONTENTS_INLINE);
        const VkViewport whole = {0.f, 0.f, (float)extent.width, (float)extent.height, 0.f, 1.f};
        // Replaces the flipped viewport of the view pass; without it the quads would be drawn
        // upside down and at the size of the view.
        vkCmdSetViewport(cb, 0, 1, &whole);
        vkCmdSetScissor(cb, 0, 1, &rbi.renderArea);
        // A capture without quads shows the view here, and the quad loop below then has nothing to
        // do.
        if (scene.quads.empty())
        {
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, show);
            vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, showLayoutP, 0, 1, &showSet, 0,
                                    nullptr);
            vkCmdDraw(cb, 4, 1, 0, 0);
        }
        vkCmdBindVertexBuffers(cb, 0, 1, &f.corners.buffer, &offset);
        // The clusters used other pipelines and another layout, so the tracking starts over for
        // the quads.
        bound = VK_NULL_HANDLE;
        boundSet = VK_NULL_HANDLE;
        for (size_t i = 0; i < scene.quads.size(); i++)
        {
            const replay::Quad& q = scene.quads[i];
            const VkPipeline p = compositePipelines[q.palette ? 1 : 0][q.blend ? 1 : 0];
            if (p != bound)
                vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, bound = p);
            const VkDescriptorSet set = pictureSets[q.texture];
            if (set != boundSet)
                vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, compositeLayoutP, 0, 1,
                                        &(boundSet = set), 0, nullptr);
            // The capture's scissor is bottom-up.
            VkRect2D scissor = rbi.renderArea;
            // Vulkan measures the scissor from the top: in a window 600 high, a scissor with y 100
            // and height 200 starts at 600 - 300 = 300. The offsets are held at 0 or above because
            // Vulkan allows no negative ones. A negative width means no scissor.
            if (q.scissor[2] >= 0)
                scissor = {{std::max(q.scissor[0], 0),
                            std::max((int32_t)extent.height - (q.scissor[1] + q.scissor[3]), 0)},
                           {(uint32_t)q.scissor[2], (uint32_t)std::max(q.scissor[3], 0)}};
            // Set for every quad, so one without a scissor gets the whole window back after one
            // that had it.
            vkCmdSetScissor(cb, 0, 1, &scissor);
            // Four corners a quad, in the order of the quads: quad 3 starts at vertex 12.
            vkCmdDraw(cb, 4, 1, (uint32_t)(4 * i), 0);
        }
        vkCmdEndRenderPass(cb);
        vkEndCommandBuffer(cb);
        // The wait stops colour output alone, so vertex work can begin before the window image is
        // free. The incoming dependency of the window pass names the same stage, which puts its
        // layout change after the wait.
        const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubmitInfo si = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
        si.waitSemaphoreCount = 1;
        si.pWaitSemaphores = &f.acquired;
        si.pWaitDstStageMask = &waitStage;
        si.commandBufferCount = 1;
        si.pCommandBuffers = &cb;
        si.signalSemaphoreCount = 1;
        si.pSignalSemaphores = &f.rendered;
        // The fence goes with this submit and is signalled when all of the frame has run, which
        // frees the slot for the frame after next.
        CHECK(vkQueueSubmit(g_queue, 1, &si, f.done));
        VkPresentInfoKHR pi = {VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
        // Presenting waits on the GPU for the drawing to end; the CPU goes on at once.
        pi.waitSemaphoreCount = 1;
        pi.pWaitSemaphores = &f.rendered;
        pi.swapchainCount = 1;
        pi.pSwapchains = &swapchain;
        pi.pImageIndices = &image;
        vkQueuePresentKHR(g_queue, &pi);
        const auto now = std::chrono::steady_clock::now();
        // The first interval began before the loop and is left out, so 100 frames give 99 times.
        // With two frames in flight an interval is the pace of the loop, not the time one frame
        // takes from start to finish.
        if (frame > 0)
            times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    // Frames may still be running after the loop. The wait lies outside the recorded times and
    // ensures that the view holds the last frame.
    vkDeviceWaitIdle(g_device);

    // The pixels the view holds (not the cleared black), as the capture
    // counted the program's.
    Buffer readBack =
        MakeBuffer((VkDeviceSize)scene.width * scene.height * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    RunOnce(
        [&](VkCommandBuffer cb)
        {
            // The view pass left the image in the shader-read layout, so that is the old layout
            // named here.
            Barrier(cb, colour.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                    VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                    VK_PIPELINE_STAGE_TRANSFER_BIT);
            // Tightly packed rows again, so the buffer holds width x height x 4 bytes, the size it
            // was made with.
            VkBufferImageCopy copy = {};
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.imageExtent = {(uint32_t)scene.width, (uint32_t)scene.height, 1};
            vkCmdCopyImageToBuffer(cb, colour.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readBack.buffer, 1,
                                   &copy);
        });
    // Points straight into the mapped buffer, so the inversion below changes the bytes that are
    // counted and compared.
    uint8_t* pixels = static_cast<uint8_t*>(readBack.mapped);
    // The wrong side: the minimal program's picture inverted.
    if (zulbench::WrongSide("program.replay_vk"))
        for (size_t i = 0; i < (size_t)scene.width * scene.height * 4; i++)
            pixels[i] ^= 0xFF;
    long drawn = 0;
    // Steps over whole pixels and counts those that differ from the clear value (0, 0, 0, 255).
    // Black drawn by a cluster has alpha 0 and so counts too.
    for (size_t i = 0; i < (size_t)scene.width * scene.height * 4; i += 4)
        drawn += pixels[i] || pixels[i + 1] || pixels[i + 2] || pixels[i + 3] != 255;
    const long differing = replay::DifferentPixels(scene, pixels);
    // The present mode is reported because mailbox and FIFO, both printed as "not immediate", can
    // pace the frames differently from immediate presenting.
    std::printf(
        "replay: %zu draws, %zu primitives, %zu vertices, %d x %d view, %zu composite quads, %zu pipelines, "
        "%s; pixels drawn: program %d, minimal %ld, differing from the program's %ld; program draws not "
        "replayed: %d models, %d voxel objects\n",
        scene.draws.size(), scene.Primitives(), scene.VertexCount(), scene.width, scene.height,
        scene.quads.size(), pipelines.size(),
        mode == VK_PRESENT_MODE_IMMEDIATE_KHR ? "immediate" : "not immediate", scene.enginePixels, drawn,
        differing, scene.models, scene.voxels);
    // A replay that drew another picture times other work: no figure.
    replay::RequireSamePicture("program.replay_vk", scene, differing);
    std::printf("frame_ms %.6g\n", replay::MedianMs(times));
    // _Exit does not flush the standard streams, so without this the printed figure could be lost
    // when the output goes to a pipe or a file.
    std::fflush(stdout);
    // The driver's threads and the window go with the process.
    std::_Exit(0);
}
