// The 3D view fills the slots through which the game renderer and the
// classic game reach it.
#include "source/tarvo/render/renderInstall.h"

#include "source/present/vdAtlas.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdPalette.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/tileWalker.h"
#include "source/tarvo/objects/viewVisibility.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/levelTextures.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/remoteView.h"
#include "source/tarvo/render/objectDraw.h"
#include "source/tarvo/render/picking.h"
#include "source/tarvo/render/extraViews.h"
#include "source/tarvo/render/objectArtLookup.h"
#include "source/tarvo/render/monitorViews.h"
#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/render/faceDraw.h"
#include "source/tarvo/render/tileDraw.h"
#include "source/tarvo/render/viewOverlay.h"
#include "source/tarvo/render/viewRay.h"
#include "source/tarvo/render/viewSetup.h"
#include "source/libraries/3d/polyobj.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/renderCommandList.h"

#include <cstring>

namespace
{
// The object art by global frame number, as bitmaps for the game renderer's
// voxel objects (colour and depth frames are asked for in turn, so each
// number keeps its own record).
GfxBitmap s_object_art[MAX_OBJ_ART_FRAMES];

const GfxBitmap* ObjectArt(i32 index)
{
    if (index < 0 || index >= obj_art_frame_count || index >= MAX_OBJ_ART_FRAMES)
        return nullptr;
    ObjectPicture picture;
    if (!res_frame_picture(obj_art_frames[index].ref, &picture) || !picture.present)
        return nullptr;
    s_object_art[index] = picture.bitmap;
    return &s_object_art[index];
}

// The level's textures go to the renderer's atlas: the pages are composed
// here, uploaded (a render command when the game thread records them, sent
// on at once), and their composed pixels freed once the upload has run.
void UploadAtlas()
{
    if (!vd::cAtlas)
        return;
    vd::cAtlas->Upload();
    if (zul::cRenderCommands && zul::cRenderCommands->ShouldRecord())
        zul::cRenderCommands->FlushCommands();
    zulTaggedMemory::Purge(zulTag_Mission, __FILE__, __LINE__);
}

// A texture size the package lacks keeps no atlas entry: composing the
// pages would otherwise ask for a resource that is not there.
void SetTextureEntry(i32 slot, i32 size, u32 ref)
{
    if (!vd::cAtlas)
        return;
    const ResId id = (ResId)(ref >> 16);
    bool present = ResExists(id);
    if (present && (res_desc_table[id].flags & RES_FLAG_COMPOUND))
    {
        u16 count = 0;
        std::memcpy(&count, ResGetPtr(id), sizeof count);
        present = (u16)ref < count;
    }
    vd::cAtlas->SetTextureEntryValue(slot, size, present ? ref : 0);
}

// The viewpoint the frame interpolation follows: the player object's
// physics state, the look offsets, and in cyberspace the flyer's view.
bool PlayerPhysicsState(int position[3], int angles[3])
{
    const i32 id = player_state.player_obj;
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active || objs[id].ph == -1)
        return false;
    fix six[6];
    if (!get_physics_state_fixang(objs[id].ph, six))
        return false;
    for (int k = 0; k < 3; k++)
    {
        position[k] = six[k];
        angles[k] = six[3 + k];
    }
    return true;
}

void PlayerEyeAngles(int angles[3])
{
    angles[0] = render_context.look_heading;
    angles[1] = (i16)view_pitch_copy;
    angles[2] = render_context.look_bank;
}

bool CyberspaceOrientation(int orientation[9])
{
    if (!level_map.cyberspace)
        return false;
    for (int k = 0; k < 9; k++)
        orientation[k] = phys_flyer_view[k];
    return true;
}

// What the game renderer reads of the face being built: the tile, the four
// current points and the texture slot; the level's texture properties as
// packed 11-byte rows; the four animation groups as {frame, count} bytes.
const vdClassicFaceState* FaceState()
{
    static vdClassicFaceState s;
    // The renderer places corner k at x = tileY + (0, 0, 1, 1)[k] and
    // z = tileX + (0, 1, 1, 0)[k]: the tile walker's column and row, as the
    // corner kinds step them.
    s.tileX = tile_walker.y;
    s.tileY = tile_walker.x;
    for (int k = 0; k < 4; k++)
        s.points[k] = face_points[k];
    s.texture = face_texture_slot;
    return &s;
}

const u8* TextureTable(i32* count)
{
    static u8 rows[LEVEL_TEXTURES * 11];
    for (i32 t = 0; t < LEVEL_TEXTURES; t++)
    {
        const TextureProps& p = level_texture_props[t];
        u8* row = rows + 11 * t;
        row[0] = p.b0;
        row[1] = p.b1;
        row[2] = (u8)p.w2;
        row[3] = (u8)(p.w2 >> 8);
        row[4] = (u8)p.w4;
        row[5] = (u8)((u16)p.w4 >> 8);
        std::memcpy(row + 6, p.b6, 5);
    }
    *count = LEVEL_TEXTURES;
    return rows;
}

const u8* AnimGroups(i32* count)
{
    static u8 groups[8];
    for (int g = 0; g < 4; g++)
    {
        groups[2 * g] = level_texture_anims[g].frame;
        groups[2 * g + 1] = level_texture_anims[g].frame_count;
    }
    *count = 4;
    return groups;
}

// The lit face drawers of the software path read the 2D library's light
// table, the game renderer's light tables come from the palette: both take
// the shade tables read with the mission.
void UseShadeTables()
{
    if (gfx_screen && current_shade_table)
        gfx_screen->light_table = current_shade_table;
    if (vd::cPalette && current_shade_table)
    {
        vd::cPalette->SetShadeTables(shade_table_colour, shade_table_grey);
        vd::cPalette->SetCurrentShadeTable(current_shade_table);
        vd::cPalette->BuildShadeTables();
        vd::cPalette->BuildLuminanceTables();
    }
}

