// Tests of the repeat comparison of header metadata against its first instance.
#include "mxf/MetadataRepeatComparison.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nalo/NALODefaultMetadata.h>

namespace {

// Checks compareWithFirstInstance, which takes the current metadata and the first instance and
// returns a list of findings, each with a text and an error flag. The table test builds both
// objects from setters, runs the comparison and uses texts to split the findings into two plain
// vectors that can be compared with the expected ones. The order of the two arguments matters,
// since several rules let a value change in one direction only. Further tests cover equal
// instances and a channel count far beyond the data present.
UMID materialUID(unsigned char octet11)
{
    UMID uid = NALODefaultMetadata::zeroUMID();
    uid.bytes[11] = octet11;
    return uid;
}

// Appends to levels without clearing it, so callers pass an empty vector. In it true stands for an
// error and false for a warning, in the same order as the returned texts.
std::vector<std::string> texts(std::vector<RepeatFinding> const& findings, std::vector<bool>* levels = nullptr)
{
    std::vector<std::string> result;
    for (RepeatFinding const& finding : findings) {
        result.emplace_back(finding.text);
        if (levels != nullptr)
            levels->push_back(finding.error);
    }
    return result;
}

TEST(MetadataRepeatComparison, IdenticalInstancesGiveNothing)
{
    NALODefaultMetadata first;
    // Two tracks of 2 channels make up the channel count of 4 set below, so the two settings agree
    // with each other.
    first.setAudioTrackChannelCounts({2, 2});
    first.setChannelCount(4);
    NALODefaultMetadata current = first;
    EXPECT_TRUE(compareWithFirstInstance(current, first).empty());
}

TEST(MetadataRepeatComparison, RowsTable)
{
    using Setter = std::function<void(NALODefaultMetadata&)>;
    struct Row {
        char const* name;
        Setter first;   // applied to the first instance
        Setter current; // applied to the current one
        // Holds an entry for each finding, not for each kind of finding: track channels {2, 2, 2}
        // against {1, 2, 1} differ in tracks 0 and 2, so the same text is expected twice.
        std::vector<std::string> expected;
        // Runs parallel to expected, with one flag for each text.
        std::vector<bool> errors;
    };
    // Leaves the object at its defaults. The rows on roll-out 0 and duration -1 depend on this, as
    // those are the defaults that let a later value pass.
    auto none = [](NALODefaultMetadata&) {};
    // The company names agree up to the null character and differ only behind it, so a comparison
    // that stops at the null would miss it. Ratios compare by value: 16/9 equals 32/18 because 16
    // * 18 = 32 * 9 = 288. A bare cross product would also pass 16/9 against 0/0, both sides being
    // 0, yet that row expects an error, while 0/0 against 5/0 passes. For the material UID, octet
    // 11 may go from 0x2F to 0x23, where only the low four bits change, but not back.
    Row const rows[] = {
        {"version", none, [](auto& m) { m.setVersion(0x0103); },
         {"Preface.Version inconsistent with previous instance"}, {true}},
        {"company name, compared in length and every character", [](auto& m) { m.setProductIdentification({L"Tamo", {}, {}, {}, {}}); },
         [](auto& m) { m.setProductIdentification({std::wstring(L"Tamo\0x", 6), {}, {}, {}, {}}); },
         {"Identification.CompanyName inconsistent with previous instance"}, {false}},
        {"product name", none, [](auto& m) { m.setProductIdentification({{}, L"Cam", {}, {}, {}}); },
         {"Identification.ProductName inconsistent with previous instance"}, {false}},
        {"aspect ratios 16/9 and 32/18", [](auto& m) { m.setAspectRatio({16, 9}); },
         [](auto& m) { m.setAspectRatio({32, 18}); }, {}, {}},
        {"aspect ratios 16/9 and 0/0", [](auto& m) { m.setAspectRatio({16, 9}); },
         [](auto& m) { m.setAspectRatio({0, 0}); },
         {"PictureDescriptor.AspectRatio inconsistent with previous instance"}, {true}},
        {"aspect ratios 0/0 and 5/0", [](auto& m) { m.setAspectRatio({0, 0}); },
         [](auto& m) { m.setAspectRatio({5, 0}); }, {}, {}},
        {"label version byte is free",
         [](auto& m) { m.setColourPrimaries(KLVKey(6, 0xE, 0x2B, 0x34, 4, 1, 1, 0x06, 4, 1, 1, 1, 3, 3, 0, 0)); },
         [](auto& m) { m.setColourPrimaries(KLVKey(6, 0xE, 0x2B, 0x34, 4, 1, 1, 0x0D, 4, 1, 1, 1, 3, 3, 0, 0)); }, {}, {}},
        {"material UID instance renumbered from 0xF to 3", [](auto& m) { m.setMaterialPackageUID(materialUID(0x2F)); },
         [](auto& m) { m.setMaterialPackageUID(materialUID(0x23)); }, {}, {}},
        {"material UID renumbered the other way", [](auto& m) { m.setMaterialPackageUID(materialUID(0x23)); },
         [](auto& m) { m.setMaterialPackageUID(materialUID(0x2F)); },
         {"MaterialPackage.PackageUID, inconsistent with previous instance"}, {true}},
        {"material UID of another kind", none,
         [](auto& m) {
             UMID uid = NALODefaultMetadata::zeroUMID();
             // Only the kind is set and the bytes stay as zeroUMID gives them.
             uid.kind = 1;
             m.setMaterialPackageUID(uid);
         },
         {"MaterialPackage.PackageUID, inconsistent with previous instance"}, {true}},
        {"roll-out 0 in the first instance passes anything", none, [](auto& m) { m.setRollOut(12); }, {}, {}},
        {"roll-out", [](auto& m) { m.setRollOut(3); }, [](auto& m) { m.setRollOut(12); },
         {"PcitureDescriptor.ContainerDuration inconsistent with previous instance"}, {false}},
        {"duration -1 in the first instance passes anything", none, [](auto& m) { m.setDuration(250); }, {}, {}},
        {"duration", [](auto& m) { m.setDuration(100); }, [](auto& m) { m.setDuration(250); },
         {"Segment.Duration inconsistent with previous instance"}, {false}},
        {"origin is a warning", none, [](auto& m) { m.setOrigin(2); },
         {"metadata Origin inconsistent with previous instance"}, {false}},
        {"body SID", none, [](auto& m) { m.setBodySID(7); },
         {"EssenceContainerData.BodySID inconsistent with previous instance"}, {true}},
        {"two rows in table order", none,
         [](auto& m) {
             // Set in the reverse of the expected order, to show that the findings follow the
             // comparison's own table and not the order of the setters.
             m.setIndexSID(9);
             m.setVersion(2);
         },
         {"Preface.Version inconsistent with previous instance",
          "EssenceContainerData.IndexSID inconsistent with previous instance"},
         {true, true}},
        {"track channels once per differing track",
         [](auto& m) { m.setAudioTrackChannelCounts({2, 2, 2}); },
         [](auto& m) { m.setAudioTrackChannelCounts({1, 2, 1}); },
         {"SoundDescriptor.ChannelCount inconsistent with previous instance",
          "SoundDescriptor.ChannelCount inconsistent with previous instance"},
         {true, true}},
        {"rate and status interleaved per channel",
         [](auto& m) {
             m.setChannelCount(2);
             m.setAudioSamplingRates({{48000, 1}, {48000, 1}});
         },
         [](auto& m) {
             m.setChannelCount(2);
             // Both channels differ in rate and, through the data set below, in status. The
             // findings run channel by channel: rate and status of channel 0, then rate and status
             // of channel 1, four in all.
             m.setAudioSamplingRates({{44100, 1}, {44100, 1}});
             // The braces zero the whole block, so that no indeterminate octets enter the
             // comparison.
             ChannelStatusData status{};
             status[0] = 0x85;
             m.setFixedChannelStatusData({status, status});
         },
         {"SoundDescriptor.AudioSamplingRate inconsistent with previous instance",
          "AES3Descriptor.FixedChannelStatusData inconsistent with previous instance",
          "SoundDescriptor.AudioSamplingRate inconsistent with previous instance",
          "AES3Descriptor.FixedChannelStatusData inconsistent with previous instance"},
         {true, true, true, true}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        NALODefaultMetadata first;
        row.first(first);
        NALODefaultMetadata current;
        // The first setter is applied to both objects, so they differ only by what the row's
        // current setter then changes. A row with none there would have to give no finding.
        row.first(current);
        row.current(current);
        std::vector<bool> levels;
        // This call also fills levels, so it has to come before the check of the flags.
        EXPECT_EQ(texts(compareWithFirstInstance(current, first), &levels), row.expected);
        EXPECT_EQ(levels, row.errors);
    }
}



// A ChannelCount near 2^32 from a hostile file must not make the per-channel rows run for hours;
// the channels that exist are still compared.
TEST(MetadataRepeatComparisonHostile, HugeChannelCountIsBounded)
{
    NALODefaultMetadata first;
    // The count claims 4294967295 channels, but only one sampling rate is present. Both instances
    // carry the same count, so the count itself gives no finding.
    first.setChannelCount(0xFFFFFFFFu);
    first.setAudioSamplingRates({MXFRational{48000, 1}});
    NALODefaultMetadata current = first;
    current.setAudioSamplingRates({MXFRational{44100, 1}});
    std::vector<RepeatFinding> const findings = compareWithFirstInstance(current, first);
    // Channel 0 changes from 48000 to 44100 and must still be found. The upper limit shows that
    // the claimed channels without data do not each add a finding.
    EXPECT_FALSE(findings.empty());
    EXPECT_LE(findings.size(), 1024u);
}
} // namespace
