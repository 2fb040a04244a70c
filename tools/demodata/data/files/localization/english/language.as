// The English texts: the game's strings and the menus' strings.
void Register(void)
{
    SetTitle("English");
    SetDescription("The game's texts in English.");
}

void ChangeLanguage(void)
{
    SetTextEncoding("cp437");
    DatapathAdd("localization", "localization/english/res");
    RestabSetBase("strings", "strings.res");
    RestabSetBase("menustrings", "menustrings.res");
    RestabSetBase("gamefont", "gamefont.res");
    RestabSetBase("mfdart", "mfdart.res");
    RestabSetCutsceneTag("ENGL");
}

// Run last on a language change, after the missions and mods: English needs
// nothing set over what they did.
void PostChangeLanguage(void)
{
}
