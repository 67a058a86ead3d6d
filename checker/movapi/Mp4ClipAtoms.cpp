/*
 * Reads a QuickTime file from its start, one top-level atom tree at a time, and passes each tree
 * to the movie metadata check and then to the sample description walk. Results gather in the
 * caller's objects, so a later description's flag replaces an earlier one.
 */
#include "Mp4ClipAtoms.h"

#include <nalo/NALODefaultMetadata.h>

#include <movapi/QTRootAtomFactory.h>
#include <movapi/SampleTableAtoms.h>
#include <movapi/SoundSampleDescriptionAtoms.h>
#include <movapi/VideoSampleDescriptionAtoms.h>

namespace movapi {

namespace {

void applySampleDescriptions(const std::shared_ptr<QTAtom>& tree, NALODefaultMetadata& master,
                             std::optional<bool>& progressive)
{
    for (const auto& descriptions : findAtoms<SampleDescriptionAtom>(tree)) {
        for (const auto& description : descriptions->getSampleDescriptions()) {
            if (auto video = std::dynamic_pointer_cast<VideoSampleDescriptionAtom>(description)) {
                for (const auto& extension : video->getExtensionAtoms()) {
                    if (auto field = std::dynamic_pointer_cast<FieldVideoSampleDescriptionExtensionAtom>(extension)) {
                        // One field per frame means progressive, any other count does not. Without
                        // this extension the earlier value stays.
                        progressive = field->getFieldCount() == 1;
                        break;
                    }
                }
            } else if (auto timecode = std::dynamic_pointer_cast<TimecodeSampleDescriptionAtom>(description)) {
                // Bit 0 marks drop frame: flags of 3 give true, 2 gives false.
                master.setDropFrame((timecode->getFlags() & 1) != 0);
            }
        }
    }
}

} // namespace

void applyQuickTimeAtoms(std::shared_ptr<std::istream>& stream, NALODefaultMetadata& master,
                         std::optional<bool>& progressive, std::vector<MovieAcquisitionSets>& movieSets)
{
    auto root = std::make_shared<QTRootAtomFactory>();
    // Clears the state first, because seekg does not move a stream whose fail bit is set.
    stream->clear();
    stream->seekg(0);
    while (stream->peek() != std::char_traits<char>::eof()) {
        const std::shared_ptr<QTAtom> tree = root->readAtom(stream);
        MovieAcquisitionSets sets = applyMovieMetadata(tree, master);
        if (sets.cameraUnit || sets.userDefined)
            movieSets.push_back(std::move(sets));
        applySampleDescriptions(tree, master, progressive);
    }
}

} // namespace movapi
