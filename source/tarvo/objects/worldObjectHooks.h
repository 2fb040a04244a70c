// The classic game's reach (game systems, physics driver, critters, player
// interface) into the 3D view above the world objects. It sits with the
// world objects so every caller sees it; the renderer implements it with one
// class and installs its one object from its bind; tests install small
// classes of their own.
// Every call is on the game thread only.
//
// Usage:
//   tarvo::Install(&s_render);                 // in the renderer's bind
//   const bool follows = tarvo::Render().CameraFollows(id);
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"

struct PlayerRecord;
struct LevelMap;

// The 3D view's side (the camera, the remote views, the view's rays and
// picks, the level's art and textures and the texture atlas), which the
// renderer implements.
class ObjectRender
{
public:
    virtual ~ObjectRender() {}

    // The detached camera: back to its default object.
    virtual void CameraReset() = 0;

    // The art the current level needs, for the atlas preload: its list of
    // art references.
    virtual i32 LevelArtRefs(u32* out, i32 max) = 0;
    // The first art resource of a critter type (critter_type_index).
    virtual i32 CritterArtBase(i32 type_index) = 0;

    // The level textures of the current level (level parts bit 0).
    virtual void LoadLevelTextures() = 0;

    // A used object holds the view (a remote view is attached).
    virtual bool ObjectViewActive() = 0;
    // Whether the current view camera follows the object (a moved object
    // then asks for the view to be drawn again).
    virtual bool CameraFollows(ObjID id) = 0;

    virtual void InitRenderOctantTables() = 0;
    virtual void InitStarField() = 0;
    virtual void InitRendererViews() = 0;

    // Moves an object (or the detached camera) by one movement control
    // (0..5) without the physics.
    virtual void MoveObjectDirect(ObjID id, i32 control, i32 value) = 0;

    // The direction (16.16, any length) of the ray from the eye through a
    // point of the view in classic screen units; false outside the view.
    virtual bool ScreenPointToRay(i32 x, i32 y, fix out[3]) = 0;

    // The main view goes onto a remote-view object (a monitor's camera):
    // the view pitch is kept and levelled until the view ends.
    virtual void BeginObjectView(ObjID id) = 0;
    // Ends a remote view: the main view follows the player again with the
    // eye pitch it had before.
    virtual void EndObjectView() = 0;

    // The object drawn at a point of the view in classic screen units:
    // layer 0 the nearest, 1 the one behind it (0 none).
    virtual ObjID PickAtViewPoint(i32 x, i32 y, i32 layer) = 0;

    // The 3D view's brightness offset (its light record), which drugs move;
    // null without a view.
    virtual i16* ViewBrightnessOffset() = 0;

    // The renderer's texture atlas: one entry per level texture and size,
    // and the composed pages uploaded (at once on the thread that may
    // create render resources, else as a queued render command with the
    // command list flushed) and the composed pixels freed.
    virtual void AtlasSetTextureEntry(i32 slot, i32 size, u32 ref) = 0;
    virtual void AtlasUpload() = 0;
    // The view's texture hook for the large or the small set.
    virtual void SetTextureHook(bool large) = 0;
};

// The no-op default, installed while no renderer is: no view, no art, no
// ray (false) and no pick (0). Test doubles derive from it.
class ObjectRenderNone : public ObjectRender
{
public:
    void CameraReset() override {}
    i32 LevelArtRefs(u32*, i32) override { return 0; }
    i32 CritterArtBase(i32) override { return 0; }
    void LoadLevelTextures() override {}
    bool ObjectViewActive() override { return false; }
    bool CameraFollows(ObjID) override { return false; }
    void InitRenderOctantTables() override {}
    void InitStarField() override {}
    void InitRendererViews() override {}
    void MoveObjectDirect(ObjID, i32, i32) override {}
    bool ScreenPointToRay(i32, i32, fix[3]) override { return false; }
    void BeginObjectView(ObjID) override {}
    void EndObjectView() override {}
    ObjID PickAtViewPoint(i32, i32, i32) override { return 0; }
    i16* ViewBrightnessOffset() override { return nullptr; }
    void AtlasSetTextureEntry(i32, i32, u32) override {}
    void AtlasUpload() override {}
    void SetTextureHook(bool) override {}
};

namespace tarvo
{
// The installed renderer, or the no-op default while none is.
ObjectRender& Render();

// Installs the renderer (its bind does, once); null puts the default back.
void Install(ObjectRender* render);

// The installed renderer, null while none is.
template <class Interface> Interface* Installed();
template <> ObjectRender* Installed<ObjectRender>();
} // namespace tarvo
