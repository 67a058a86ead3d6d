// DVStreamValidator: the element size, the block count and the walk of the DIF blocks of a DV frame.
#include "essence/DVStreamValidator.h"

#include <cstdint>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/MetadataQueries.h>
#include <nalo/NALOOverridableLocator.h>
#include <nalo/StructuralMetadata.h>

#include "essence/EssenceContainerClassification.h"
#include "essence/PictureContainerLabels.h"
#include "essence/UngatheredElement.h"

namespace {

// Checks the DIF blocks of frame-wrapped DV elements against the header metadata. model() decides
// whether the file is DV and collects the edit rate, the aspect ratio and the channel kind;
// compoundElement() reads them for each element, so the metadata has to arrive before the essence.
// An element passes from the size check to the block count and then to walkBlocks(), which hands
// subcode and VAUX blocks to their own checks. The overridden callbacks also go to the next
// handler, and findings end in report(), which passes on each text once.
constexpr std::uint16_t DV_FORMAT = 0x0202;
constexpr unsigned long long BLOCK_SIZE = 80;
// One sequence is 1 header, 2 subcode, 3 VAUX, 9 audio and 135 video blocks. The 1800 blocks of a
// 625/50 frame make 12 sequences, the 1500 of 525/60 make 10.
constexpr unsigned BLOCKS_PER_SEQUENCE = 150;

// The values are those of the top three bits of a block's first byte; walkBlocks() compares them
// directly, so they must not be renumbered.
enum SectionType : unsigned { HEADER = 0, SUBCODE = 1, VAUX = 2, AUDIO = 3, VIDEO = 4 };

// Source pack and source control pack numbers in sequences with an even and an odd Dseq.
constexpr unsigned SOURCE_PACK[2] = {39, 0};
// Indexed by the lowest bit of the sequence number: even sequences have both packs in VAUX block 2
// (packs 30 to 44), odd ones in block 0.
constexpr unsigned SOURCE_CONTROL_PACK[2] = {40, 1};
constexpr unsigned PACKS_PER_BLOCK = 15;

// 50 and 100 Mbit/s DV containers (octet 14): two or four channels per frame.
bool isMultiChannelContainer(KLVKey const& label)
{
    std::uint8_t const variant = label[14];
    return variant == 0x50 || variant == 0x51 || (variant >= 0x60 && variant <= 0x63);
}

} // namespace

DVStreamValidator::DVStreamValidator(NALOMetadataHandler& next, MXFGCEssenceHandler& nextEssence,
                                     MXFGCStructureHandler& nextGCStructure, MXFStructureHandler& nextStructure)
    : ForwardingNALOMetadataHandler(next),
      ForwardingMXFGCEssenceHandler(nextEssence),
      ForwardingMXFGCStructureHandler(nextGCStructure),
      ForwardingMXFStructureHandler(nextStructure)
{
}

DVStreamValidator::~DVStreamValidator() = default;

void DVStreamValidator::setErrorHandler(ErrorHandler* handler) { errorHandler = handler; }

void DVStreamValidator::setLocator(std::shared_ptr<NALOOverridableLocator> const& runLocator) { locator = runLocator; }

void DVStreamValidator::startMetadata()
{
    isDV = false;
    ForwardingNALOMetadataHandler::startMetadata();
}

// Sets the state that the essence checks depend on. The next handler gets the model first,
// whatever is found here.
void DVStreamValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);

    isDV = classifyEssenceContainers(roots) == DV_FORMAT;
    if (!isDV)
        return;
    // Not null here: the classification yields DV_FORMAT only when the first root exists and is a
    // Preface.
    auto const preface = std::dynamic_pointer_cast<Preface>(roots.front());
    // The first DV label is the one that classified the file.
    multiChannel = false;
    for (KLVKey const& label : preface->getEssenceContainers()) {
        if (isDVEssenceContainer(label)) {
            multiChannel = isMultiChannelContainer(label);
            break;
        }
    }
    auto const storage = preface->getContentStorage();
    if (!storage)
        return;
    auto const source = firstPackage<SourcePackage>(*storage);
    // A descriptor without an aspect ratio sets nothing; checkSourceControlPack() compares DISP
    // with the ratio only if there is one.
    if (auto const picture = source ? pictureDescriptorOf(*source) : nullptr)
        if (picture->hasAspectRatio())
            aspectRatio = picture->getAspectRatio();
    if (auto const material = firstPackage<MaterialPackage>(*storage)) {
        // Tracks of other kinds fail the cast and are skipped. Each timeline track overwrites the
        // rate, so the last one counts.
        for (std::size_t i = 0; i < material->getTrackCount(); ++i)
            if (auto const track = std::dynamic_pointer_cast<TimelineTrack>(material->getTrackAt(i)))
                editRate = track->getEditRate();
    }
}

