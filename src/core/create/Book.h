// A photo book: page after page of templates, each page's photo slots taking the next photos,
// until the photos run out. The pages are then made as the templates wizard makes one.
#pragma once
#include "create/TemplateFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaria {

struct TBookSettings {
    bool Collage = false;           // collage templates (else layouts)
    bool Portrait = false;          // the portrait ("Book") templates, else landscape ("Album")
    std::vector<int> Templates;     // the templates to use, in order; empty: every one there is
    bool Shuffle = false;           // pages take templates from the list at random (by Seed)
    uint64_t Seed = 0;
};

struct TBookPage {
    int Template = 0;                 // position in the templates folder
    TTemplate Layout;                 // that template
    std::vector<std::string> Photos;  // per slot: a photo, or "Decoration" (as the wizard's list)
    int FirstPhoto = 0, PhotoCount = 0; // which of the photos given this page shows
};

// Plans the pages for `photos` (in their order). A page takes the template the list gives (in
// turn, or at random with Shuffle); when fewer photos are left than that template has photo
// slots, the page takes instead the listed template whose slots match the photos left, or else
// the one with the fewest slots above (its extra slots repeat the last photo, as the wizard does).
// Throws Error when no listed template can be read or none has a photo slot.
std::vector<TBookPage> PlanBook(const std::string& appFolder, const std::vector<std::string>& photos,
                                const TBookSettings& settings);

} // namespace tessaria
