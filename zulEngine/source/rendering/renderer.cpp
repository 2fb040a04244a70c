// The renderer's life cycle: start, release, restart and resize, with the
// ordering the rest of the system relies on; zulShader and "reloadshaders".
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/bind.h"

#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/image.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderView.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/rendering/texture.h"
#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
// Drives the rendering front end through start, release, restart and resize by walking the
// registered render resources and broadcasting named events around each step. OnInit creates the
// global textures and resources before it writes the screen matrices, since that write is skipped
// while the block's buffer is missing. Shaders take part as resources whose InitRHI only marks
// them, so the program is loaded by the next Get.
void WriteIdentityScreenMatrices()
{
    zulRenderView::WriteScreenMatrices(zulMatrix(), zulMatrix());
}

void Cmd_ReloadShaders()
{
    // Without a shader manager there is nothing to reload.
    if (!zulRHI::cShaders)
        return;
    zulRHI::cShaders->ReloadAll();
    zulRenderResource::ForEach(
        [](zulRenderResource* resource)
        {
            // Only shaders are reset, after the manager has reloaded; other resources keep their
            // RHI objects.
            if (zulShader* shader = dynamic_cast<zulShader*>(resource))
                shader->InitRHI();
        });
}
} // namespace

// "sao" becomes "progs/sao"; a null name leaves just the folder.
zulShader::zulShader(const char* name) : m_programName(zulStr("progs/") + (name ? name : "")) {}

void zulShader::InitRHI()
{
    // Dropping the old pointer keeps Get from returning a program of the previous back end.
    m_pShader = nullptr;
    m_bFetchPending = true;
}

zulRHIShader* zulShader::Get()
{
    if (m_bFetchPending && zulRHI::cShaders)
    {
        // Cleared before the load, so a program that is not found is not looked up again until the
        // next InitRHI. While the manager is absent the flag stays set and a later call still
        // loads.
        m_bFetchPending = false;
        m_pShader = zulRHI::cShaders->LoadShader(m_programName.CStr());
    }
    return m_pShader;
}

void zulRenderer::OnInit()
{
    zulRenderCommandList* commands = zul::cRenderCommands;
    commands->Init();
    // Image files decode through the image code unless a loader was set.
    if (!zul::cTextureManager->GetImageLoader())
        zul::cTextureManager->SetImageLoader(&zulImages::LoadTextureImage);
    // Subscribers run before the global textures and the resources' InitRHI, so they cannot count
    // on either.
    Events().Broadcast("OnInit");
    zulGlobalTexturePtrBase::CreateAll();
    zulRenderResource::ForEach([](zulRenderResource* resource) { resource->InitRHI(); });
    zulRHI::cShaders->BindDefaultShader();
    WriteIdentityScreenMatrices();
    if (commands->IsEnabled())
        commands->FlushCommands();
}

void zulRenderer::OnRHIRelease()
{
    zulRenderResource::ForEach([](zulRenderResource* resource) { resource->ReleaseRHI(); });
    Events().Broadcast("OnRHIRelease");
}

void zulRenderer::Restart()
{
    zulPlatform::cApp->Printf("Restarting renderer\n");
    // The texture and target caches empty themselves on this event, before any resource is created
    // again.
    Events().Broadcast("OnRestart");
    zulRenderCommandList* commands = zul::cRenderCommands;
    commands->DiscardAll();
    zul::cTextureManager->ReloadAll();
    zulRenderResource::ForEach(
        [](zulRenderResource* resource)
        {
            // Resources that were never initialised are passed over, as is everything while no
            // context is up.
            if (resource->IsInitialised() && zulRHI::IsContextUp())
                resource->InitRHI();
        });
    WriteIdentityScreenMatrices();
    if (commands->IsEnabled())
        commands->FlushCommands();
    Events().Broadcast("OnPostRestart");
}

void zulRenderer::OnResize()
{
    zulPlatform::cApp->Printf("Renderer invoked OnResize()\n");
    Events().Broadcast("OnResize");
    zulRenderResource::ForEach([](zulRenderResource* resource) { resource->OnResize(); });
}

void zulRenderer::DestroyGlobalTextures()
{
    zulGlobalTexturePtrBase::DestroyAll();
}

void zulBind::Renderer()
{
    Cmd_Register({{"reloadshaders", Cmd_ReloadShaders}});
}
