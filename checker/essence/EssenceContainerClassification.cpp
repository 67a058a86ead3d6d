// The essence-container code of a header metadata.
#include "essence/EssenceContainerClassification.h"

#include "essence/PictureContainerLabels.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include <nalo/StructuralMetadata.h>

#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFUncompressedKeys.h>
#include <klvmxf/labels/MXFVC3Keys.h>
#include <klvmxf/labels/TamoKeys.h>

namespace {

// exact: octets 0-6 and 8-15; pattern: octets 0-6 and 8-13; d10, dv: octets 0-6 and 8-13, a
// non-zero octet 7, octets 14 and 15 in the ranges of their standards.
enum class Match { exact, pattern, d10, dv };
// whole: the code is the result; picture, sound: the code replaces that kind.
enum class Effect { whole, picture, sound };

// One known container label, how to compare it and what it contributes. For d10 and dv rows
// matches() does not read the label; the predicates of those families decide.
struct ContainerRow {
    KLVKey label;
    Match match;
    Effect effect;
    // Picture codes fill the low byte and sound codes the high byte, so that the two can be
    // combined; a whole code fills both as it stands.
    std::uint16_t code;
};

// Searched from the top, and the first matching row wins. Keep the 12 in step with the rows: with
// fewer rows the array would end in value-initialised ones.
constexpr std::array<ContainerRow, 12> CONTAINERS{{
    {D10_50MBPS_625_50_NO_EXTENSIONS,  Match::d10,     Effect::whole,   0x0101},  // SMPTE 386M
    {DV_IEC_25MBPS_525_60_FRAME,       Match::dv,      Effect::whole,   0x0202},  // SMPTE 383M
    {MPEG_ES_FRAME_WRAP,               Match::exact,   Effect::whole,   0x0203},  // SMPTE 381M, stream 0x60
    {MPEG_ES_CUSTOM_WRAP_CLOSED_GOP,   Match::exact,   Effect::whole,   0x0304},  // SMPTE 381M, stream 0x61
    {TAMO_RAW_ESSENCE_CONTAINER,       Match::exact,   Effect::whole,   0x0205},  // RAW
    {TAMO_VORN_ESSENCE_CONTAINER_MASK.pattern(), Match::pattern, Effect::whole, 0x020A},  // Vorn, any variant
    {AVC_NAL_FRAME_WRAP,               Match::exact,   Effect::picture, 0x0006},  // SMPTE ST 381-3
    {AVC_BYTE_FRAME_WRAP,              Match::exact,   Effect::picture, 0x0006},  // SMPTE ST 381-3
    {VC3_FRAME_WRAP,                   Match::exact,   Effect::picture, 0x0007},  // SMPTE ST 2019-4
    {UNCOMPRESSED_PICTURE_MASK.pattern(), Match::pattern, Effect::picture, 0x0009},  // SMPTE 384M
    {AES3_FRAME_WRAP,                  Match::exact,   Effect::sound,   0x0200},  // SMPTE 382M
    {WAVE_FRAME_WRAP,                  Match::exact,   Effect::sound,   0x0400},  // SMPTE 382M
}};

// Compares a label from the file in the way its row demands.
bool matches(ContainerRow const& row, KLVKey const& label)
{
    switch (row.match) {
    case Match::exact:
        return label == row.label;
    case Match::pattern:
        // Octets 14 and 15 are left out, so all variants of a container share one row.
        return equalUpToOctet13(label, row.label);
    case Match::d10:
        return isD10EssenceContainer(label);
    case Match::dv:
        return isDVEssenceContainer(label);
    }
    // Not reached for the four enumerators; it gives the function a result after the switch.
    return false;
}

} // namespace

// Derives one code from all container labels of the preface. A whole label ends the search at
// once, even if picture or sound was found before it; otherwise the two kinds are gathered and
// joined. 0xFFFF means that there is no preface as first root or no known label.
std::uint16_t classifyEssenceContainers(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    if (roots.empty())
        return 0xFFFF;
    auto const preface = std::dynamic_pointer_cast<Preface>(roots.front());
    if (!preface)
        return 0xFFFF;

    std::uint16_t picture = 0;
    std::uint16_t sound = 0;
    for (KLVKey const& label : preface->getEssenceContainers()) {
        auto const row = std::find_if(CONTAINERS.begin(), CONTAINERS.end(),
                                      [&label](ContainerRow const& candidate) { return matches(candidate, label); });
        // Unknown labels do not spoil the result; the known ones beside them still count.
        if (row == CONTAINERS.end())
            continue;
        switch (row->effect) {
        case Effect::whole:
            return row->code;
        case Effect::picture:
            // With several picture labels the last one counts, and likewise for sound.
            picture = row->code;
            break;
        case Effect::sound:
            sound = row->code;
            break;
        }
    }
    // AVC (0x0006) with AES3 (0x0200) gives 0x0206, AVC alone 0x0006. Zero means that neither kind
    // was found.
    std::uint16_t const code = sound | picture;
    return code == 0 ? 0xFFFF : code;
}

// Accepts the labels of levels 1 to 6 by full comparison, so another level needs an entry in this
// list.
bool isSimpleStudioProfileCoding(KLVKey const& label)
{
    for (KLVKey const& coding : {MPEG4_SIMPLE_STUDIO_PROFILE_L1, MPEG4_SIMPLE_STUDIO_PROFILE_L2,
                                 MPEG4_SIMPLE_STUDIO_PROFILE_L3, MPEG4_SIMPLE_STUDIO_PROFILE_L4,
                                 MPEG4_SIMPLE_STUDIO_PROFILE_L5, MPEG4_SIMPLE_STUDIO_PROFILE_L6})
        if (label == coding)
            return true;
    return false;
}
