/*
 * Hooks the OpenGL back end into the engine by running its two bind steps and registering its
 * factory as "opengl".
 */
#include "zulEngine/source/rhi/opengl/bind.h"

#include "zulEngine/source/rhi/rhiAdapter.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"

void bind_zul_rhi_opengl()
{
    zulBind::ContextGL();
    zulBind::StateGL();
    zulRHI::AddBackEnd("opengl", &zulRHIGL::CreateBackEnd);
}
