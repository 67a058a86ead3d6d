// DECE mode over fragmented files built box by box: each located sample carries the place of its
// auxiliary information, and the moof queries answer for the traf and sample located last.
#include <gtest/gtest.h>

#include "qb4_test_support.h"

using namespace qb4_testing;

namespace {

Bytes zeros(size_t n) { return Bytes(n, '\0'); }

Bytes encv()
{
    // The frma box keeps the format the samples have without protection, avc1, while the entry
    // itself is named encv.
    const Bytes sinf = box("sinf", box("frma", "avc1") + full("schm", 0, "cenc" + be32(0x10000)));
    return box("encv", zeros(6) + be16(1) + zeros(16) + be16(64) + be16(48) + be32(0x480000) + be32(0x480000) +
                           zeros(4) + be16(1) + zeros(32) + be16(24) + be16(0xFFFF) + sinf);
}

// The movie header for one picture track with ID 1. Both timescales are 1000, so the decode times
// in these tests count milliseconds.
Bytes header()
{
    const Bytes tkhd = full("tkhd", 0, zeros(8) + be32(1) + zeros(68));
    const Bytes mdhd = full("mdhd", 0, zeros(8) + be32(1000) + be32(0) + be16(0x55C4) + be16(0));
    const Bytes hdlr = full("hdlr", 0, be32(0) + "vide" + zeros(12) + "name");
    // The sample tables are present but empty, so the track has no samples of its own and each one
    // must come from a moof.
    const Bytes tables = full("stsd", 0, be32(1) + encv()) + full("stts", 0, be32(0)) + full("stsc", 0, be32(0)) +
                         full("stsz", 0, be32(0) + be32(0)) + full("stco", 0, be32(0));
    const Bytes trak = box("trak", tkhd + box("mdia", mdhd + hdlr + box("minf", full("vmhd", 0, zeros(8)) +
                                                                                    box("stbl", tables))));
    // The trex default duration of 100 is what spaces the samples: neither tfhd nor trun carries a
    // duration, so sample k of a moof starts at its tfdt time plus 100 * k.
    const Bytes mvex = box("mvex", full("trex", 0, be32(1) + be32(1) + be32(100) + be32(0) + be32(0)));
    return box("ftyp", "isom" + be32(0) + "isom") +
           box("moov", full("mvhd", 0, zeros(8) + be32(1000) + be32(0) + zeros(80)) + trak + mvex);
}

// One moof of `n` samples of 10 bytes and duration 100 from decode time `start`, with its DECE boxes: IVs
// named by the letter `iv` onward, one sub-sample pair for every other sample, trik bytes and one sample
// group range a sample (group index = first sample number + k). The mdat follows the moof.
Bytes moofOf(uint32_t n, uint64_t start, char iv, uint32_t group)
{
    Bytes sencEntries, sizes, trik, sbgp, subs;
    for (uint32_t k = 0; k < n; ++k) {
        const uint16_t pairs = uint16_t(k % 2);
        // An entry is an 8-byte IV and a 16-bit pair count, 10 bytes in all. With one pair it
        // grows by 2 + 4 to 16 bytes, and the pair's 1 clear and 9 protected bytes add up to the
        // 10-byte sample.
        Bytes e = Bytes(8, char(iv + k)) + be16(pairs);
        if (pairs)
            e += be16(1) + be32(9);
        // The saiz box stores each entry size in one byte. It has to follow the entry as built, or
        // the places of the later entries would be computed wrongly.
        sizes += char(e.size());
        sencEntries += e;
        trik += char((k % 4) << 6 | 5);
        // Each run covers one sample, so the group index tells the samples apart. With group 10
        // the three samples get 10, 11 and 12; these serve as markers and do not select one of the
        // sgpd entries below.
        sbgp += be32(1) + be32(group + k);
        subs += be32(0) + be16(1) + be16(uint16_t(k + 1)) + Bytes{0, 0} + be32(0);
    }
    Bytes tfhdMoof = full("tfhd", 0, be32(1));
    // Byte 8 of a full box is the version and bytes 9 to 11 are the flags, so this sets 0x020000.
    // Offsets in saio and trun then count from the first byte of the moof.
    tfhdMoof[9] = 0x02; // default-base-is-moof
    const Bytes tfdt = full("tfdt", 1, be64(start));
    const Bytes senc = full("senc", 0, be32(n) + sencEntries);
    const Bytes saiz = full("saiz", 0, Bytes{0} + be32(n) + sizes);
    const Bytes rest = full("trik", 0, trik) + box("sbgp", Bytes{0, 0, 0, 0} + "seig" + be32(n) + sbgp) +
                       full("sgpd", 0, "seig" + be32(1) + Bytes{0, 0, 1, 8} + Bytes(16, 'K')) +
                       full("subs", 0, be32(n) + subs);
    Bytes trunSizes;
    for (uint32_t k = 0; k < n; ++k)
        trunSizes += be32(10);
    // Sizes are fixed by the layout: mfhd, traf header, tfhd, tfdt, senc, saio, saiz, the rest, trun.
    const Bytes mfhd = full("mfhd", 0, be32(1));
    // Box header, version and flags, entry count and one 32-bit offset. The size must be known
    // beforehand because the trun data offset depends on the whole moof, saio included.
    const uint64_t saioSize = 8 + 4 + 4 + 4;
    const uint64_t trunSize = 8 + 4 + 4 + 4 + 4 * n;
    const uint64_t trafSize = 8 + tfhdMoof.size() + tfdt.size() + senc.size() + saioSize + saiz.size() + rest.size() +
                              trunSize;
    const uint64_t moofSize = 8 + mfhd.size() + trafSize;
    // Steps over the moof header, mfhd, traf header, tfhd and tfdt, then the 16 bytes of senc
    // header, flags and count. With boxes of 16, 16 and 20 bytes this is 8 + 16 + 8 + 16 + 20 + 16
    // = 84, the first IV byte.
    const uint64_t sencEntriesAt = 8 + mfhd.size() + 8 + tfhdMoof.size() + tfdt.size() + 16;
    const Bytes saio = full("saio", 0, be32(1) + be32(uint32_t(sencEntriesAt)));
    const Bytes trun = full("trun", 0, be32(n) + be32(uint32_t(moofSize + 8)) + trunSizes);
    Bytes trunFlagged = trun;
    // Flags 0x000201: a data offset and a size for each sample are present. They must agree with
    // the fields written into trun above and counted in trunSize.
    trunFlagged[10] = 0x02;
    trunFlagged[11] = 0x01;
    const Bytes traf = box("traf", tfhdMoof + tfdt + senc + saio + saiz + rest + trunFlagged);
    return box("moof", mfhd + traf) + box("mdat", Bytes(10 * n, 'd'));
}

TEST(Qb4DeceFile, LocatedSamplesPointAtTheirSencEntries)
{
    const Bytes head = header();
    const Bytes first = moofOf(3, 0, 'A', 10);
    const Bytes second = moofOf(2, 300, 'a', 20);
    const Bytes file = head + first + second;
    qb4_play_init_opt options{};
    options.dece_option = 1;
    Reader r(file, options);
    ASSERT_EQ(r.openResult(), QB4_OK);
    void* play = r.play();
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);
    // The first moof covers 0 to 300 and the second 300 to 500, so 150 falls inside sample B and
    // 299 is the last tick of C. The closing 120 goes back to the first moof after the second was
    // used.
    const struct {
        uint64_t time;
        char iv;
        uint32_t group;
        uint64_t moof;
        uint64_t auxSize;
    } cases[] = {{0, 'A', 10, head.size(), 10},
                 {150, 'B', 11, head.size(), 16},
                 {299, 'C', 12, head.size(), 10},
                 {300, 'a', 20, head.size() + first.size(), 10},
                 {450, 'b', 21, head.size() + first.size(), 16},
                 {120, 'B', 11, head.size(), 16}};
    for (const auto& c : cases) {
        uint64_t decode = 0;
        qb4_play_sample_info info{};
        ASSERT_EQ(qb4_play_get_sample_info_by_mediatime(play, 1, c.time, 1, 0, &decode, &info), QB4_OK) << c.time;
        EXPECT_EQ(info.sample_size, 10u);
        EXPECT_EQ(info.fragment.aux_flags, 7u) << c.time;
        EXPECT_EQ(info.fragment.moof_payload_offset, c.moof + 8) << c.time;
        // Checked first because the offset indexes the file on the next line. The byte found there
        // is the first of the IV, whose letter names the sample.
        ASSERT_LT(info.fragment.aux_info_offset, file.size());
        EXPECT_EQ(file[info.fragment.aux_info_offset], c.iv) << c.time;
        EXPECT_EQ(info.fragment.aux_info_size, c.auxSize) << c.time;
        qb4_play_sbgp_info sbgp{};
        // The arguments stay the same for every case while the expected index changes, so the
        // answer must come from the sample just located and not from the first run of the box.
        ASSERT_EQ(qb4_play_get_moof_sbgp_info(play, 1, 1, &sbgp), QB4_OK) << c.time;
        EXPECT_EQ(sbgp.group_description_index, c.group) << c.time;
        qb4_play_sample_group_entry_info group{};
        ASSERT_EQ(qb4_play_get_moof_visual_sample_group_entry_info(play, 1, 1, 1, &group), QB4_OK);
        EXPECT_EQ(group.seig.IV_size, 8u);
    }
    uint64_t decode = 0;
    qb4_play_sample_info info{};
    // The last sample starts at 400 and ends at 500. The end is exclusive, so time 500 belongs to
    // no sample.
    EXPECT_EQ(qb4_play_get_sample_info_by_mediatime(play, 1, 500, 1, 0, &decode, &info), QB4_ERR_ABSENT);
}


