/*
 * Plans the pages in one pass. The usable templates are read first, then each turn of the page
 * loop picks a template, takes its share off the front of the photos left and has PhotoSlotList
 * fill the slots. A shuffle draws from a generator seeded by the settings, so the same seed and
 * templates repeat the same choices.
 */
#include "create/Book.h"

#include "common/Error.h"
#include "create/ApplyTemplate.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

namespace tessaria {

std::vector<TBookPage> PlanBook(const std::string& appFolder, const std::vector<std::string>& photos,
                                const TBookSettings& settings)
{
    if (photos.empty())
        throw Error("A photo book needs photos.");
    // The templates that can take photos, read once each.
    std::vector<int> order = settings.Templates;
    // The search ends at the first missing number: with templates 0, 1 and 3 present, only 0 and 1
    // are used.
    if (order.empty())
        for (int n = 0; n < 10000 && std::filesystem::exists(TemplateFilePath(appFolder, settings.Collage, settings.Portrait, n)); ++n)
            order.push_back(n);
    std::map<int, TTemplate> layouts;
    std::vector<int> usable;
    std::string problem;
    for (const int n : order) {
        // A template listed twice is read once but entered twice in usable, so it gets two turns,
        // or twice the chance in a shuffle.
        if (layouts.count(n)) {
            usable.push_back(n);
            continue;
        }
        try {
            TTemplate t = ReadTemplateFile(TemplateFilePath(appFolder, settings.Collage, settings.Portrait, n));
            // The page loop relies on this: a template without photo slots would use up no photos,
            // and the loop might never end.
            if (t.PhotoSlotCount() == 0) {
                problem = "template " + std::to_string(n) + " has no photo slot";
                continue;
            }
            layouts.emplace(n, std::move(t));
            usable.push_back(n);
        } catch (const Error& e) {
            problem = e.what();
        }
    }
    if (usable.empty())
        throw Error("No template for the photo book can be used" + (problem.empty() ? std::string() : ": " + problem) + ".");

    std::mt19937_64 random(settings.Seed); // its sequence is fixed by the standard
    std::vector<TBookPage> pages;
    const int total = int(photos.size());
    for (int next = 0, page = 0; next < total; ++page) {
        int chosen = settings.Shuffle ? usable[size_t(random() % usable.size())] : usable[size_t(page) % usable.size()];
        const int left = total - next;
        if (left < layouts.at(chosen).PhotoSlotCount()) {
            // The last page: the template that fits the photos left best.
            int best = -1;
            // With 1 photo left and templates of 4, 2 and 2 slots, the first with 2 wins: the
            // strict comparison keeps the earlier one on a tie.
            for (const int n : usable) {
                const int slots = layouts.at(n).PhotoSlotCount();
                if (slots < left)
                    continue;
                if (best < 0 || slots < layouts.at(best).PhotoSlotCount())
                    best = n;
            }
            if (best >= 0)
                chosen = best;
        }
        TBookPage p;
        p.Template = chosen;
        p.Layout = layouts.at(chosen);
        p.FirstPhoto = next;
        p.PhotoCount = std::min(left, p.Layout.PhotoSlotCount());
        const std::vector<std::string> mine(photos.begin() + next, photos.begin() + next + p.PhotoCount);
        p.Photos = PhotoSlotList(p.Layout, mine, "the photo book");
        next += p.PhotoCount;
        pages.push_back(std::move(p));
    }
    return pages;
}

} // namespace tessaria
