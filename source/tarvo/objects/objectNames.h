// The long names of objects that the look texts, the HUD and the panels
// show: the type's name, with the label of an armed grenade, a ware's
// version or a fixture's own text from its record. Every string index that
// comes from object data goes through the lookup that answers an empty text
// for an index past the resource.
//
// Usage: char text[200]; get_object_long_name(id, text, sizeof text);
#pragma once
#include <cstddef>

#include "source/tarvo/objects/objects.h"

const char* get_object_long_name(ObjID id, char* text, size_t size);
