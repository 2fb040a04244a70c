// Frame interpolation of the game state: the classic game moves the player
// and the objects once per tic while frames are drawn at the display rate.
// The viewpoint (position, body and eye angles, the cyberspace view matrix)
// and the x, y, z of every object are engine interpolants; the engine saves
// them at the start of each tic and blends them for each frame. The 3D view
// reads the blended values here.
//
// Usage:
//   vd::cInterpolation->Start();               // the game loop's Start
//   vd::cInterpolation->CaptureViewpoint();    // after each player physics step
//   vd::cInterpolation->SnapViewpoint();       // after a jump (load, teleport)
//   int view[6]; vd::cInterpolation->GetViewpoint(view);
//   vd::cInterpolation->Shutdown();            // the game loop's Shutdown
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/core/objectId.h"
#include "zulEngine/source/framework/interpolant.h"

// A 4 x 4 float matrix, element 4r + c at row r, column c.
struct vdMatrix
{
    f32 m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Angles of 16 bits live in ints.
template <> struct zulInterpolantStorage<FixAngle>
{
    typedef int Type;
};

// Along the shorter arc; the output keeps the low 16 bits.
template <> void zulInterpolant<FixAngle>::Interpolate(float fraction);
// Each basis row moves on the sphere; the rest keeps its previous value.
template <> void zulInterpolant<vdMatrix>::Interpolate(float fraction);

class vdInterpolation
{
public:
    virtual ~vdInterpolation() {}
    virtual void Start() = 0;
    virtual void Shutdown() = 0;
    virtual void CaptureViewpoint() = 0;
    virtual void SnapViewpoint() = 0;
    virtual void SnapObject(ObjID obj) = 0;
    // x, y, z.
    virtual void GetObjectPosition(ObjID obj, int out[3]) = 0;
    // x, y, z, then the three body angles.
    virtual void GetViewpoint(int out[6]) = 0;
    virtual void GetViewAngles(int out[3]) = 0;
    virtual const vdMatrix* GetViewMatrix() = 0;
};

class vdInterpolationLocal : public vdInterpolation
{
public:
    void Start() override;
    void Shutdown() override;
    void CaptureViewpoint() override;
    void SnapViewpoint() override;
    void SnapObject(ObjID obj) override;
    void GetObjectPosition(ObjID obj, int out[3]) override;
    void GetViewpoint(int out[6]) override;
    void GetViewAngles(int out[3]) override;
    const vdMatrix* GetViewMatrix() override;
    // Between Start and Shutdown the object outputs follow the world.
    bool IsStarted() const { return m_started; }

    enum
    {
        VIEWPOINT_INTERPOLANTS = 10,
        OBJECT_INTERPOLANTS = 3 * NUM_OBJECTS,
    };

private:
    template <class F> void ForEach(F f);

    // The captured viewpoint: the live values of the viewpoint interpolants.
    int m_position[3] = {};
    int m_bodyAngles[3] = {};
    int m_eyeAngles[3] = {};
    vdMatrix m_viewMatrix;

    zulInterpolant<vdMatrix> m_matrix;
    zulInterpolant<int> m_pos[3];
    zulInterpolant<FixAngle> m_body[3];
    zulInterpolant<FixAngle> m_eye[3];
    zulInterpolant<int> m_objects[OBJECT_INTERPOLANTS];
    bool m_started = false;
};

namespace vd
{
extern vdInterpolationLocal* cInterpolation;
}
