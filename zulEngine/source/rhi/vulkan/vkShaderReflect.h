// What a SPIR-V module declares, read once when the module is made: its
// descriptor bindings (set, binding number, type, and for a uniform block the
// block's type name, with its members' offsets), its stage inputs with their
// locations, and its own copy of the code (which the shader archive stores).
// Bindings are listed by set, then by binding number.
//
// Usage: zulVKReflection r; if (zulVK::Reflect(words, count, r)) for (auto& b : r.bindings) ...
#pragma once
#include <string>
#include <vector>

#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

struct zulVKReflectedMember
{
    std::string name;
    u32 offset = 0;
};

struct zulVKReflectedBinding
{
    u32 set = 0;
    u32 binding = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_MAX_ENUM;
    std::string name;      // the variable's name
    std::string blockName; // the block's type name (uniform blocks)
    u32 blockSize = 0;
    std::vector<zulVKReflectedMember> members;
};

struct zulVKReflectedInput
{
    u32 location = 0;
    std::string name;
};

struct zulVKReflection
{
    std::vector<u32> code;
    std::vector<zulVKReflectedBinding> bindings;
    std::vector<zulVKReflectedInput> inputs;
    // Distinct set numbers in order.
    std::vector<u32> sets;
    std::string error;

    bool Empty() const { return code.empty(); }
    void Clear() { *this = zulVKReflection(); }
};

namespace zulVK
{
// Whether the code is valid SPIR-V for Vulkan 1.0 (where a validator is
// built; elsewhere true).
bool ValidateSpirv(const u32* code, size_t wordCount);
// False (with error set) when the code is not SPIR-V the reflection takes:
// a module must pass the validator, since the reflection library trusts it.
bool Reflect(const u32* code, size_t wordCount, zulVKReflection& out);
} // namespace zulVK
