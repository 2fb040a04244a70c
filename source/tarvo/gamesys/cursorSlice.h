// The game's mouse cursor and the two debug context pictures on screen:
// each frame the classic cursor chosen for the pointer is placed on the
// cursor slice (27) at the pointer by its hot spot, unless the pointer is
// hidden (logo pages, cutscenes); the pickup and scan slices (28, 29)
// follow the "pickup_show" and "scan_show" settings.
//
// Usage: per frame (the game loop): update_overlay_slices();
#pragma once

void update_overlay_slices();
// The menus' logo pages and the cutscenes hide the pointer; false shows it.
void hide_pointer(bool hidden);
bool pointer_hidden();
