// SPIR-V reflection through the spirv-cross C interface.
#include "zulEngine/source/rhi/vulkan/vkShaderReflect.h"

#include <algorithm>

#include <spirv_cross_c.h>

namespace
{
// Owns the spirv-cross context for one Reflect call. The parsed module, the compiler, the resource
// lists and the strings fetched from them live in that context and are freed with it on each
// return path, so whatever goes into the result has to be copied before the function ends.
struct Context
{
    spvc_context ctx = nullptr;
    ~Context()
    {
        if (ctx)
            spvc_context_destroy(ctx);
    }
};

// The result is false on each call, so a caller can set the error and leave in one statement. Pass
// a null ctx when the library has no message to add: the error is then just the text, while with a
// context it becomes "unreadable SPIR-V: " followed by the library's last message.
bool Fail(zulVKReflection& out, spvc_context ctx, const char* what)
{
    out.error = what;
    if (ctx)
    {
        out.error += ": ";
        out.error += spvc_context_get_last_error_string(ctx);
    }
    return false;
}
} // namespace

bool zulVK::Reflect(const u32* code, size_t wordCount, zulVKReflection& out)
{
    // Starting empty keeps a reused result from mixing two modules. The code is copied only in the
    // last step, so after a failure Empty() is true even if some bindings were already listed.
    out.Clear();
    // A module starts with its magic number and a five-word header.
    if (!code || wordCount < 5 || code[0] != 0x07230203u)
        return Fail(out, nullptr, "not SPIR-V");
    // The reflection library trusts the module's structure: check the
    // header and that every instruction's word count stays inside the code.
    const u32 bound = code[3];
    // The fourth header word is the id bound and the fifth is reserved as zero. The largest bound
    // accepted is 1 << 22, which is 4194304.
    if (code[4] != 0 || bound == 0 || bound > (1u << 22))
        return Fail(out, nullptr, "bad SPIR-V header");
    for (size_t at = 5; at < wordCount;)
    {
        // The high half of an instruction's first word is its length, that word included:
        // 0x0004003B >> 16 gives 4. A length of 0 would keep the loop in place for ever, and
        // comparing with what is left (wordCount 12, at 10, length 3 > 2 fails) avoids an
        // overflowing sum.
        const u32 words = code[at] >> 16;
        if (words == 0 || words > wordCount - at)
            return Fail(out, nullptr, "bad SPIR-V instruction length");
        at += words;
    }
    if (!ValidateSpirv(code, wordCount))
        return Fail(out, nullptr, "invalid SPIR-V");
    Context c;
    if (spvc_context_create(&c.ctx) != SPVC_SUCCESS)
        return Fail(out, nullptr, "no reflection context");
    spvc_parsed_ir ir = nullptr;
    if (spvc_context_parse_spirv(c.ctx, code, wordCount, &ir) != SPVC_SUCCESS)
        return Fail(out, c.ctx, "unreadable SPIR-V");
    spvc_compiler compiler = nullptr;
    // The compiler takes the parsed module over, so ir must not be used after this call.
    if (spvc_context_create_compiler(c.ctx, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS)
        return Fail(out, c.ctx, "no reflection compiler");
    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
        return Fail(out, c.ctx, "no resources");

    struct Kind
    {
        spvc_resource_type type;
        VkDescriptorType descriptor;
    };
    // The two libraries use "sampled image" differently: in spirv-cross it is an image combined
    // with its sampler, in Vulkan an image alone, hence the crossed names in the second and third
    // rows. Resources of a kind without a row here, such as push constants, do not appear among
    // the bindings.
    const Kind kinds[] = {
        {SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
        {SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
        {SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE},
        {SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, VK_DESCRIPTOR_TYPE_SAMPLER},
        {SPVC_RESOURCE_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
        {SPVC_RESOURCE_TYPE_STORAGE_IMAGE, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},
        {SPVC_RESOURCE_TYPE_SUBPASS_INPUT, VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT},
    };
    for (const Kind& k : kinds)
    {
        const spvc_reflected_resource* list = nullptr;
        size_t count = 0;
        if (spvc_resources_get_resource_list_for_type(resources, k.type, &list, &count) != SPVC_SUCCESS)
            return Fail(out, c.ctx, "no resource list");
        for (size_t i = 0; i < count; ++i)
        {
            zulVKReflectedBinding b;
            b.set = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
            b.binding = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
            b.type = k.descriptor;
            b.name = list[i].name ? list[i].name : "";
            if (k.type == SPVC_RESOURCE_TYPE_UNIFORM_BUFFER)
            {
                const char* typeName = spvc_compiler_get_name(compiler, list[i].base_type_id);
                b.blockName = typeName ? typeName : "";
                spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].base_type_id);
                size_t size = 0;
                if (spvc_compiler_get_declared_struct_size(compiler, type, &size) == SPVC_SUCCESS)
                    b.blockSize = (u32)size;
                // Offsets are in bytes from the start of the block: a mat4 followed by a vec4
                // gives the offsets 0 and 64 in a block of 80 bytes.
                const unsigned n = spvc_type_get_num_member_types(type);
                for (unsigned m = 0; m < n; ++m)
                {
                    zulVKReflectedMember member;
                    const char* name = spvc_compiler_get_member_name(compiler, list[i].base_type_id, m);
                    member.name = name ? name : "";
                    unsigned offset = 0;
                    spvc_compiler_type_struct_member_offset(compiler, type, m, &offset);
                    member.offset = offset;
                    b.members.push_back(member);
                }
            }
            out.bindings.push_back(b);
        }
    }
    // Bindings were gathered kind by kind, so they need sorting before use. The loop that follows
    // relies on it too: it compares only with the last set stored, so equal sets must be
    // neighbours. Bindings in sets 0, 0 and 2 give the sets 0 and 2; gaps are not filled.
    std::sort(out.bindings.begin(), out.bindings.end(),
              [](const zulVKReflectedBinding& a, const zulVKReflectedBinding& b)
              { return a.set != b.set ? a.set < b.set : a.binding < b.binding; });
    for (const zulVKReflectedBinding& b : out.bindings)
        if (out.sets.empty() || out.sets.back() != b.set)
            out.sets.push_back(b.set);

    const spvc_reflected_resource* inputs = nullptr;
    size_t inputCount = 0;
    // Unlike the descriptor lists, a failure here does not fail the reflection; the inputs just
    // stay empty. Built-in variables such as the vertex index are not in this list.
    if (spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &inputs,
                                                  &inputCount) == SPVC_SUCCESS)
        for (size_t i = 0; i < inputCount; ++i)
            out.inputs.push_back({spvc_compiler_get_decoration(compiler, inputs[i].id, SpvDecorationLocation),
                                  inputs[i].name ? inputs[i].name : ""});
    std::sort(out.inputs.begin(), out.inputs.end(),
              [](const zulVKReflectedInput& a, const zulVKReflectedInput& b)
              { return a.location < b.location; });
    out.code.assign(code, code + wordCount);
    return true;
}
