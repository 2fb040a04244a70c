// The level's surveillance links: up to eight pairs of a camera object and
// the monitor object that shows it. They are kept with the level (its
// archive stores the cameras and the monitors as two lists of eight ids),
// the 3D view's monitor views follow the cameras, and destroying either
// object of a pair cuts the whole pair.
//
// Usage: surveillance_links[i].camera      // 0: no link in slot i
//        clear_surveillance_links(id);      // id was destroyed
#pragma once
#include "source/tarvo/objects/objects.h"

#define SURVEILLANCE_LINKS 8

struct SurveillanceLink
{
    ObjID camera;
    ObjID monitor;
};
extern SurveillanceLink surveillance_links[SURVEILLANCE_LINKS];

// Sets both ids of every pair that names the object to 0.
void clear_surveillance_links(ObjID id);