bool DVStreamValidator::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    // Asked before the own condition is tested, so that the next handler sees the request even for
    // elements this class wants anyway.
    bool const next = ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer);
    return next || (isDV && key == DV_COMPOUND_FRAME_WRAP_ELEMENT);
}

void DVStreamValidator::compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long size)
{
    ForwardingMXFGCEssenceHandler::compoundElement(key, data, size);
    // Elements that only the next handler asked for arrive here too, hence the same test as in
    // wantsEssence().
    if (!isDV || !(key == DV_COMPOUND_FRAME_WRAP_ELEMENT))
        return;
    // 144000 bytes give 1800 blocks. With a remainder the block borders are unknown, so nothing
    // else is checked.
    if (size % BLOCK_SIZE != 0) {
        report("DV Element is not a multiple of 80 bytes");
        return;
    }
    // Departs from the single-channel rules on purpose: a valid 50 or 100 Mbit/s frame holds two
    // or four channels (3600 or 7200 blocks at 625/50), which the block count and the per-block
    // checks below would report as faults; such frames get the size check alone.
    if (multiChannel || !editRate)
        return;
    unsigned long long const blocks = size / BLOCK_SIZE;
    // Set anew for each element, before walkBlocks(): the header, source pack and source control
    // pack checks all read it.
    is50Hz = *editRate == EDIT_RATE_25_1;
    if (is50Hz && blocks != 1800)
        report("625/50 should have 1800 DV-DIF blocks per frame");
    else if (*editRate == EDIT_RATE_30000_1001 && blocks != 1500)
        report("525/60 should have 1500 DV-DIF blocks per frame");
    // Without the bytes of an element the reader could not gather, only its size is checked.
    if (!isUngatheredElement(data, size))
        walkBlocks(data, blocks);
}

void DVStreamValidator::report(std::string const& text)
{
    // The null test comes first, so a text that found no handler is not remembered as reported.
    // insert() yields true only for a new text, which keeps a fault repeated in thousands of
    // blocks to one message.
    if (errorHandler != nullptr && reportedTexts.insert(text).second)
        errorHandler->error(E_MXFVALIDATOR_DV_STREAM_ERROR, text);
}

// Compares each block's ID with the one predicted from its predecessor. The order is header,
// subcode 0 and 1, VAUX 0 to 2, then nine times an audio block followed by 15 video blocks.
// Section and number are predicted from what was read, not from what was expected, so one damaged
// block does not make all later ones look wrong.
void DVStreamValidator::walkBlocks(unsigned char const* data, unsigned long long blocks)
{
    std::uint8_t expectedSection = HEADER;
    std::uint8_t expectedNumber = 0;
    std::uint8_t expectedSequence = 0;
    // Sequences below this number carry FR 1 in their subcode sync blocks.
    auto const firstHalf = static_cast<unsigned>((blocks / BLOCKS_PER_SEQUENCE / 2) % 128);
    for (unsigned long long i = 0; i < blocks; ++i) {
        unsigned char const* const block = data + i * BLOCK_SIZE;
        unsigned const section = block[0] >> 5;
        unsigned const sequence = block[1] >> 4;
        unsigned const number = block[2];
        if (section != expectedSection)
            report("unexpected DV-DIF section type");
        if (sequence != expectedSequence)
            report("unexpected DV-DIF sequence number");
        // Frames with several channels are turned away in compoundElement(), so this channel bit
        // has to be clear in each block walked.
        if ((block[1] & 0x08) != 0)
            report("unexpected DV-DIF FSC");
        if (number != expectedNumber)
            report("unexpected DV-DIF block number");

        switch (section) {
        case HEADER:
            if (((block[3] >> 7) != 0) != is50Hz)
                report("unexpected DV-DIF header DSF flag");
            expectedSection = SUBCODE;
            expectedNumber = 0;
            break;
        case SUBCODE:
            checkSubcode(block, sequence, number, firstHalf);
            if (number == 1) {
                expectedSection = VAUX;
                expectedNumber = 0;
            } else {
                expectedNumber = 1;
            }
            break;
        case VAUX:
            checkVAUX(block, sequence, number);
            if (number == 2) {
                expectedSection = AUDIO;
                expectedNumber = 0;
            } else {
                ++expectedNumber;
            }
            break;
        case AUDIO:
            expectedSection = VIDEO;
            // Audio block 3 is followed by video block 45.
            expectedNumber = static_cast<std::uint8_t>(number * 15);
            break;
        case VIDEO:
            // Has to be tested before the next branch: 134 % 15 is 14 as well, and the walk would
            // then expect an audio block 9.
            if (number == 134) {
                expectedSection = HEADER;
                expectedNumber = 0;
                ++expectedSequence;
            } else if (number % 15 == 14) {
                expectedSection = AUDIO;
                // After video block 44 comes audio block (44 + 1) / 15 = 3.
                expectedNumber = static_cast<std::uint8_t>((number + 1) / 15);
            } else {
                ++expectedNumber;
            }
            break;
        // Section values 5 to 7 leave the expectation as it is, so the next block is measured
        // against the same one.
        default:
            break;
        }
    }
}

