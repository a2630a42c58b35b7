// Where the program keeps its data and settings: the executable's folder (AppFolder),
// or the user's config folder when that one is not writable.
#pragma once
#include <string>

namespace tessaria {

// The executable's folder, ending with '/'. Tests may point it elsewhere.
const std::string& AppFolder();
void SetAppFolder(const std::string& folder);
// The folder settings files and written caches go to: AppFolder when writable, else
// $XDG_CONFIG_HOME/tessaria/ (or ~/.config/tessaria/), created on demand. Ends with '/'.
std::string SettingsFolder();
// Where written caches go (the effects browser's previews): `name` under AppFolder when it is
// writable, else under $XDG_CACHE_HOME/tessaria (or ~/.cache/tessaria); created on demand.
std::string CacheFolder(const std::string& name);

} // namespace tessaria
