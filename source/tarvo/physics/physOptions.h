// The view options the physics reads: the cvars `head_bob`, `rigid_neck`
// and `r_smoothvp`, owned by the renderer's option set. Until they are
// registered the physics uses their defaults (on, off, on).
#pragma once

bool phys_option_head_bob();
bool phys_option_rigid_neck();
bool phys_option_smooth_viewpoint();
