// The renderer's life-cycle functions (main thread): start after the back end
// is up, release before it goes, restart after a back-end change, resize;
// the GPU program resource zulShader; and the wiring of the rendering front
// end into the engine's and the platform layer's hook slots.
//
// Usage:
//   static zulShader s_sao("sao");          // fetches "progs/sao" when first drawn with
//   zulRHIShader* sao = s_sao.Get();
//   if (sao && !sao->m_bError) sao->Bind();
#pragma once
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/rendering/renderResource.h"

class zulRHIShader;

// A GPU program of the shader manager. Each time the RHI comes up (and after
// "reloadshaders") the program is fetched again, on the first Get that
// follows: building a program is a large part of start-up, and most of them
// (post-process passes, movies) are never drawn with in a run.
class zulShader : public zulGlobalRenderResource<zulRenderResource>
{
public:
    // name without the "progs/" folder.
    explicit zulShader(const char* name);
    void InitRHI() override;
    // The RHI shader, fetched from the shader manager on the first call since
    // InitRHI (main thread); null before the RHI is up or when the manager
    // has no such program.
    zulRHIShader* Get();

    zulRHIShader* m_pShader = nullptr;
    zulStr m_programName;

private:
    bool m_bFetchPending = false;
};

namespace zulRenderer
{
// Command frames, "OnInit", the global textures, every resource's InitRHI,
// the default shader, identity screen matrices, then a flush.
void OnInit();
// Every resource's ReleaseRHI (flags kept), then "OnRHIRelease".
void OnRHIRelease();
// After a new back end started: "OnRestart", the pending commands dropped,
// file textures reloaded, initialised resources re-created, "OnPostRestart".
void Restart();
// "OnResize", then every resource's OnResize.
void OnResize();
// The engine's Shutdown: frees the global textures.
void DestroyGlobalTextures();

// The render side of the platform layer's video and RHI restarts.
void BeforeVideoRestart(bool video);
void AfterVideoRestart(bool video);
// The render side of a window resize.
void ResizeWindow(int width, int height);

// Installs the renderer's side of the platform's restart and resize.
void InstallHooks();
// True once InstallHooks has run: a back end has registered.
bool IsWired();
// The back end's shader cache and context stop (when they exist).
void ShutdownShaders();
void ShutdownContext();
// The default cursor image's RHI texture; null while it has none.
class zulRHITexture* DefaultCursorTexture();
} // namespace zulRenderer
