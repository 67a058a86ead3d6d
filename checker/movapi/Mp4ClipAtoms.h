// The clip reader's walk of a QuickTime file's atom trees: the movie metadata check, field counts of
// the video sample descriptions and the drop-frame flag of time-code descriptions.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <vector>

#include <movapi/QTAtom.h>

#include "Mp4ClipFrameSets.h"

class NALODefaultMetadata;

namespace movapi {

// `root` first when it is an `Atom`, then the matches below each child in child order (depth-first,
// pre-order). The depth is that of the atom tree, which only the factory tree can nest.
template <typename Atom>
std::vector<std::shared_ptr<Atom>> findAtoms(const std::shared_ptr<QTAtom>& root)
{
    std::vector<std::shared_ptr<Atom>> found;
    if (auto match = std::dynamic_pointer_cast<Atom>(root))
        found.push_back(match);
    if (auto container = std::dynamic_pointer_cast<QTContainerAtom>(root)) {
        for (const std::shared_ptr<QTAtom>& child : container->getChildren()) {
            std::vector<std::shared_ptr<Atom>> below = findAtoms<Atom>(child);
            found.insert(found.end(), below.begin(), below.end());
        }
    }
    return found;
}

// Reads the file from position 0, one top-level atom tree at a time, and takes into `master` the
// UMID and active size of the first 'meta' atom of each tree, the drop-frame flag of time-code
// descriptions, and into `progressive` the field count of video descriptions. The acquisition sets
// of each tree that gave any are appended to `movieSets`.
void applyQuickTimeAtoms(std::shared_ptr<std::istream>& stream, NALODefaultMetadata& master,
                         std::optional<bool>& progressive, std::vector<MovieAcquisitionSets>& movieSets);

// The movie metadata check of one top-level tree (its first 'meta' atom, without a handler): its
// UMID becomes the material package UID, its active size the master's. Returns the camera-unit and
// user-defined sets it gave (empty when none).
MovieAcquisitionSets applyMovieMetadata(const std::shared_ptr<QTAtom>& tree, NALODefaultMetadata& master);

} // namespace movapi
