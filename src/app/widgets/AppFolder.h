// Where the program keeps its data and settings: the data pack beside the executable (a build
// tree) or in ../share/tessaria/ (an installed copy); settings go there too, or to the user's
// config folder when that one is not writable.
#pragma once
#include <string>

namespace tessaria {

// The data pack's folder, ending with '/': the executable's folder when the pack lies there,
// else ../share/tessaria/ beside it when that exists. Tests may point it elsewhere.
const std::string& AppFolder();
// The executable's own folder, ending with '/' (the helper programs lie there).
std::string ProgramFolder();
void SetAppFolder(const std::string& folder);
// Whether the data folder may take settings and caches: a folder of the user's own (owned by
// them and writable), never one of the system's (under /usr, /opt and the like), even for root.
bool FolderTakesSettings(const std::string& folder);
// The folder settings files and written caches go to: AppFolder when it takes settings, else
// $XDG_CONFIG_HOME/tessaria/ (or ~/.config/tessaria/), created on demand. Ends with '/'.
std::string SettingsFolder();
// Where written caches go (the effects browser's previews): `name` under AppFolder when it
// takes settings, else under $XDG_CACHE_HOME/tessaria (or ~/.cache/tessaria); created on demand.
std::string CacheFolder(const std::string& name);

} // namespace tessaria
