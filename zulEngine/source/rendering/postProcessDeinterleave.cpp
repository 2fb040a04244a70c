// Deinterleave: a full-size image rebuilt from two alternating
// half-resolution fields, each kept over its last two frames.
#include <cmath>
#include <cstring>

#include "zulEngine/source/rendering/postProcess.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rendering/uniformBuffer.h"
#include "zulEngine/source/rhi/rhi.h"

// The "PostProcess_Deinterleave" block.
struct cUniformBufferDeinterleaveParams
{
    i32 uEventAtFrameN;
    f32 uWidthFrac;
    f32 uHeightFrac;
    // Rounds three 4-byte members up to 16 bytes; not listed in GetMembers.
    f32 padding;

    static void GetMembers(zulArray<uniformMemberInfo_s>& members)
    {
        members.Add(uniformMemberInfo_s("uEventAtFrameN", 1, 4, 1, 1, 1));
        members.Add(uniformMemberInfo_s("uWidthFrac", RUT_FLOAT, 4, 1, 1, 1));
        members.Add(uniformMemberInfo_s("uHeightFrac", RUT_FLOAT, 4, 1, 1, 1));
    }
};
static_assert(sizeof(cUniformBufferDeinterleaveParams) == 16, "the block's std140 size");

namespace
{
zulShader s_deinterleave("deinterleave");
zulGlobalRenderResource<zulUniformBuffer<cUniformBufferDeinterleaveParams>>
    s_block("PostProcess_Deinterleave");

// Full-size frames in a row after which the history is dropped.
constexpr i32 kFullFramesBeforeReset = 50;

// The last two frames of one field. The selector marks the slot of the newest frame, the other
// slot holds the one before.
struct FieldRecord
{
    u32 selector = 0;
    zulRefCountPtr<zulRHITexture> slots[2];
};

struct History
{
    u32 current = 0;
    FieldRecord fields[2];
};

History s_history;

// A float in the 32-bit range as an integer; anything else (NaN too) as the
// smallest integer.
i32 ToInt(f32 value)
{
    // Written as a negation so that NaN, which fails both comparisons, lands here too; casting
    // such values would be undefined. The upper bound is exclusive because 2147483648 is exact as
    // a float and the largest i32 is not.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return INT32_MIN;
    return (i32)value;
}

bool SameSize(const zulRHITexture* a, const zulRHITexture* b)
{
    return a->m_width == b->m_width && a->m_height == b->m_height;
}

class zulRenderPostProcessDeinterleaveLocal final : public zulRenderPostProcessDeinterleave
{
public:
    // Expects NextField to have been called for this frame, as it picks the slot to fill. After a
    // Reset, the first three fields only fill the history and return false; the fourth can be
    // rebuilt, if the sizes agree.
    bool Apply(zulRefCountPtr<zulRHITexture>& texture, f32 fullWidth, f32 fullHeight) override
    {
        const i32 width = ToInt(fullWidth), height = ToInt(fullHeight);
        if (!texture)
            return false;
        if (texture->m_width == width && texture->m_height == height)
        {
            // The equality makes the reset happen once per run of full-size frames: the count goes
            // on past 50 and starts over only at a frame of another size.
            if (++m_fullFrames == kFullFramesBeforeReset)
                Reset();
            return false;
        }
        m_fullFrames = 0;
        FieldRecord& field = s_history.fields[s_history.current];
        FieldRecord& other = s_history.fields[s_history.current ^ 1];
        // Stored before the checks below, so the history fills up even while nothing can be
        // rebuilt.
        field.slots[field.selector] = texture;

        const zulRHITexture* newest = field.slots[field.selector].Get();
        const zulRHITexture* older = field.slots[field.selector ^ 1].Get();
        const zulRHITexture* otherNewest = other.slots[other.selector].Get();
        // The pointer tests come first because SameSize dereferences both arguments. The other
        // field's older frame only has to exist; it is neither measured nor bound.
        if (!older || !otherNewest || !other.slots[other.selector ^ 1] || !SameSize(otherNewest, newest) ||
            !SameSize(older, newest))
            return false;
        // Also turns away NaN and out-of-range sizes, which ToInt made negative.
        if (!zulPostProcess::Usable(s_deinterleave) || width <= 0 || height <= 0)
            return false;

        zulRHIState* state = zulRHI::cState;
        zulRefCountPtr<zulRHIRenderTarget> target = zulRTCache::GetRenderTarget(width, height);
        zulRefCountPtr<zulRHITexture> result =
            zulRTCache::GetTexture(width, height, target->m_samples, RPF_RGBA8, 2, 1);
        target->SetAttachment(0, result.Get(), 0, 0);
        zulRenderDraw::BindTargetAndClear(target.Get(), 0.0f, 0.0f, 0.0f, 1.0f);
        s_deinterleave.Get()->Bind();

        cUniformBufferDeinterleaveParams block;
        std::memset(&block, 0, sizeof(block));
        block.uEventAtFrameN = s_history.current == 1 ? 1 : 0;
        // The field's share of the full size: 960 of 1920 gives 0.5.
        block.uWidthFrac = (f32)newest->m_width / fullWidth;
        block.uHeightFrac = (f32)newest->m_height / fullHeight;
        if (s_block.m_buffer)
            s_block.m_buffer->Update(&block, 0, 0);

        // Unit 2 gets this field's previous frame, unit 1 the other field's newest, unit 0 the
        // frame just passed in.
        state->SetTextureUnit(2);
        state->BindTexture(field.slots[field.selector ^ 1].Get());
        state->SetTextureUnit(1);
        state->BindTexture(other.slots[other.selector].Get());
        state->SetTextureUnit(0);
        state->BindTexture(field.slots[field.selector].Get());
        state->SetDrawState(state->GetDrawState().SetBlendEnabled(false));
        zulRenderDraw::DrawViewportQuad();
        state->UnbindRenderTarget();
        // Replaces the caller's reference only; the input lives on in its slot for the coming
        // frames.
        texture = result;
        target->DetachAttachment(0);
        return true;
    }

    // Flips the field first, then that field's slot, so each field changes slot every second call.
    // From a reset, the returned selectors run 1, 1, 0, 0 and repeat.
    i32 NextField() override
    {
        s_history.current ^= 1;
        FieldRecord& field = s_history.fields[s_history.current];
        field.selector ^= 1;
        return (i32)field.selector;
    }

    // Drops the references to all four stored frames, so rebuilding pauses until both fields have
    // two new ones. The count of full-size frames is left alone.
    void Reset() override
    {
        for (FieldRecord& field : s_history.fields)
        {
            field.selector = 0;
            field.slots[0].Release();
            field.slots[1].Release();
        }
        s_history.current = 0;
    }

private:
    i32 m_fullFrames = 0;
};

zulRenderPostProcessDeinterleaveLocal s_deinterleaveObject;

// The stored fields are RHI textures: they go with the back end, before it
// is destroyed, as the cache's scratch objects do.
class cHistoryRelease : public zulRenderResource
{
public:
    void ReleaseRHI() override { s_deinterleaveObject.Reset(); }
};
zulGlobalRenderResource<cHistoryRelease> s_historyRelease;
} // namespace

zulRenderPostProcessDeinterleave* zul::cPostProcessDeinterleave = &s_deinterleaveObject;
