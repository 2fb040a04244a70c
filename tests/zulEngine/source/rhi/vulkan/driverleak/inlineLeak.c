/* The software driver's own leak, shown on its own: one pipeline whose vertex
   shader branches on a uniform, drawn once per block of a uniform buffer (N
   draws, 2 when not given); everything made is destroyed before the end. The
   driver compiles a copy of the shader for each draw and keeps it. Exits 77
   when lavapipe is not the first device. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vulkan/vulkan.h>
#include "inlineVert.h"
#include "plainFrag.h"

/* Evaluates the call once, prints its text with the result and returns 1 from the enclosing
   function, so it fits only functions that return int. Any non-zero result counts as failure,
   including Vulkan's positive status codes such as VK_INCOMPLETE. The do-while makes it a single
   statement. */
#define CHECK(x)                                                                                             \
    do                                                                                                       \
    {                                                                                                        \
        VkResult r_ = (x);                                                                                   \
        if (r_)                                                                                              \
        {                                                                                                    \
            printf("%s: %d\n", #x, r_);                                                                      \
            return 1;                                                                                        \
        }                                                                                                    \
    } while (0)

/* Returns the first memory type that the resource allows (its bit is set in bits) and that has all
   the wanted flags. With bits of 6, type 0 is passed over and the search begins in effect at type
   1. A want of 0 accepts any allowed type. */
static uint32_t MemoryType(VkPhysicalDevice gpu, uint32_t bits, VkMemoryPropertyFlags want)
{
    VkPhysicalDeviceMemoryProperties p;
    vkGetPhysicalDeviceMemoryProperties(gpu, &p);
    for (uint32_t i = 0; i < p.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (p.memoryTypes[i].propertyFlags & want) == want)
            return i;
    return 0;
}

int main(int argc, char** argv)
{
    /* The count sets the size of the uniform buffer, the number of blocks filled and the number of
       draws. These must stay equal, as draw i reads block i. */
    const int draws = argc > 1 ? atoi(argv[1]) : 2;
    /* Held to the end, as the test binaries and the program hold the GPU
       drivers: unloaded by the instance's end, the driver's static blocks
       would be reported as direct leaks of no library, hiding the copies
       this program is about among them. */
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    /* The fields not named are zero: no layers, no extensions and no application info, which
       Vulkan treats as a request for version 1.0. */
    VkInstanceCreateInfo ii = {VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    VkInstance inst;
    CHECK(vkCreateInstance(&ii, NULL, &inst));
    /* Room for one device, so only the first is looked at. When there are more, the enumeration
       returns VK_INCOMPLETE, a non-zero result that CHECK would take for a failure; this is why
       the call stands without it. */
    uint32_t n = 1;
    VkPhysicalDevice gpu = VK_NULL_HANDLE;
    vkEnumeratePhysicalDevices(inst, &n, &gpu);
    /* Zeroed so that the name test below also works when no device was found: the name is then
       empty, does not contain "llvmpipe", and the program leaves by the same path. */
    VkPhysicalDeviceProperties props = {0};
    if (gpu)
        vkGetPhysicalDeviceProperties(gpu, &props);
    /* Lavapipe reports its device under the name of the rasteriser it is built on, llvmpipe. */
    if (!strstr(props.deviceName, "llvmpipe"))
    {
        printf("no lavapipe device\n");
        vkDestroyInstance(inst, NULL);
        /* Differs from the 1 that CHECK returns, so a caller can tell a missing driver from a
           Vulkan call that failed. */
        return 77;
    }
    float prio = 1.0f;
    /* One queue from family 0, taken without a query. The name check above has already narrowed
       the device to lavapipe, whose first family can draw. */
    VkDeviceQueueCreateInfo qi = {VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO, NULL, 0, 0, 1, &prio};
    VkDeviceCreateInfo di = {VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    di.queueCreateInfoCount = 1;
    di.pQueueCreateInfos = &qi;
    VkDevice dev;
    CHECK(vkCreateDevice(gpu, &di, NULL, &dev));
    VkQueue queue;
    vkGetDeviceQueue(dev, 0, 0, &queue);

    /* The target: a 64 x 64 colour image. */
    VkImageCreateInfo imi = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    imi.imageType = VK_IMAGE_TYPE_2D;
    imi.format = VK_FORMAT_R8G8B8A8_UNORM;
    imi.extent = (VkExtent3D){64, 64, 1};
    imi.mipLevels = imi.arrayLayers = 1;
    imi.samples = VK_SAMPLE_COUNT_1_BIT;
    /* Colour attachment is the only use: the image is never copied or read back, since what counts
       is that the draws run, not what they paint. */
    imi.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    VkImage image;
    CHECK(vkCreateImage(dev, &imi, NULL, &image));
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(dev, image, &req);
    /* Filled here for the image, with no special memory flags wanted, and used again for the
       uniform buffer with a new size and type. */
    VkMemoryAllocateInfo mi = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, NULL, req.size,
                               MemoryType(gpu, req.memoryTypeBits, 0)};
    VkDeviceMemory imageMemory;
    CHECK(vkAllocateMemory(dev, &mi, NULL, &imageMemory));
    /* The memory has to be bound before the view is made, because a view may not be created on an
       image without memory. */
    vkBindImageMemory(dev, image, imageMemory, 0);
    VkImageViewCreateInfo vi = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vi.image = image;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = imi.format;
    vi.subresourceRange = (VkImageSubresourceRange){VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view;
    CHECK(vkCreateImageView(dev, &vi, NULL, &view));

    /* The clear on load makes the old contents irrelevant, so the image can start from the
       undefined layout. It ends in the attachment layout because nothing uses it after the pass. */
    VkAttachmentDescription att = {0,
                                   imi.format,
                                   VK_SAMPLE_COUNT_1_BIT,
                                   VK_ATTACHMENT_LOAD_OP_CLEAR,
                                   VK_ATTACHMENT_STORE_OP_STORE,
                                   VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                   VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                   VK_IMAGE_LAYOUT_UNDEFINED,
                                   VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference ref = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    /* One colour attachment and no depth, which is why the pipeline below needs no depth-stencil
       state. */
    VkSubpassDescription sub = {0, VK_PIPELINE_BIND_POINT_GRAPHICS, 0, NULL, 1, &ref};
    VkRenderPassCreateInfo rpi = {VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO, NULL, 0, 1, &att, 1, &sub};
    VkRenderPass pass;
    CHECK(vkCreateRenderPass(dev, &rpi, NULL, &pass));
    VkFramebufferCreateInfo fbi = {
        VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO, NULL, 0, pass, 1, &view, 64, 64, 1};
    VkFramebuffer fb;
    CHECK(vkCreateFramebuffer(dev, &fbi, NULL, &fb));

    /* The uniform: one dynamic uniform buffer, a block per draw. */
    VkDescriptorSetLayoutBinding b = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1,
                                      VK_SHADER_STAGE_VERTEX_BIT};
    VkDescriptorSetLayoutCreateInfo dli = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO, NULL, 0, 1,
                                           &b};
    VkDescriptorSetLayout setLayout;
    CHECK(vkCreateDescriptorSetLayout(dev, &dli, NULL, &setLayout));
    VkPipelineLayoutCreateInfo pli = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO, NULL, 0, 1, &setLayout};
    VkPipelineLayout layout;
    CHECK(vkCreatePipelineLayout(dev, &pli, NULL, &layout));
    VkBufferCreateInfo bi = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    /* Blocks are 256 bytes apart because a dynamic offset must be a multiple of the device's
       uniform alignment, and Vulkan allows that alignment to be at most 256. The cast makes the
       multiplication 64 bits wide. */
    bi.size = 256 * (VkDeviceSize)draws;
    bi.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    VkBuffer ubo;
    CHECK(vkCreateBuffer(dev, &bi, NULL, &ubo));
    vkGetBufferMemoryRequirements(dev, ubo, &req);
    mi.allocationSize = req.size;
    /* Host-visible so that it can be mapped, and coherent so that the values written below need no
       flush before the draws read them. */
    mi.memoryTypeIndex = MemoryType(
        gpu, req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkDeviceMemory uboMemory;
    CHECK(vkAllocateMemory(dev, &mi, NULL, &uboMemory));
    vkBindBufferMemory(dev, ubo, uboMemory, 0);
    float* values;
    CHECK(vkMapMemory(dev, uboMemory, 0, VK_WHOLE_SIZE, 0, (void**)&values));
    /* Clears the whole buffer first, so the uniforms not set below read as zero in each block. */
    memset(values, 0, bi.size);
    for (int i = 0; i < draws; ++i)
    {
        /* 64 floats make one 256-byte block, and float 48 is byte 192 within it. For i = 1 the
           index is 112, which is byte 448, and the value 1.25. Each block gets a different value
           here. */
        values[64 * i + 48] = 0.25f + (float)i; /* uSize */
        values[64 * i + 49] = 1.0f;             /* uZScale: the branch never taken */
    }
    vkUnmapMemory(dev, uboMemory);
    /* Room for exactly one set with one descriptor, matching the single allocation below. */
    VkDescriptorPoolSize ps = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1};
    VkDescriptorPoolCreateInfo dpi = {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO, NULL, 0, 1, 1, &ps};
    VkDescriptorPool descriptorPool;
    CHECK(vkCreateDescriptorPool(dev, &dpi, NULL, &descriptorPool));
    VkDescriptorSetAllocateInfo dai = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO, NULL, descriptorPool,
                                       1, &setLayout};
    VkDescriptorSet set;
    CHECK(vkAllocateDescriptorSets(dev, &dai, &set));
    /* The range is one block, not the whole buffer, because the dynamic offset is added to it.
       With two draws the last one covers bytes 256 to 511, which ends exactly at the buffer's end. */
    VkDescriptorBufferInfo dbi = {ubo, 0, 256};
    VkWriteDescriptorSet w = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,    NULL, set, 0, 0, 1,
                              VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, NULL, &dbi};
    /* Done before the set is bound in the command buffer; updating it after that would invalidate
       the recorded commands. */
    vkUpdateDescriptorSets(dev, 1, &w, 0, NULL);

    /* The pipeline. */
    VkShaderModuleCreateInfo si = {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO, NULL, 0, sizeof(kVert),
                                   kVert};
    VkShaderModule vert, frag;
    CHECK(vkCreateShaderModule(dev, &si, NULL, &vert));
    /* The create info is used again for the fragment shader. The size is in bytes, so kVert and
       kFrag must be arrays here, not pointers. */
    si.codeSize = sizeof(kFrag);
    si.pCode = kFrag;
    CHECK(vkCreateShaderModule(dev, &si, NULL, &frag));
    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, NULL,
                                                  0, VK_SHADER_STAGE_VERTEX_BIT, vert, "main"},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, NULL,
                                                  0, VK_SHADER_STAGE_FRAGMENT_BIT, frag, "main"}};
    /* No bindings and no attributes, so the draws need no vertex buffer. */
    VkPipelineVertexInputStateCreateInfo vin = {VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    VkPipelineInputAssemblyStateCreateInfo ia = {VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO,
                                                 NULL, 0, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST};
    /* The viewport is fixed in the pipeline, with no dynamic state to set while recording. It
       matches the 64 x 64 target, and the scissor rectangle serves again as the render area. */
    VkViewport vp = {0, 0, 64, 64, 0, 1};
    VkRect2D sc = {{0, 0}, {64, 64}};
    VkPipelineViewportStateCreateInfo vps = {
        VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO, NULL, 0, 1, &vp, 1, &sc};
    VkPipelineRasterizationStateCreateInfo rs = {VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    /* Must be 1.0 even though no lines are drawn, since the wide-lines feature is not enabled. The
       zeros elsewhere mean filled polygons without culling. */
    rs.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo ms = {VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState cba = {0};
    /* Enables all four channels; left at zero, the mask would let no colour through. */
    cba.colorWriteMask = 0xF;
    VkPipelineColorBlendStateCreateInfo cb = {VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    cb.attachmentCount = 1;
    cb.pAttachments = &cba;
    VkGraphicsPipelineCreateInfo gpi = {VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    gpi.stageCount = 2;
    gpi.pStages = stages;
    gpi.pVertexInputState = &vin;
    gpi.pInputAssemblyState = &ia;
    gpi.pViewportState = &vps;
    gpi.pRasterizationState = &rs;
    gpi.pMultisampleState = &ms;
    gpi.pColorBlendState = &cb;
    gpi.layout = layout;
    gpi.renderPass = pass;
    VkPipeline pipeline;
    CHECK(vkCreateGraphicsPipelines(dev, VK_NULL_HANDLE, 1, &gpi, NULL, &pipeline));

    /* The draws, one per block of the buffer. */
    VkCommandPoolCreateInfo cpi = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO, NULL, 0, 0};
    VkCommandPool cmdPool;
    CHECK(vkCreateCommandPool(dev, &cpi, NULL, &cmdPool));
    VkCommandBufferAllocateInfo cai = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, NULL, cmdPool,
                                       VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
    VkCommandBuffer cmd;
    CHECK(vkAllocateCommandBuffers(dev, &cai, &cmd));
    VkCommandBufferBeginInfo cbi = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    CHECK(vkBeginCommandBuffer(cmd, &cbi));
    VkClearValue clear = {{{0, 0, 0, 1}}};
    VkRenderPassBeginInfo rbi = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO, NULL, pass, fb, sc, 1, &clear};
    vkCmdBeginRenderPass(cmd, &rbi, VK_SUBPASS_CONTENTS_INLINE);
    /* Bound once, outside the loop: all draws share this one pipeline, and only the uniform block
       changes between them. */
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    for (int i = 0; i < draws; ++i)
    {
        /* Selects block i: 0 for the first draw, 256 for the second. The stride must agree with
           the 64 floats used when the buffer was filled. */
        const uint32_t offset = 256u * (uint32_t)i;
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 1, &offset);
        vkCmdDraw(cmd, 3, 1, 0, 0);
    }
    vkCmdEndRenderPass(cmd);
    CHECK(vkEndCommandBuffer(cmd));
    VkSubmitInfo submit = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    CHECK(vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE));
    /* Waits for the draws to finish. The submit has no fence, and nothing they use may be
       destroyed while they are still running. */
    CHECK(vkQueueWaitIdle(queue));

    /* Everything destroyed, in reverse. */
    vkDestroyCommandPool(dev, cmdPool, NULL);
    vkDestroyPipeline(dev, pipeline, NULL);
    vkDestroyShaderModule(dev, frag, NULL);
    vkDestroyShaderModule(dev, vert, NULL);
    /* The descriptor set goes with its pool and needs no call of its own, just as the command
       buffer went with the command pool. */
    vkDestroyDescriptorPool(dev, descriptorPool, NULL);
    vkDestroyBuffer(dev, ubo, NULL);
    vkFreeMemory(dev, uboMemory, NULL);
    vkDestroyPipelineLayout(dev, layout, NULL);
    vkDestroyDescriptorSetLayout(dev, setLayout, NULL);
    vkDestroyFramebuffer(dev, fb, NULL);
    vkDestroyRenderPass(dev, pass, NULL);
    vkDestroyImageView(dev, view, NULL);
    vkDestroyImage(dev, image, NULL);
    vkFreeMemory(dev, imageMemory, NULL);
    /* The device comes after all objects made from it, and the instance after the device. */
    vkDestroyDevice(dev, NULL);
    vkDestroyInstance(inst, NULL);
    printf("%d draws done\n", draws);
    return 0;
}
