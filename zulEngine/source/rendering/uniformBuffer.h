// zulUniformBuffer<T>: a named uniform block as a render resource. T is the
// CPU image of the block in std140 layout with a static GetMembers that
// describes it; the RHI buffer is made when the RHI comes up and shared by
// struct name (two blocks of one name use one RHI buffer).
//
// Usage:
//   static zulGlobalRenderResource<zulUniformBuffer<cMyBlock>> s_block("MyBlock");
//   if (s_block.m_buffer) s_block.m_buffer->Update(&block, 0, 0);   // main thread
#pragma once
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/rendering/renderResource.h"
#include "zulEngine/source/rhi/rhi.h"

template <class T> class zulUniformBuffer : public zulRenderResource
{
public:
    explicit zulUniformBuffer(const char* structName) : m_structName(structName) {}
    ~zulUniformBuffer() override { m_buffer.Reset(); }

    void InitRHI() override
    {
        m_buffer = zulRHI::cState->CreateUniformBuffer(m_structName.CStr(), (u32)sizeof(T), &T::GetMembers);
    }
    void ReleaseRHI() override { m_buffer.Reset(); }

    zulSharedPtr<zulRHIUniformBuffer> m_buffer;
    zulStr m_structName;
};
