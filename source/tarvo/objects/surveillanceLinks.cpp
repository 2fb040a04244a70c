/*
 * Empties each slot naming a given object on either side; id 0 marks empty slots.
 */
#include "source/tarvo/objects/surveillanceLinks.h"

SurveillanceLink surveillance_links[SURVEILLANCE_LINKS];

void clear_surveillance_links(ObjID id)
{
    if (id == 0)
        return;
    for (SurveillanceLink& l : surveillance_links)
        if (l.camera == id || l.monitor == id)
            l = SurveillanceLink{};
}
