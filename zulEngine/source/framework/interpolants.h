// The interpolation manager: the game runs in fixed tics while frames are
// drawn at the display rate. The manager keeps the timing of the current tic
// and frame and, in each frame the game draws, moves every registered value
// between its previous-tic and live value to match the moment the frame will
// be shown. The values belong to the game; the manager only walks them in
// registration order and never frees them.
//
// Usage (game side):
//   zul::cInterpolantManager->Register(&m_position);      // a zulInterpolantBase
//   zul::cInterpolantManager->Unregister(&m_position);    // when the game stops
//   zul::cInterpolantManager->SavePreviousAll();           // start of each tic
//   zul::cInterpolantManager->Update();                    // before drawing a frame
//
// No locks: the list and the tic and frame times belong to the game thread;
// the tic rate is written by the main thread while the game thread is idle.
#pragma once
#include "zulEngine/source/common/ztypes.h"

class zulInterpolantBase;

// Embedded in each interpolated value; links it into the manager's list.
struct zulInterpolantNode
{
    zulInterpolantNode* next = nullptr;
    zulInterpolantNode* previous = nullptr;
    zulInterpolantBase* interpolant = nullptr;
};

class zulInterpolantBase
{
public:
    zulInterpolantBase() { m_node.interpolant = this; }
    zulInterpolantBase(const zulInterpolantBase&) = delete;
    zulInterpolantBase& operator=(const zulInterpolantBase&) = delete;
    virtual ~zulInterpolantBase() {}
    // output := previous + (live - previous) x fraction.
    virtual void Interpolate(float fraction) = 0;
    // previous := live.
    virtual void SavePrevious() = 0;
    // previous := output := live.
    virtual void Snap() = 0;

    zulInterpolantNode m_node;
};

class zulInterpolantManager
{
public:
    virtual ~zulInterpolantManager() {}
    virtual void SavePreviousAll() = 0;
    virtual void Update() = 0;
    // Returns the tic length in milliseconds.
    virtual i64 BeginTic() = 0;
    virtual void MarkFrameStart() = 0;
    virtual void MarkFrameEnd() = 0;
    // rate in tics per second; returns the stored tics per millisecond.
    virtual double SetTicRate(float rate) = 0;
    virtual float GetFraction() = 0;
};

class zulInterpolantManagerLocal : public zulInterpolantManager
{
public:
    zulInterpolantManagerLocal();

    void SavePreviousAll() override;
    void Update() override;
    i64 BeginTic() override;
    void MarkFrameStart() override;
    void MarkFrameEnd() override;
    double SetTicRate(float rate) override;
    float GetFraction() override;

    // Appends at the tail of the list.
    void Register(zulInterpolantBase* interpolant);
    // Takes a registered value out of the list; one that is not registered
    // is left alone.
    void Unregister(zulInterpolantBase* interpolant);

    i64 GetTicStart() const { return m_ticStart; }
    i64 GetTicLength() const { return m_ticLength; }
    i64 GetNextTic() const { return m_nextTic; }
    i64 GetDrawDuration() const { return m_drawDuration; }
    double GetTicsPerMS() const { return m_ticsPerMS; }
    // Interpolants moved by the last Update (0 with interpolation off).
    u32 GetTotalInterpolants() const { return m_totalInterpolants; }

private:
    float ComputeFraction() const;

    zulInterpolantNode m_head;
    i64 m_frameStart = 0;
    i64 m_drawDuration = 0;
    i64 m_ticStart = 0;
    i64 m_ticLength = 0;
    i64 m_nextTic = 0;
    double m_ticsPerMS = 0.06;
    u32 m_totalInterpolants = 0;
};

namespace zul
{
extern zulInterpolantManagerLocal* cInterpolantManager;
}