// Every word of the fragments set to 0, 1 and 2^32-1 in turn, and the file cut at many places: every
// query ends with a code, never a crash, a hang or a large allocation.
TEST(Qb4DeceFile, MutatedAndTruncatedFragments)
{
    const Bytes head = header();
    const Bytes good = head + moofOf(3, 0, 'A', 10) + moofOf(2, 300, 'a', 20);
    std::vector<Bytes> files;
    // The header stays intact so that the damage falls on the fragments. The steps are 4 bytes
    // from the first moof, but the 15-byte trik box shifts what follows it, so some writes
    // straddle two fields.
    for (size_t at = head.size(); at + 4 <= good.size(); at += 4)
        for (uint32_t value : {0u, 1u, 0xFFFFFFFFu}) {
            Bytes f = good;
            write32(f, at, value);
            files.push_back(f);
        }
    for (size_t cut = head.size() + 1; cut < good.size(); cut += 5)
        files.push_back(good.substr(0, cut));
    qb4_play_init_opt options{};
    options.dece_option = 1;
    for (const Bytes& f : files) {
        Reader r(f, options);
        // Refusing a damaged file is a valid outcome; the queries run just on files that still
        // open.
        if (r.openResult() != QB4_OK || qb4_play_use_track(r.play(), 1) != QB4_OK)
            continue;
        // Reset after opening, so the limit below measures the queries alone. A count of 2^32-1
        // taken at its word would ask for gigabytes, far above the 1 MiB allowed.
        allocations().largest = 0;
        // The times alternate between the two moofs, so a damaged one is also met when going back.
        // The return codes are ignored because any code is acceptable here.
        for (uint64_t time : {0u, 150u, 320u, 120u, 450u}) {
            uint64_t decode = 0;
            qb4_play_sample_info info{};
            qb4_play_get_sample_info_by_mediatime(r.play(), 1, time, 1, 1, &decode, &info);
            qb4_play_sbgp_info sbgp{};
            qb4_play_get_moof_sbgp_info(r.play(), 1, 1, &sbgp);
            qb4_play_subs_entry_info subs{};
            qb4_play_get_moof_subs_entry_info(r.play(), 1, 2, &subs);
            qb4_play_sample_group_entry_info group{};
            qb4_play_get_moof_visual_sample_group_entry_info(r.play(), 1, 1, 1, &group);
        }
        uint64_t duration = 0;
        qb4_play_calc_track_media_duration(r.play(), 1, 1, &duration);
        EXPECT_LT(allocations().largest, 1u << 20);
    }
}

} // namespace
