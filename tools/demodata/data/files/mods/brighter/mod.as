// An example mod: its strings file is merged over the game's strings. The
// language change sets the strings' base again, so the patch is added there.
void Register(void)
{
    SetTitle("Brighter words");
    SetDescription("An example mod that replaces one of the game's strings.");
}

void LoadMod(void)
{
    DatapathAdd("mods", "mods/brighter/res");
}

void ChangeLanguage(void)
{
    RestabAddPatch("strings", "brighter.res");
}

// Run for every mod, enabled or not, on a language change: the patch is
// added only for an enabled mod (ChangeLanguage), so nothing is done here.
void OfflineChangeLanguage(void)
{
}
