// The base mission, loaded before any other mission.
void Register(void)
{
    SetTitle("Vantor Deep");
    SetDescription("The station, as it was left.");
}

void LoadMission(void)
{
    DatapathAdd("mission_res", "missions/archive/res");
    RestabSetBase("mission", "archive.dat");
    RestabSetBase("gamescr", "gamescr.res");
    RestabSetBase("obj3d", "obj3d.res");
    RestabSetBase("ipal", "ipal.dat");
    RestabSetBase("objprop", "objprop");
    RestabSetBase("objart", "objart.res");
    // The level textures in their four sizes.
    RestabSetBase("texture", "texture.res");
    // The small bitmaps of the art the start-up preloads.
    RestabSetBase("objart2", "preload.res");
    RestabSetBase("textprop", "textprop");
    RestabSetBase("shadetable", "shadetable");
    RestabSetBase("shadetable_bw", "shadetable_bw");
    // The intro: a high-res or low-res movie, or scenes with their palettes.
    RestabSetBase("svga_intro", "svga_intro.res");
    RestabSetBase("lowres_intro", "lowres_intro.res");
    RestabSetBase("anim_intro", "anim_intro.res");
    RestabSetBase("cutspal", "cutspal.res");
    // The death that ends a game lost, in the same three forms.
    RestabSetBase("svga_death", "svga_death.res");
    RestabSetBase("lowres_death", "lowres_death.res");
    RestabSetBase("anim_death", "anim_death.res");
    // The sound effects' samples (201 + effect id).
    RestabSetBase("digifx", "digifx.res");
    RestabSetBase("digiparm", "digiparm");
}

// A language change runs these: the base mission keeps no texts of its own
// (the language package holds them all), so there is nothing to point at
// another language's files, whether the mission is current or not.
void OfflineChangeLanguage(void)
{
}

void ChangeLanguage(void)
{
}
