// The object store's part of the program's start-up wiring: the object
// store's own functions in its world object hooks and critter calls, and its
// developer commands and its save-format setting.
//
// Usage: bind_tarvo_objects();   // from BindLayers
#pragma once

void bind_tarvo_objects();

// vdSaveRecords.cpp's share of the bind.
void save_records_register_settings();