// The art the level's objects show, for the atlas preload: every frame of
// the types present, each once.
i32 LevelArtRefs(u32* out, i32 max)
{
    static u8 listed[NUM_OBJ_TYPES];
    std::memset(listed, 0, sizeof listed);
    i32 n = 0;
    for (ObjID id = 1; id < NUM_OBJECTS; id++)
    {
        if (!objs[id].active)
            continue;
        const i32 type = obj_type_index(objs[id]);
        if (type < 0 || type >= NUM_OBJ_TYPES || listed[type])
            continue;
        listed[type] = 1;
        const i32 base = obj_art_base(type), extra = (obj_common_props[type].art >> 12) & 7;
        for (i32 f = base; f <= base + extra && f < MAX_OBJ_ART_FRAMES && n < max; f++)
            if (obj_art_frames[f].frame)
                out[n++] = obj_art_frames[f].ref;
    }
    return n;
}

// The classic view and interface as the game renderer reads and drives them.
class vdClassicViewLocal : public vdClassicView
{
public:
    bool PlayerPhysicsState(int position[3], int angles[3]) override
    {
        return ::PlayerPhysicsState(position, angles);
    }
    void PlayerEyeAngles(int angles[3]) override { ::PlayerEyeAngles(angles); }
    bool CyberspaceOrientation(int orientation[9]) override { return ::CyberspaceOrientation(orientation); }
    void ClassicViewCanvasSetup() override { view_canvas_setup(); }
    void ClassicSetViewFov(i32 fov) override { view_set_main_fov(fov); }
    void ClassicSetViewSliceScale() override { view_set_slice_scale(); }
    bool ClassicCanvasesValid() override { return game_canvases_valid != 0; }
    void ClassicInvalidateCanvases() override { game_canvases_valid = 0; }
    void ClassicRecreateCanvases() override
    {
        game_canvases_free();
        game_canvases_create();
    }
    void ClassicSetupAuxViews() override { init_renderer_views(); }
    void ClassicSetGpuSwitches(bool on, bool stereo) override
    {
        r_submit = on;
        r_skip_software = on;
        r_renderer_camera = on && stereo;
    }
    const vdClassicFaceState* ClassicFaceState() override { return FaceState(); }
    const u8* ClassicTextureTable(i32* count) override { return TextureTable(count); }
    const u8* ClassicAnimGroups(i32* count) override { return AnimGroups(count); }
    i32 ClassicDetailForDistance(i32 distance) override { return detail_level_for_distance(distance); }
    i32 ClassicCanvasFillType() override { return gfx_cur_canvas ? gfx_cur_canvas->fill_type : 0; }
    const u8* ClassicObjectParams() override { return (const u8*)polyobj_param_bytes; }
    i32 ClassicStars(const i16** directions, const u8** colours) override
    {
        *directions = &star_directions[0][0];
        *colours = star_colours;
        return std_num;
    }
    const GfxBitmap* ClassicObjectArt(i32 index) override { return ObjectArt(index); }
    void ClassicSetModelTextures(const i32* list, const i32* starts, i32 count) override
    {
        set_model_textures(list, starts, count);
    }
};

vdClassicViewLocal s_classicView;

// The 3D view as the world objects, the driver and the game systems reach
// it.
class ObjectRenderLocal : public ObjectRender
{
public:
    void CameraReset() override { camera_reset(); }
    i32 LevelArtRefs(u32* out, i32 max) override { return ::LevelArtRefs(out, max); }
    i32 CritterArtBase(i32 type_index) override { return critter_view_base(type_index); }
    // On each level load, once its map is read: the view's map state (the
    // height tables follow the level's height shift), then the level's
    // textures.
    void LoadLevelTextures() override
    {
        init_render_map();
        load_level_textures();
        UseShadeTables();
    }
    bool ObjectViewActive() override { return object_view_active(); }
    bool CameraFollows(ObjID id) override { return camera_follows_object(id); }
    // The classic start-up's 3D library step: the point pool, then the
    // view's octant tables.
    void InitRenderOctantTables() override
    {
        if (!lib3d_init())
            zulPlatform::cApp->Warning("The 3D library has no point pool: the 3D view stays empty\n");
        init_render_octant_tables();
        create_monitor_views();
        init_renderer_views();
    }
    void InitStarField() override { init_star_field(); }
    void InitRendererViews() override { init_renderer_views(); }
    void MoveObjectDirect(ObjID id, i32 control, i32 value) override
    {
        move_object_direct(id, control, value);
    }
    // The view ware opens the extra views; MFD function 8 and the
    // inventory's view page show them.
    bool ScreenPointToRay(i32 x, i32 y, fix out[3]) override { return screen_point_to_ray(x, y, out); }
    void BeginObjectView(ObjID id) override { begin_object_view(id); }
    void EndObjectView() override { end_object_view(); }
    ObjID PickAtViewPoint(i32 x, i32 y, i32 layer) override { return pick_at_screen_point(x, y, layer); }
    i16* ViewBrightnessOffset() override { return &render_context.light.brightness_offset; }
    void AtlasSetTextureEntry(i32 slot, i32 size, u32 ref) override { SetTextureEntry(slot, size, ref); }
    void AtlasUpload() override { UploadAtlas(); }
    void SetTextureHook(bool large) override { set_texture_hook(large ? 1 : 0); }
};

ObjectRenderLocal s_objectRender;
} // namespace

void install_render_hooks()
{
    set_game_canvases_create(&game_canvases_create);
    tarvo::Install(&s_objectRender);
    vd::Install(&s_classicView);
}