// Checks the six sync blocks of 8 bytes that follow the 3 ID bytes. firstHalf is 6 for 1800 blocks
// and 5 for 1500, so the FR bit has to be set in sequences 0 to 5 or 0 to 4.
void DVStreamValidator::checkSubcode(unsigned char const* block, unsigned sequence, unsigned number,
                                     unsigned firstHalf)
{
    for (unsigned i = 0; i < 6; ++i) {
        unsigned char const* const syncBlock = block + 3 + 8 * i;
        if (((syncBlock[0] >> 7) != 0) != (sequence < firstHalf))
            report("unexpected DV-DIF SSYB FR ID");
        // Numbering runs on through both subcode blocks: 0 to 5 in block 0, 6 to 11 in block 1.
        if ((syncBlock[1] & 0x0F) != 6 * number + i)
            report("unexpected DV-DIF SSYB number");
        if (syncBlock[2] != 0xFF)
            report("DV-DIF SSYB header doesn't end with 0xFF");
    }
}

// Finds the two packs by their number within the sequence. In sequence 0, pack 39 lies in block 2,
// which starts at pack 30, so it begins at byte 3 + 5 * 9 = 48. Blocks that hold neither pack are
// not examined.
void DVStreamValidator::checkVAUX(unsigned char const* block, unsigned sequence, unsigned number)
{
    unsigned const firstPack = PACKS_PER_BLOCK * number;
    unsigned const sourcePack = SOURCE_PACK[sequence & 1];
    unsigned const sourceControlPack = SOURCE_CONTROL_PACK[sequence & 1];
    auto const inBlock = [firstPack](unsigned pack) { return pack >= firstPack && pack < firstPack + PACKS_PER_BLOCK; };
    if (inBlock(sourcePack))
        checkSourcePack(block + 3 + 5 * (sourcePack - firstPack));
    if (inBlock(sourceControlPack))
        checkSourceControlPack(block + 3 + 5 * (sourceControlPack - firstPack));
}

// pack[0] is the header byte PC0, pack[1] to pack[4] the data bytes PC1 to PC4.
void DVStreamValidator::checkSourcePack(unsigned char const* pack)
{
    if (pack[0] != 0x60)
        report("unexpected VAUX source pack header byte");
    if (((pack[3] & 0x20) != 0) != is50Hz)
        report("unexpected VAUX source pack 50/60 flag");
    if ((pack[3] & 0x1F) != 0)
        report("unexpected VAUX source pack STYPE");
}

void DVStreamValidator::checkSourceControlPack(unsigned char const* pack)
{
    if (pack[0] != 0x61)
        report("unexpected VAUX source control pack header byte");
    unsigned const display = pack[2] & 0x07;
    if (display != 0 && display != 2) {
        report("unexpected VAUX source control pack DISP value");
    } else if (aspectRatio) {
        // DISP 0 is 4/3, DISP 2 is 16/9.
        std::int64_t const width = display == 0 ? 4 : 16;
        std::int64_t const height = display == 0 ? 3 : 9;
        // Cross-multiplied to stay in integers: a declared 4/3 with DISP 2 gives 9 * 4 = 36
        // against 16 * 3 = 48 and is reported. A zero denominator is tested separately, as 0/0
        // would make both sides equal.
        if (aspectRatio->denominator == 0 ||
            height * aspectRatio->numerator != width * std::int64_t(aspectRatio->denominator))
            report("VAUX source control pack DISP value doesn't match PictureDescriptor.AspectRatio");
    }
    if (((pack[2] >> 4) & 0x03) != 0)
        report("VAUX source control pack REC MODE should be 0");
    unsigned const bcsys = pack[3] & 0x03;
    if (bcsys != (is50Hz ? 1u : 0u))
        report(is50Hz ? "VAUX source control pack BCSYS should be 1" : "VAUX source control pack BCSYS should be 0");
    static char const* const FLAGS[] = {"FF", "FS", "FC", "IL", "ST", "SC"};
    // FLAGS runs from bit 7 (FF) down to bit 2 (SC), just above the two BCSYS bits. The name is
    // part of the text, so each flag gets its own message.
    for (unsigned i = 0; i < 6; ++i)
        if (((pack[3] >> (7 - i)) & 1) == 0)
            report(std::string("VAUX source control pack ") + FLAGS[i] + " should be 1");
}
