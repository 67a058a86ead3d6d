// Sample groups of the sample tables, the DECE tables of trafs read through their blocks, the place of a
// sample's auxiliary information, and the sample descriptions of the maker's MTSM entries.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "qb4_test_support.h"

using namespace qb4_testing;

namespace {

Bytes zeros(size_t n) { return Bytes(n, '\0'); }

// The fixed fields take 78 bytes after the box header, among them data reference index 1, width 64
// and height 48. `children` follows them, so a child such as sinf or avcC is found only if this
// length is exact.
Bytes visual(const char* code, const Bytes& children)
{
    return box(code, zeros(6) + be16(1) + zeros(16) + be16(64) + be16(48) + be32(0x480000) + be32(0x480000) + zeros(4) +
                         be16(1) + zeros(32) + be16(24) + be16(0xFFFF) + children);
}

Bytes emptyTables()
{
    return full("stts", 0, be32(0)) + full("stsc", 0, be32(0)) + full("stsz", 0, be32(0) + be32(0)) +
           full("stco", 0, be32(0));
}

// A one-track movie of a handler whose sample table holds `groups` after empty tables.
Bytes movieWith(const char* handler, const Bytes& entries, uint32_t entryCount, const Bytes& groups)
{
    const Bytes tkhd = full("tkhd", 0, zeros(8) + be32(1) + zeros(68));
    const Bytes mdhd = full("mdhd", 0, zeros(8) + be32(1000) + be32(0) + be16(0x55C4) + be16(0));
    const Bytes hdlr = full("hdlr", 0, be32(0) + handler + zeros(12) + "name");
    const Bytes stbl = box("stbl", full("stsd", 0, be32(entryCount) + entries) + emptyTables() + groups);
    const Bytes trak = box("trak", tkhd + box("mdia", mdhd + hdlr + box("minf", full("vmhd", 0, zeros(8)) + stbl)));
    return box("ftyp", "isom" + be32(0) + "isom") +
           box("moov", full("mvhd", 0, zeros(8) + be32(1000) + be32(0) + zeros(80)) + trak);
}

qb4_play_init_opt dece()
{
    qb4_play_init_opt o{};
    o.dece_option = 1;
    return o;
}

// An entry is 20 bytes: two zero bytes, the encrypted flag 1, the IV size and 16 copies of `kid`.
// The version 0 sgpd below stores no entry length, so its second entry is found by stepping over
// these 20.
Bytes seigEntry(uint8_t iv, char kid) { return Bytes{0, 0, 1, char(iv)} + Bytes(16, kid); }

// sgpd boxes: 1 seig (v0, 2 entries), 2 tele (v0), 3 roll (v0, no bytes), 4 seig (v1, default length 19),
// 5 tele (v1, stored lengths 0 and 1).
Bytes exampleGroups()
{
    // The sbgp version decides the layout: version 0 goes from the type straight to the count,
    // version 1 puts the parameter 77 between them. The version 1 seig states 19 bytes an entry,
    // one short of the 20 a seig entry takes. A default length of 0 in the last box means that
    // each entry has its own length word in front.
    return full("sbgp", 0, "seig" + be32(1) + be32(5) + be32(1)) +
           full("sbgp", 1, "tele" + be32(77) + be32(1) + be32(3) + be32(0)) +
           full("sgpd", 0, "seig" + be32(2) + seigEntry(8, 'a') + seigEntry(16, 'b')) +
           full("sgpd", 0, "tele" + be32(2) + Bytes{char(0x80), 0x7F}) + full("sgpd", 0, "roll" + be32(3)) +
           full("sgpd", 1, "seig" + be32(19) + be32(1) + zeros(19)) +
           full("sgpd", 1, "tele" + be32(0) + be32(2) + be32(0) + be32(1) + Bytes{0x7F});
}

TEST(Qb4Groups, MovieSampleGroupsAndTheirDescriptions)
{
    Reader r(movieWith("vide", visual("encv", {}), 1, exampleGroups()), dece());
    ASSERT_EQ(r.openResult(), QB4_OK);
    void* play = r.play();
    int32_t n = 0;
    EXPECT_EQ(qb4_play_get_sbgp_num(play, 1, &n), QB4_ERR_KIND); // the track is not in use
    ASSERT_EQ(qb4_play_use_track(play, 1), QB4_OK);

    ASSERT_EQ(qb4_play_get_sbgp_num(play, 1, &n), QB4_OK);
    EXPECT_EQ(n, 2);
    qb4_play_sbgp_info sbgp{};
    // Boxes are numbered from 1 in file order, so 2 is the tele box. With two boxes, 3 is absent,
    // while 0 is no valid number and fails as an argument.
    ASSERT_EQ(qb4_play_get_sbgp_info(play, 1, 2, &sbgp), QB4_OK);
    EXPECT_EQ(sbgp.version, 1u);
    EXPECT_EQ(sbgp.grouping_type, QB4_FOURCC('t', 'e', 'l', 'e'));
    EXPECT_EQ(sbgp.grouping_type_parameter, 77u);
    EXPECT_EQ(sbgp.group_description_index, 0u);
    EXPECT_EQ(qb4_play_get_sbgp_info(play, 1, 3, &sbgp), QB4_ERR_ABSENT);
    EXPECT_EQ(qb4_play_get_sbgp_info(play, 1, 0, &sbgp), QB4_ERR_ARG);

    ASSERT_EQ(qb4_play_get_sgpd_num(play, 1, &n), QB4_OK);
    EXPECT_EQ(n, 5);
    qb4_play_sgpd_info sgpd{};
    ASSERT_EQ(qb4_play_get_sgpd_info(play, 1, 3, &sgpd), QB4_OK);
    EXPECT_EQ(sgpd.grouping_type, QB4_FOURCC('r', 'o', 'l', 'l'));
    EXPECT_EQ(sgpd.entry_count, 3u);
    EXPECT_EQ(qb4_play_get_sgpd_info(play, 1, 6, &sgpd), QB4_ERR_ABSENT);

    qb4_play_sample_group_entry_info e{};
    ASSERT_EQ(qb4_play_get_visual_sample_group_entry_info(play, 1, 1, 2, &e), QB4_OK);
    EXPECT_EQ(e.grouping_type, QB4_FOURCC('s', 'e', 'i', 'g'));
    EXPECT_EQ(e.seig.IsEncrypted, 1u);
    EXPECT_EQ(e.seig.IV_size, 16u);
    EXPECT_EQ(e.seig.KID[15], 'b');
    EXPECT_EQ(e.tele.level_independently_decodable, 0u);
    // The same structure is used again, so IV_size must fall from 16 to 0: an answer of one kind
    // clears the fields of the other. The tele flag is the top bit of the byte, set in 0x80 and
    // clear in 0x7F.
    ASSERT_EQ(qb4_play_get_visual_sample_group_entry_info(play, 1, 2, 1, &e), QB4_OK);
    EXPECT_EQ(e.tele.level_independently_decodable, 1u);
    EXPECT_EQ(e.seig.IV_size, 0u);

    // A missing box or entry, a zero number and unusable contents give three different errors. In
    // box 5 entry 1 has length 0 and entry 2 has length 1, so reaching entry 2 means reading the
    // first length word and skipping no data.
    struct Case {
        uint32_t sgpd, entry;
        qb4_retcode result;
    } cases[] = {
        {2, 2, QB4_OK},                // tele bit clear
        {2, 3, QB4_ERR_ABSENT},        // past the entries
        {3, 1, QB4_ERR_MALFORMED},     // neither seig nor tele
        {4, 1, QB4_ERR_MALFORMED},     // seig of 19 bytes
        {5, 1, QB4_ERR_ARG},           // a stored length of 0: no bytes
        {5, 2, QB4_OK},
        {6, 1, QB4_ERR_ABSENT},
        {0, 1, QB4_ERR_ARG},
        {1, 0, QB4_ERR_ARG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qb4_play_get_visual_sample_group_entry_info(play, 1, c.sgpd, c.entry, &e), c.result)
            << c.sgpd << "/" << c.entry;
    // The handler decides which entry query answers.
    EXPECT_EQ(qb4_play_get_audio_sample_group_entry_info(play, 1, 1, 1, &e), QB4_ERR_KIND);
    EXPECT_EQ(qb4_play_get_cff_subtitle_sample_group_entry_info(play, 1, 1, 1, &e), QB4_ERR_KIND);
}

// A query passes a chain of tests: DECE mode, then its arguments, then the state of the track and
// its traf. The stages below satisfy these conditions one after another, so the error code tells
// which test stopped the call.
TEST(Qb4Groups, EveryQueryNeedsTheDeceModeAndALoadedTraf)
{
    const Bytes file = movieWith("vide", visual("encv", {}), 1, exampleGroups());
    int32_t n = 0;
    uint8_t buffer[8];
    qb4_play_sbgp_info sbgp{};
    qb4_play_sgpd_info sgpd{};
    qb4_play_sample_group_entry_info e{};
    qb4_play_subs_entry_info subsEntry{};
    qb4_play_subs_subsample_info subsample{};
    qb4_play_avcc_info avcc{};
    const std::vector<std::pair<const char*, std::function<qb4_retcode(void*)>>> movieQueries = {
        {"sbgp num", [&](void* p) { return qb4_play_get_sbgp_num(p, 1, &n); }},
        {"sbgp info", [&](void* p) { return qb4_play_get_sbgp_info(p, 1, 1, &sbgp); }},
        {"sgpd num", [&](void* p) { return qb4_play_get_sgpd_num(p, 1, &n); }},
        {"sgpd info", [&](void* p) { return qb4_play_get_sgpd_info(p, 1, 1, &sgpd); }},
        {"visual entry", [&](void* p) { return qb4_play_get_visual_sample_group_entry_info(p, 1, 1, 1, &e); }},
    };
    const std::vector<std::pair<const char*, std::function<qb4_retcode(void*)>>> moofQueries = {
        {"moof sbgp num", [&](void* p) { return qb4_play_get_moof_sbgp_num(p, 1, &n); }},
        {"moof sbgp info", [&](void* p) { return qb4_play_get_moof_sbgp_info(p, 1, 1, &sbgp); }},
        {"moof sgpd num", [&](void* p) { return qb4_play_get_moof_sgpd_num(p, 1, &n); }},
        {"moof sgpd info", [&](void* p) { return qb4_play_get_moof_sgpd_info(p, 1, 1, &sgpd); }},
        {"moof visual", [&](void* p) { return qb4_play_get_moof_visual_sample_group_entry_info(p, 1, 1, 1, &e); }},
        {"moof audio", [&](void* p) { return qb4_play_get_moof_audio_sample_group_entry_info(p, 1, 1, 1, &e); }},
        {"moof subtitle",
         [&](void* p) { return qb4_play_get_moof_cff_subtitle_sample_group_entry_info(p, 1, 1, 1, &e); }},
        {"subs info", [&](void* p) { return qb4_play_get_moof_subs_info(p, 1, &n); }},
        {"subs entry", [&](void* p) { return qb4_play_get_moof_subs_entry_info(p, 1, 1, &subsEntry); }},
        {"subs subsample", [&](void* p) { return qb4_play_get_moof_subs_subsample_info(p, 1, 1, 1, &subsample); }},
        {"avcn info", [&](void* p) { return qb4_play_get_moof_avcn_info(p, 1, &avcc); }},
        {"avcn sps size", [&](void* p) { return qb4_play_get_moof_avcn_sps_size(p, 1, 1, &n); }},
        {"avcn pps size", [&](void* p) { return qb4_play_get_moof_avcn_pps_size(p, 1, 1, &n); }},
        {"avcn ext size", [&](void* p) { return qb4_play_get_moof_avcn_sps_ext_size(p, 1, 1, &n); }},
        {"avcn sps body", [&](void* p) { return qb4_play_get_moof_avcn_sps_body(p, 1, 1, 8, buffer); }},
        {"avcn pps body", [&](void* p) { return qb4_play_get_moof_avcn_pps_body(p, 1, 1, 8, buffer); }},
        {"avcn ext body", [&](void* p) { return qb4_play_get_moof_avcn_sps_ext_body(p, 1, 1, 8, buffer); }},
    };
    // This reader's track is put in use, which leaves the missing DECE mode as the reason for
    // KIND. The second reader has the mode but no track in use yet; that call comes further down,
    // and the rounds before it rely on that order.
    Reader plain(file);
    ASSERT_EQ(plain.openResult(), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(plain.play(), 1), QB4_OK);
    Reader withDece(file, dece());
    ASSERT_EQ(withDece.openResult(), QB4_OK);
    for (const auto& q : movieQueries) {
        EXPECT_EQ(q.second(plain.play()), QB4_ERR_KIND) << q.first;
        EXPECT_EQ(q.second(withDece.play()), QB4_ERR_KIND) << q.first << " (track not in use)";
    }
    for (const auto& q : moofQueries) {
        EXPECT_EQ(q.second(plain.play()), QB4_ERR_KIND) << q.first;
        // A movie without fragments never loads a traf.
        EXPECT_EQ(q.second(withDece.play()), QB4_ERR_KIND) << q.first;
    }
    // Arguments are tested right after the DECE test, before the track is looked at.
    const std::vector<std::pair<const char*, std::function<qb4_retcode(void*)>>> badArguments = {
        {"sbgp info index 0", [&](void* p) { return qb4_play_get_sbgp_info(p, 1, 0, &sbgp); }},
        {"moof sbgp num null", [&](void* p) { return qb4_play_get_moof_sbgp_num(p, 1, nullptr); }},
        {"moof sbgp info index 0", [&](void* p) { return qb4_play_get_moof_sbgp_info(p, 1, 0, &sbgp); }},
        {"moof sgpd info index 0", [&](void* p) { return qb4_play_get_moof_sgpd_info(p, 1, 0, &sgpd); }},
        {"moof visual entry 0",
         [&](void* p) { return qb4_play_get_moof_visual_sample_group_entry_info(p, 1, 1, 0, &e); }},
        {"subs info null", [&](void* p) { return qb4_play_get_moof_subs_info(p, 1, nullptr); }},
        {"subs subsample 0", [&](void* p) { return qb4_play_get_moof_subs_subsample_info(p, 1, 1, 0, &subsample); }},
        {"avcn info null", [&](void* p) { return qb4_play_get_moof_avcn_info(p, 1, nullptr); }},
        {"avcn sps size index 0", [&](void* p) { return qb4_play_get_moof_avcn_sps_size(p, 1, 0, &n); }},
        {"avcn pps body null", [&](void* p) { return qb4_play_get_moof_avcn_pps_body(p, 1, 1, 8, nullptr); }},
    };
    for (const auto& q : badArguments) {
        EXPECT_EQ(q.second(plain.play()), QB4_ERR_KIND) << q.first;
        EXPECT_EQ(q.second(withDece.play()), QB4_ERR_ARG) << q.first << " (track not in use)";
    }
    ASSERT_EQ(qb4_play_use_track(withDece.play(), 1), QB4_OK);
    for (const auto& q : moofQueries)
        EXPECT_EQ(q.second(withDece.play()), QB4_ERR_KIND) << q.first << " (no traf)";
    EXPECT_EQ(qb4_play_get_sbgp_num(withDece.play(), 0, &n), QB4_ERR_ARG);
    EXPECT_EQ(qb4_play_get_moof_sbgp_num(nullptr, 1, &n), QB4_ERR_ARG);
}

// The bytes of DECE boxes behind the callbacks, and the box record of each for the table readers.
class Tables {
public:
    // Lays the boxes end to end from offset 0 and records where each one went. The records assume
    // an 8-byte header, so a box shorter than that would wrap payload_size. For boxes with version
    // and flags the payload begins at those four bytes, which the table readers must step over.
    explicit Tables(const std::vector<Bytes>& boxes)
    {
        for (const Bytes& b : boxes) {
            qb4_box_com c{};
            c.type = read32(b, 4);
            c.offset = file_.data.size();
            c.size = b.size();
            c.payload_offset = c.offset + 8;
            c.payload_size = b.size() - 8;
            boxes_.push_back(c);
            file_.data += b;
        }
        qb4_init init = memoryCallbacks();
        void* com = nullptr;
        qb4_com_init(&init, &com);
        com_ = static_cast<qb4_com_t*>(com);
    }
    ~Tables() { qb4_com_fin(com_); }
    // The destructor closes the context, so two copies would close the same one twice.
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    const qb4_box_com* box(size_t i) const { return &boxes_[i]; }
    qb4_com_t* com() const { return com_; }
    void* file() { return &file_; }
    MemoryFile& memory() { return file_; }

private:
    MemoryFile file_;
    std::vector<qb4_box_com> boxes_;
    qb4_com_t* com_ = nullptr;
};

// senc of version 0 with sub-sample entries: an 8-byte IV and `k` sub-sample pairs for sample k % 3.
Bytes sencOf(uint32_t samples, std::vector<uint8_t>& sizes)
{
    // A sample's entry takes 10 + 6 * pairs bytes, so the sizes repeat as 10, 16, 22 and each fits
    // the one byte that saiz has for it. The sizes are appended, so the caller's vector should
    // start empty. The letters tell which sample an entry belongs to.
    Bytes entries;
    for (uint32_t k = 0; k < samples; ++k) {
        const uint16_t pairs = uint16_t(k % 3);
        Bytes e = Bytes(8, char('A' + k % 26)) + be16(pairs);
        for (uint16_t p = 0; p < pairs; ++p)
            e += be16(uint16_t(p + 1)) + be32(100);
        sizes.push_back(uint8_t(e.size()));
        entries += e;
    }
    return full("senc", 0, be32(samples) + entries);
}

Bytes saizOf(const std::vector<uint8_t>& sizes, uint8_t fallback = 0)
{
    Bytes out = Bytes{char(fallback)} + be32(uint32_t(sizes.size()));
    if (!fallback)
        for (uint8_t s : sizes)
            out += char(s);
    return full("saiz", 0, out);
}

TEST(Qb4DeceTables, EachSampleAuxiliaryInformationPointsAtItsSencEntry)
{
    // 130 samples in two truns (1..70, 71..130); the senc box sits at offset 0, its entries at 16.
    std::vector<uint8_t> sizes;
    const Bytes senc = sencOf(130, sizes);
    // The first 70 entries are 23 rounds of 10 + 16 + 22 bytes and one more of 10, 1114 in all, so
    // the second trun's entries start at 1130.
    uint64_t trunTwo = 16;
    for (uint32_t k = 0; k < 70; ++k)
        trunTwo += sizes[k];
    // base data offset 0: one saio entry for the whole traf, or one a trun.
    Tables t({senc, full("saio", 0, be32(1) + be32(16)), saizOf(sizes),
              full("saio", 1, be32(2) + be64(16) + be64(trunTwo)), full("saiz", 0, Bytes{12} + be32(130))});
    qb4_frgmnt_saio whole{}, perTrun{};
    qb4_frgmnt_saiz saiz{}, fixed{};
    ASSERT_EQ(qb4_l_play_frgmnt_init_saio(t.com(), t.file(), t.box(1), &whole), QB4_OK);
    ASSERT_EQ(qb4_l_play_frgmnt_init_saiz(t.com(), t.file(), t.box(2), &saiz), QB4_OK);
    ASSERT_EQ(qb4_l_play_frgmnt_init_saio(t.com(), t.file(), t.box(3), &perTrun), QB4_OK);
    ASSERT_EQ(qb4_l_play_frgmnt_init_saiz(t.com(), t.file(), t.box(4), &fixed), QB4_OK);
    EXPECT_TRUE(qb4_l_play_frgmnt_match_aux_box(whole.aux_info_type, whole.aux_info_type_parameter,
                                                saiz.aux_info_type, saiz.aux_info_type_parameter));

    uint64_t expected = 16;
    for (uint32_t n = 1; n <= 130; ++n) {
        // The single saio entry and the one for each trun must lead to the same place. For sample
        // 72 the first way adds 71 sizes to 16; the second starts from 1130 and adds the 16 bytes
        // of sample 71. Both give 1146.
        const uint32_t trun = n <= 70 ? 1 : 2, first = n <= 70 ? 1 : 71, last = n <= 70 ? 70 : 130;
        uint64_t offset = 0, run = 0, offset2 = 0, run2 = 0;
        ASSERT_EQ(qb4_l_play_frgmnt_calc_aux_offset(t.com(), t.file(), &whole, &saiz, 0, trun, first, n, 0, &offset,
                                                    &run),
                  QB4_OK);
        // Here the last sample of the trun is passed as well, and the run length then covers the
        // entries from this sample to that one, both included. The call above passes 0, and its
        // run length is not checked.
        ASSERT_EQ(qb4_l_play_frgmnt_calc_aux_offset(t.com(), t.file(), &perTrun, &saiz, 0, trun, first, n, last,
                                                    &offset2, &run2),
                  QB4_OK);
        EXPECT_EQ(offset, expected) << n;
        EXPECT_EQ(offset2, expected) << n;
        // The entry there is sample n's: its IV letter and its sub-sample count.
        const Bytes& data = t.memory().data;
        EXPECT_EQ(data[offset], char('A' + (n - 1) % 26)) << n;
        // The pair count is the 16-bit word after the 8-byte IV, the upper half of the four bytes
        // read. Sample 130 has no pairs and a 10-byte entry, so this read ends inside the box that
        // follows.
        EXPECT_EQ(read32(data, offset + 8) >> 16, (n - 1) % 3) << n;
        uint64_t rest = 0;
        for (uint32_t k = n; k <= last; ++k)
            rest += sizes[k - 1];
        EXPECT_EQ(run2, rest) << n;
        expected += sizes[n - 1];
    }
    // A default size answers for every sample without reading entries.
    const uint64_t reads = t.memory().reads;
    uint8_t size = 0;
    ASSERT_EQ(qb4_l_play_frgmnt_get_saiz_entry(t.com(), t.file(), &fixed, 129, &size), QB4_OK);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(t.memory().reads, reads);
    // The count bounds the lookup even when a default size is set: 131 is beyond the 130 samples.
    EXPECT_EQ(qb4_l_play_frgmnt_get_saiz_entry(t.com(), t.file(), &fixed, 131, &size), QB4_ERR_ABSENT);
    // A base data offset near the top of 64 bits overflows.
    uint64_t offset = 0, run = 0;
    EXPECT_EQ(qb4_l_play_frgmnt_calc_aux_offset(t.com(), t.file(), &whole, &saiz, UINT64_MAX - 10, 1, 1, 2, 0, &offset,
                                                &run),
              QB4_ERR_OVERFLOW);
}

TEST(Qb4DeceTables, TrikBlocksLoadForwardAndRestartBackward)
{
    Bytes entries;
    // Entry i holds the byte i - 1, so the value shows which entry was really read.
    for (uint32_t k = 0; k < 120; ++k)
        entries += char(k);
    Tables t({full("trik", 0, entries), full("trik", 0, ""), box("trik", "abc")});
    qb4_frgmnt_trik trik{};
    ASSERT_EQ(qb4_l_play_frgmnt_init_trik(t.com(), t.file(), t.box(0), &trik), QB4_OK);
    EXPECT_EQ(trik.count, 120u);
    // The order goes forward past 50 and 100, then back to 2 and forward to 75. A block loaded
    // from a later part of the table must be replaced for the step back, or 2 would be looked up
    // in the wrong block.
    for (uint32_t i : {1u, 50u, 51u, 101u, 120u, 2u, 75u}) {
        uint8_t v = 0;
        ASSERT_EQ(qb4_l_play_frgmnt_get_trik_entry(t.com(), t.file(), &trik, i, &v), QB4_OK) << i;
        EXPECT_EQ(v, i - 1) << i;
    }
    uint8_t v = 0;
    EXPECT_EQ(qb4_l_play_frgmnt_get_trik_entry(t.com(), t.file(), &trik, 121, &v), QB4_ERR_ABSENT);
    EXPECT_EQ(qb4_l_play_frgmnt_get_trik_entry(t.com(), t.file(), &trik, 0, &v), QB4_ERR_ARG);
    qb4_frgmnt_byte_block block{};
    // The block reader is stricter than the entry getter: 2, which the getter took above, is
    // refused here, and so is 151, which lies past the 120 entries.
    EXPECT_EQ(qb4_l_play_frgmnt_read_trik_block(t.com(), t.file(), &trik, 2, &block), QB4_ERR_ARG);
    EXPECT_EQ(qb4_l_play_frgmnt_read_trik_block(t.com(), t.file(), &trik, 151, &block), QB4_ERR_ARG);
    // A payload of at most 3 bytes holds no table.
    EXPECT_EQ(qb4_l_play_frgmnt_init_trik(t.com(), t.file(), t.box(1), &trik), QB4_OK); // 4 bytes: empty
    EXPECT_EQ(trik.count, 0u);
    EXPECT_EQ(qb4_l_play_frgmnt_init_trik(t.com(), t.file(), t.box(2), &trik), QB4_ERR_MALFORMED);
}

// An sbgp of a traf: ranges of the given sample counts, group description index = entry number.
Bytes trafSbgp(const std::vector<uint32_t>& counts, uint32_t stated = 0)
{
    // `stated` replaces the true count in the box, to claim more entries than there are bytes for;
    // 0 means the true count.
    Bytes out = "seig" + be32(stated ? stated : uint32_t(counts.size()));
    for (size_t k = 0; k < counts.size(); ++k)
        out += be32(counts[k]) + be32(uint32_t(k + 1));
    return full("sbgp", 0, out);
}

TEST(Qb4DeceTables, SampleToGroupOfTrafSamples)
{
    std::vector<uint32_t> ones(120, 1);
    // With 3 samples in entry 1 and one in each of the other 119, the box covers 122 samples. From
    // sample 4 on, sample n is in entry n - 2: 53 is in 51, 122 in 120, and 123 is in none.
    ones[0] = 3; // samples 1..3 in entry 1, then one sample an entry
    Tables t({trafSbgp(ones), trafSbgp({2, 0, 4}), trafSbgp({})});
    qb4_frgmnt_sbgp sbgp{}, gap{}, empty{};
    ASSERT_EQ(qb4_l_play_frgmnt_init_sbgp(t.com(), t.file(), t.box(0), &sbgp), QB4_OK);
    ASSERT_EQ(qb4_l_play_frgmnt_init_sbgp(t.com(), t.file(), t.box(1), &gap), QB4_OK);
    ASSERT_EQ(qb4_l_play_frgmnt_init_sbgp(t.com(), t.file(), t.box(2), &empty), QB4_OK);
    struct Case {
        uint32_t sample;
        qb4_retcode result;
        uint32_t group;
    } cases[] = {
        {1, QB4_OK, 1},   {3, QB4_OK, 1},     {4, QB4_OK, 2},   {52, QB4_OK, 50}, {53, QB4_OK, 51},
        {122, QB4_OK, 120}, {123, QB4_ERR_ABSENT, 0}, {2, QB4_OK, 1}, {100, QB4_OK, 98},
    };
    // One record serves the whole list, so whatever position it keeps carries over from call to
    // call. After 123 has run past the end, samples 2 and 100 must still be found.
    for (const Case& c : cases) {
        qb4_play_sbgp_info info{};
        EXPECT_EQ(qb4_l_play_get_moof_sbgp_info(t.com(), t.file(), &sbgp, 1, c.sample, &info), c.result) << c.sample;
        if (c.result == QB4_OK) {
            EXPECT_EQ(info.group_description_index, c.group) << c.sample;
            EXPECT_EQ(info.grouping_type, QB4_FOURCC('s', 'e', 'i', 'g'));
        }
    }
    qb4_play_sbgp_info info{};
    EXPECT_EQ(qb4_l_play_get_moof_sbgp_info(t.com(), t.file(), &gap, 1, 2, &info), QB4_OK);
    // An entry of no samples before the sample's range.
    EXPECT_EQ(qb4_l_play_get_moof_sbgp_info(t.com(), t.file(), &gap, 1, 4, &info), QB4_ERR_INTERNAL);
    EXPECT_EQ(qb4_l_play_get_moof_sbgp_info(t.com(), t.file(), &empty, 1, 1, &info), QB4_ERR_ABSENT);
    EXPECT_EQ(qb4_l_play_get_moof_sbgp_info(t.com(), t.file(), &sbgp, 2, 1, &info), QB4_ERR_ABSENT);
    EXPECT_EQ(qb4_l_play_get_moof_sbgp_info(t.com(), t.file(), &sbgp, 0, 1, &info), QB4_ERR_ARG);
}

// A subs box: entries of (sample_delta, sub-sample sizes); version 1 has 32-bit sizes.
Bytes subsOf(uint8_t version, const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& entries,
             uint32_t stated = 0)
{
    Bytes out = be32(stated ? stated : uint32_t(entries.size()));
    for (const auto& e : entries) {
        out += be32(e.first) + be16(uint16_t(e.second.size()));
        // After its size each sub-sample has a priority of size % 7, a discardable byte of size %
        // 2 and a fixed word, so the test can work these values out again from the size. One
        // sub-sample takes 8 bytes in version 0 and 10 in version 1.
        for (uint32_t s : e.second)
            out += (version ? be32(s) : be16(uint16_t(s))) + Bytes{char(s % 7), char(s % 2)} + be32(0xC0DEC0DE);
    }
    return full("subs", version, out);
}

std::vector<uint32_t> sizesFrom(uint32_t first, uint32_t count)
{
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < count; ++k)
        out.push_back(first + k);
    return out;
}

TEST(Qb4DeceTables, SubSamplesAcrossBlocks)
{
    // The last run starts at 70000 in version 1 but at 10000 in version 0, whose 16-bit sizes
    // cannot hold 70000. The large value shows that version 1 reads more than 16 bits.
    for (uint8_t version : {0, 1}) {
        // Entry 2 straddles the first two blocks; entry 3 has no sub-samples; entry 5 begins in the third.
        const Bytes subs = subsOf(version, {{10, sizesFrom(100, 30)},
                                            {20, sizesFrom(200, 30)},
                                            {30, {}},
                                            {40, sizesFrom(400, 39)},
                                            {50, sizesFrom(70000 % (version ? 100000 : 60000), 5)}});
        Tables t({subs});
        qb4_frgmnt_subs s{};
        ASSERT_EQ(qb4_l_play_frgmnt_init_subs(t.com(), t.file(), t.box(0), &s), QB4_OK);
        int32_t count = 0;
        ASSERT_EQ(qb4_l_play_get_subs_info(t.com(), &s, &count), QB4_OK);
        EXPECT_EQ(count, 5);
        // The entries are asked for out of order, backwards as well, and entry 2 twice, so an
        // answer must not depend on where the last call stopped. For the absent entry 6 the
        // structure must be left zero.
        struct EntryCase {
            uint32_t entry;
            qb4_retcode result;
            uint32_t delta, subsamples;
        } entries[] = {{2, QB4_OK, 20, 30}, {1, QB4_OK, 10, 30}, {3, QB4_OK, 30, 0}, {5, QB4_OK, 50, 5},
                       {4, QB4_OK, 40, 39}, {6, QB4_ERR_ABSENT, 0, 0}, {2, QB4_OK, 20, 30}};
        for (const EntryCase& c : entries) {
            qb4_play_subs_entry_info info{};
            EXPECT_EQ(qb4_l_play_get_subs_entry_info(t.com(), t.file(), &s, c.entry, &info), c.result) << c.entry;
            EXPECT_EQ(info.sample_delta, c.delta) << c.entry;
            EXPECT_EQ(info.subsample_count, c.subsamples) << c.entry;
        }
        // The sizes in an entry are consecutive, so a size identifies its sub-sample: 400 + 38 is
        // 438 for the 39th of entry 4. Sub-sample 31 of entry 2 must be absent; a reader that did
        // not stop at the entry's count of 30 would run on into the entries behind it.
        struct SubCase {
            uint32_t entry, subsample;
            qb4_retcode result;
            uint32_t size;
        } subsamples[] = {{2, 25, QB4_OK, 224}, {1, 1, QB4_OK, 100}, {4, 39, QB4_OK, 438},
                          {3, 1, QB4_ERR_ABSENT, 0}, {2, 31, QB4_ERR_ABSENT, 0}, {2, 20, QB4_OK, 219},
                          {5, 5, QB4_OK, (version ? 70000u : 10000u) + 4}};
        for (const SubCase& c : subsamples) {
            qb4_play_subs_subsample_info info{};
            EXPECT_EQ(qb4_l_play_get_subs_subsample_info(t.com(), t.file(), &s, c.entry, c.subsample, &info), c.result)
                << c.entry << "/" << c.subsample;
            EXPECT_EQ(info.subsample_size, c.size) << c.entry << "/" << c.subsample;
            if (c.result == QB4_OK) {
                EXPECT_EQ(info.subsample_priority, c.size % 7);
                EXPECT_EQ(info.discardable, c.size % 2);
            }
        }
    }
}

// The cases state counts, versions or lengths that the bytes may not support. The reader must
// refuse them, or accept a count that needs no table bytes, and must not allocate memory in
// proportion to the count.
TEST(Qb4DeceTables, HostileCountsAndTruncations)
{
    std::vector<uint8_t> sizes(4, 8);
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<qb4_retcode(Tables&)> run;
        qb4_retcode result;
    };
    const auto saio = [](Tables& t) {
        qb4_frgmnt_saio s{};
        return qb4_l_play_frgmnt_init_saio(t.com(), t.file(), t.box(0), &s);
    };
    const auto saiz = [](Tables& t) {
        qb4_frgmnt_saiz s{};
        return qb4_l_play_frgmnt_init_saiz(t.com(), t.file(), t.box(0), &s);
    };
    const auto sbgp = [](Tables& t) {
        qb4_frgmnt_sbgp s{};
        qb4_retcode rc = qb4_l_play_frgmnt_init_sbgp(t.com(), t.file(), t.box(0), &s);
        qb4_play_sbgp_info info{};
        return rc != QB4_OK ? rc : qb4_l_play_get_moof_sbgp_info(t.com(), t.file(), &s, 1, 1000, &info);
    };
    // Asking for entry 1000 forces a walk over the stated entries. With a count of 2^32 - 1 the
    // request itself is in range, so it is the end of the bytes that has to stop it.
    const auto subs = [](Tables& t) {
        qb4_frgmnt_subs s{};
        qb4_retcode rc = qb4_l_play_frgmnt_init_subs(t.com(), t.file(), t.box(0), &s);
        qb4_play_subs_subsample_info info{};
        return rc != QB4_OK ? rc : qb4_l_play_get_subs_subsample_info(t.com(), t.file(), &s, 1000, 1, &info);
    };
    // The cut at 30 bytes falls after the first of two sub-samples: 16 bytes of header and count,
    // 6 of entry header and 8 of one sub-sample. Byte 11 is the lowest byte of the flags. In the
    // sbgp case the two ranges add up past 2^32 - 1, and that fails although sample 1000 lies in
    // the first one. A count of 2^32 - 1 with a default size passes, as it needs no bytes for each
    // sample.
    const Case cases[] = {
        {"saio count 2^32-1", full("saio", 0, be32(0xFFFFFFFF) + be32(16)), saio, QB4_ERR_MALFORMED},
        {"saio version 1 entries of 4 bytes", full("saio", 1, be32(1) + be32(16)), saio, QB4_ERR_MALFORMED},
        {"saio flag 1 without type", full("saio", 0, be32(1)).replace(11, 1, "\1"), saio, QB4_ERR_MALFORMED},
        {"saio of 3 bytes", box("saio", "abc"), saio, QB4_ERR_MALFORMED},
        {"saiz count 2^32-1", full("saiz", 0, Bytes{0} + be32(0xFFFFFFFF) + "ab"), saiz, QB4_ERR_MALFORMED},
        {"saiz count 2^32-1 with a default size", full("saiz", 0, Bytes{9} + be32(0xFFFFFFFF)), saiz, QB4_OK},
        {"saiz cut before its count", full("saiz", 0, Bytes{0} + be16(1)), saiz, QB4_ERR_MALFORMED},
        {"sbgp count 2^32-1", full("sbgp", 0, "seig" + be32(0xFFFFFFFF) + be32(1) + be32(1)), sbgp,
         QB4_ERR_MALFORMED},
        {"sbgp version 2", full("sbgp", 2, "seig" + be32(0)), sbgp, QB4_ERR_MALFORMED},
        {"sbgp ranges past 32 bits", trafSbgp({0xFFFFFFFF, 5}), sbgp, QB4_ERR_MALFORMED},
        {"subs count 2^32-1", subsOf(0, {{1, {1, 2}}}, 0xFFFFFFFF), subs, QB4_ERR_MALFORMED},
        {"subs entry cut in its sub-samples", subsOf(0, {{1, {1, 2}}}).substr(0, 30), subs, QB4_ERR_MALFORMED},
        {"subs of 4 bytes", full("subs", 0, ""), subs, QB4_ERR_MALFORMED},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.bytes;
        // The cut case still carries its old length in the first word, so the size is written anew
        // to match the bytes left.
        write32(bytes, 0, uint32_t(bytes.size()));
        Tables t({bytes});
        // Reset after the boxes are laid out and the context is open, so the peak belongs to the
        // parse and the query.
        allocations().largest = 0;
        EXPECT_EQ(c.run(t), c.result) << c.name;
        EXPECT_LT(allocations().largest, 4096u) << c.name;
    }
}

TEST(Qb4DeceTables, AuxiliaryTypesFollowTheProtectionScheme)
{
    const Bytes sinf = box("sinf", box("frma", "avc1") + full("schm", 0, "cenc" + be32(0x10000)));
    Reader r(movieWith("vide", visual("encv", sinf) + visual("avc1", {}), 2, {}), dece());
    ASSERT_EQ(r.openResult(), QB4_OK);
    ASSERT_EQ(qb4_play_use_track(r.play(), 1), QB4_OK);
    auto* play = static_cast<qb4_play_t*>(r.play());
    uint32_t count = 0;
    uint32_t* table = nullptr;
    // The table has one type for each sample description: the scheme type where a sinf names one,
    // as in entry 1, and the coding name for the unprotected entry 2. It is allocated for the
    // caller, who frees it below while the reader is still open.
    ASSERT_EQ(qb4_l_play_frgmnt_make_aux_inf_typ_tbl(play, 1, &count, &table), QB4_OK);
    ASSERT_EQ(count, 2u);
    uint32_t type = 0, parameter = 9;
    EXPECT_EQ(qb4_l_play_frgmnt_get_aux_inf_typ(count, table, 1, &type), QB4_OK);
    EXPECT_EQ(type, QB4_FOURCC('c', 'e', 'n', 'c'));
    // The first argument is the flags of the box. With 0 the type comes from the table by the
    // description number, and the parameter becomes 0; it started as 9 to show that it is written.
    EXPECT_EQ(qb4_l_play_frgmnt_get_aux_box_type(0, 0, 0, count, table, 2, &type, &parameter), QB4_OK);
    EXPECT_EQ(type, QB4_FOURCC('a', 'v', 'c', '1'));
    EXPECT_EQ(parameter, 0u);
    // With the flag set the box's own type and parameter are used, so description number 0, which
    // the table lookup below refuses, does not matter here.
    EXPECT_EQ(qb4_l_play_frgmnt_get_aux_box_type(1, QB4_FOURCC('c', 'b', 'c', 's'), 7, count, table, 0, &type,
                                                 &parameter),
              QB4_OK);
    EXPECT_EQ(type, QB4_FOURCC('c', 'b', 'c', 's'));
    EXPECT_EQ(parameter, 7u);
    EXPECT_EQ(qb4_l_play_frgmnt_get_aux_inf_typ(count, table, 0, &type), QB4_ERR_MALFORMED);
    EXPECT_EQ(qb4_l_play_frgmnt_get_aux_inf_typ(count, table, 3, &type), QB4_ERR_MALFORMED);
    EXPECT_FALSE(qb4_l_play_frgmnt_match_aux_box(QB4_FOURCC('c', 'e', 'n', 'c'), 0, QB4_FOURCC('c', 'e', 'n', 'c'), 1));
    qb4_l_com_free(static_cast<qb4_com_t*>(r.com()), table);
}

// The maker's movie-level user-metadata box holding the MTSM entries.
Bytes movieWithMtsm(const Bytes& mtsmChildren)
{
    // The user type of a uuid box is 16 bytes, here four letters and twelve more bytes. The movie
    // has no track, so its sample descriptions can come only from this box.
    const Bytes user = Bytes("USMT") + "\x21\xD2\x4F\xCE\xBB\x88\x69\x5C\xFA\xC9\xC7\x40";
    return box("ftyp", "isom" + be32(0) + "isom") +
           box("moov", full("mvhd", 0, zeros(8) + be32(1000) + be32(0) + zeros(80)) +
                           box("uuid", user + box("MTSM", mtsmChildren)));
}

TEST(Qb4Groups, MakerSampleDescriptionsTakeTheirKindFromTheCodingName)
{
    const Bytes sinf = box("sinf", box("frma", "LBIN"));
    const Bytes entries = visual("mp4v", {}) + box("LBIN", zeros(6) + be16(1) + sinf) + box("xyz1", zeros(8)) +
                          visual("encv", box("avcC", Bytes{1, 100, 0, 30, char(0xFF), char(0xE0), 0}));
    // The inner, empty MTSM box is the second one in the numbering. It gives the cases below a box
    // that exists but has no stsd.
    Reader r(movieWithMtsm(full("stsd", 0, be32(4) + entries) + box("MTSM", {})));
    ASSERT_EQ(r.openResult(), QB4_OK);
    qb4_mtsm_hndl* h = nullptr;
    ASSERT_EQ(qb4_play_init_mtsm(r.play(), &h), QB4_OK);
    void* play = r.play();
    int32_t n = 0;
    ASSERT_EQ(qb4_play_get_mtsm_stsd_entry_num(play, h, 1, &n), QB4_OK);
    EXPECT_EQ(n, 4);
    // The kind follows from the coding name: mp4v and encv give 1, LBIN gives 5 and the unknown
    // code 0. The type starts as -1, so a 0 must have been written.
    for (const auto& c : std::vector<std::pair<uint32_t, int32_t>>{{1, 1}, {2, 5}, {3, 0}, {4, 1}}) {
        int32_t type = -1;
        ASSERT_EQ(qb4_play_get_mtsm_stsd_entry_type(play, h, 1, c.first, &type), QB4_OK);
        EXPECT_EQ(type, c.second) << c.first;
    }
    qb4_play_visual_sample_entry_info v{};
    ASSERT_EQ(qb4_play_get_mtsm_stsd_visual_sample_entry_info(play, h, 1, 4, &v), QB4_OK);
    EXPECT_EQ(v.entry_kind, 2u);
    EXPECT_EQ(v.width, 64u);
    qb4_play_basic_sample_entry_info meta{};
    ASSERT_EQ(qb4_play_get_mtsm_stsd_metadata_sample_entry_info(play, h, 1, 2, &meta), QB4_OK);
    EXPECT_EQ(meta.codingname, QB4_FOURCC('L', 'B', 'I', 'N'));
    uint32_t count = 0, format = 0, size = 0;
    ASSERT_EQ(qb4_play_get_mtsm_stsd_sinf_num(play, h, 1, 2, &count), QB4_OK); // metadata entries answer here
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(qb4_play_get_mtsm_stsd_sinf_frma_info(play, h, 1, 2, 1, &format), QB4_OK);
    EXPECT_EQ(format, QB4_FOURCC('L', 'B', 'I', 'N'));
    ASSERT_EQ(qb4_play_get_mtsm_stsd_sinf_size(play, h, 1, 2, 1, &size), QB4_OK);
    // The buffer is four bytes larger than the body and filled with 'x', so the 0 found right
    // after the body shows that the query writes beyond it. The body is what the sinf contains,
    // without the sinf's own header.
    std::vector<char> body(size + 4, 'x');
    ASSERT_EQ(qb4_play_get_mtsm_stsd_sinf_body(play, h, 1, 2, 1, uint32_t(body.size()), body.data()), QB4_OK);
    EXPECT_EQ(Bytes(body.data(), size), box("frma", "LBIN"));
    EXPECT_EQ(body[size], 0);

    qb4_play_esds_info esds{};
    char buffer[4];
    // KIND means that the entry is of the wrong sort for the question, ABSENT that the box, entry
    // or child is missing. Entry 1 could hold an esds and does not, so its size is ABSENT; entry 4
    // has an avcC instead, so asking for its esds is KIND.
    struct Case {
        const char* name;
        std::function<qb4_retcode()> query;
        qb4_retcode result;
    } cases[] = {
        {"visual of a metadata entry", [&] { return qb4_play_get_mtsm_stsd_visual_sample_entry_info(play, h, 1, 2, &v); },
         QB4_ERR_KIND},
        {"metadata of a visual entry",
         [&] { return qb4_play_get_mtsm_stsd_metadata_sample_entry_info(play, h, 1, 1, &meta); }, QB4_ERR_KIND},
        {"visual of an unknown code", [&] { return qb4_play_get_mtsm_stsd_visual_sample_entry_info(play, h, 1, 3, &v); },
         QB4_ERR_KIND},
        {"esd without esds", [&] { return qb4_play_get_mtsm_mpeg4_esd_size(play, h, 1, 1, &size); }, QB4_ERR_ABSENT},
        {"esd of a metadata entry", [&] { return qb4_play_get_mtsm_mpeg4_esd_body(play, h, 1, 2, 4, buffer); },
         QB4_ERR_KIND},
        {"esds of an avcC entry", [&] { return qb4_play_get_mtsm_mpeg4_esds_info(play, h, 1, 4, &esds); }, QB4_ERR_KIND},
        {"dsi of a visual entry", [&] { return qb4_play_get_mtsm_mpeg4_esds_dsi_body(play, h, 1, 1, 4, buffer); },
         QB4_ERR_ABSENT},
        {"sinf of an avcC entry", [&] { return qb4_play_get_mtsm_stsd_sinf_num(play, h, 1, 4, &count); }, QB4_ERR_KIND},
        {"sinf past the list", [&] { return qb4_play_get_mtsm_stsd_sinf_size(play, h, 1, 2, 2, &size); },
         QB4_ERR_ABSENT},
        {"entry past the last", [&] { return qb4_play_get_mtsm_stsd_visual_sample_entry_info(play, h, 1, 5, &v); },
         QB4_ERR_ABSENT},
        {"entry 0", [&] { return qb4_play_get_mtsm_stsd_visual_sample_entry_info(play, h, 1, 0, &v); }, QB4_ERR_ARG},
        {"MTSM without stsd", [&] { return qb4_play_get_mtsm_stsd_entry_num(play, h, 2, &n); }, QB4_ERR_ABSENT},
        {"MTSM past the last", [&] { return qb4_play_get_mtsm_stsd_entry_num(play, h, 3, &n); }, QB4_ERR_ABSENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.query(), c.result) << c.name;
    qb4_play_fin_mtsm(play, h);

    // A sample description header that is short or of another version fails the MTSM parse; a stated
    // count beyond the bytes parses the entries that are there.
    const std::pair<Bytes, qb4_retcode> headers[] = {
        {full("stsd", 1, be32(0)), QB4_ERR_MALFORMED},
        {full("stsd", 0, be16(0)), QB4_ERR_MALFORMED},
        {full("stsd", 0, be32(0xFFFFFFFF) + visual("mp4v", {})), QB4_OK},
    };
    // On failure the handle stays null, so nothing is queried or closed. The last header claims
    // 2^32 - 1 entries but holds one, and the query reports 1, the entries found and not the
    // number stated.
    for (const auto& c : headers) {
        Reader other(movieWithMtsm(c.first));
        qb4_mtsm_hndl* m = nullptr;
        ASSERT_EQ(qb4_play_init_mtsm(other.play(), &m), c.second);
        if (m) {
            EXPECT_EQ(qb4_play_get_mtsm_stsd_entry_num(other.play(), m, 1, &n), QB4_OK);
            EXPECT_EQ(n, 1);
            qb4_play_fin_mtsm(other.play(), m);
        }
    }
}


// A saio or saiz of version 0 with flag 0x1: its own type and parameter come first.
Bytes typed(const char* type, const Bytes& payload) { return box(type, Bytes{0, 0, 0, 1} + payload); }

// A DECE-mode reader of a one-track movie (an encv entry protected with 'cenc') followed by one traf
// box at the top level, with the track in use and a fragment state whose current traf is that traf.
struct DeceTraf {
    // `children` is a function because a saio needs file offsets: it receives the offset of the
    // first child, which is known only after the movie in front has been built. That offset is 8
    // past the traf box because of its header.
    explicit DeceTraf(const std::function<Bytes(uint64_t)>& children, uint64_t budget = 100000)
    {
        const Bytes sinf = box("sinf", box("frma", "avc1") + full("schm", 0, "cenc" + be32(0x10000)));
        Bytes file = movieWith("vide", visual("encv", sinf), 1, {});
        trafOffset = file.size();
        file += box("traf", children(trafOffset + 8));
        reader = std::make_unique<Reader>(file, dece());
        play = static_cast<qb4_play_t*>(reader->play());
        qb4_play_use_track(play, 1);
        qb4_l_play_frgmnt_make_aux_inf_typ_tbl(play, 1, &state.aux_type_count, &state.aux_types);
        state.frag_budget = budget;
        // The traf record is filled by hand, since the file has no moof around the box: parse_pos
        // and first_child are both at the first child, and end is behind the last one.
        traf.offset = trafOffset;
        traf.end = file.size();
        traf.parse_pos = traf.first_child = trafOffset + 8;
        traf.sample_description_index = 1;
    }
    ~DeceTraf()
    {
        // The state is a member of this fixture, and members are destroyed in reverse order, so it
        // is gone before the reader closes. The track's pointer to it has to be cleared first. The
        // boxes and the type table are then freed while the reader's context is still open.
        qb4_track_cache* entry = nullptr;
        if (qb4_l_play_cache_get_track(play, 1, &entry) == QB4_OK)
            entry->frgmnt = nullptr;
        qb4_l_play_frgmnt_free_dece_traf(play->com, &state, &traf);
        qb4_l_com_free(play->com, state.aux_types);
    }
    // Lets the moof queries see the traf, with `sample` as the last located sample.
    void makeCurrent(qb4_frgmnt_trun* trun, uint32_t sample)
    {
        // Fills in what the moof queries need, then links the state into the track's cache entry.
        // 1234 is a marker that the test expects back as moof_payload_offset.
        state.current = &traf;
        state.cursor.trun = trun;
        state.cursor.traf_sample = sample;
        state.dece_slot.first_child = 1234;
        qb4_track_cache* entry = nullptr;
        ASSERT_EQ(qb4_l_play_cache_get_track(play, 1, &entry), QB4_OK);
        entry->frgmnt = &state;
    }
    uint64_t trafOffset = 0;
    std::unique_ptr<Reader> reader;
    qb4_play_t* play = nullptr;
    qb4_frgmnt_track state{};
    qb4_frgmnt_traf traf{};
};

TEST(Qb4DeceTables, TrafBoxesLocatedSamplesAndMoofQueries)
{
    std::vector<uint8_t> sizes;
    const Bytes senc = sencOf(6, sizes);
    const Bytes avcn = box("avcn", Bytes{1, 100, 0, 30, char(0xFF), char(0xE1)} + be16(3) + "abc" + Bytes{1} + be16(2) +
                                       "de");
    Bytes trik;
    // The top two bits hold the picture type and the low six the dependency level: sample 6 has k
    // = 5 and the byte 0x45, so type 1 and level 5.
    for (uint32_t k = 0; k < 6; ++k)
        trik += char((k % 4) << 6 | k);
    const Bytes subs = subsOf(0, {{1, {}}, {2, {10}}, {3, {}}, {4, {20}}, {5, {}}, {6, {30}}});
    DeceTraf d([&](uint64_t at) {
        Bytes c = full("tfhd", 0, be32(1)) + full("tfdt", 1, be64(5000)) + full("trik", 0, trik) + avcn;
        // Taken just before senc is added: that box will start at `at + c.size()`, and its entries
        // follow 8 bytes of header, 4 of version and flags and 4 of count.
        const uint64_t entries = at + c.size() + 16;
        c += senc;
        c += typed("saio", "cbcs" + be32(0) + be32(1) + be32(uint32_t(entries)));
        c += saizOf(sizes); // 'cenc' by the track's table: does not match the saio
        c += typed("saiz", "cbcs" + be32(0) + Bytes{0} + be32(6) + Bytes(sizes.begin(), sizes.end()));
        c += trafSbgp({2, 4}) + full("sgpd", 0, "seig" + be32(1) + seigEntry(8, 'k')) + subs;
        return c;
    });
    ASSERT_EQ(qb4_l_play_frgmnt_get_dece_traf_info(d.play, &d.state, &d.traf), QB4_OK);
    EXPECT_EQ(d.traf.start_time, 5000u);
    ASSERT_TRUE(d.traf.trik && d.traf.avcn && d.traf.senc && d.traf.saio && d.traf.saiz && d.traf.sbgp_first &&
                d.traf.sgpd_first && d.traf.subs);
    EXPECT_EQ(d.traf.saiz->aux_info_type, QB4_FOURCC('c', 'b', 'c', 's')); // the second, matching saiz
    // The first saiz does not match and adds no charge, so the sum has one saiz. avcn, senc and
    // sgpd are attached but have no charge in this sum.
    EXPECT_EQ(d.state.in_use, uint64_t(QB4_DECE_CHARGE_TRIK + QB4_DECE_CHARGE_SAIO + QB4_DECE_CHARGE_SAIZ +
                                       QB4_DECE_CHARGE_SBGP + QB4_DECE_CHARGE_SUBS));
    EXPECT_EQ(d.traf.parse_pos, d.traf.first_child); // the truns are read from the start

    // One trun covers all six samples, so the run length for sample n is the sum of sizes n to 6;
    // for sample 5 that is 16 + 22 = 38.
    qb4_frgmnt_trun trun{};
    trun.number = 1;
    trun.first_sample = 1;
    trun.sample_count = 6;
    d.makeCurrent(&trun, 3);
    const Bytes& data = d.reader->file().data;
    for (uint32_t n = 1; n <= 6; ++n) {
        qb4_frgmnt_aux_info aux{};
        ASSERT_EQ(qb4_l_play_frgmnt_get_sample_info_dece(d.play, &d.state, n, 1, &aux), QB4_OK);
        EXPECT_EQ(aux.aux_flags, QB4_AUX_TRIK | QB4_AUX_INFO | QB4_AUX_SENC);
        EXPECT_EQ(aux.moof_payload_offset, 1234u);
        EXPECT_EQ(aux.pic_type, (n - 1) % 4);
        EXPECT_EQ(aux.dependency_level, n - 1);
        EXPECT_EQ(aux.aux_info_type, QB4_FOURCC('c', 'b', 'c', 's'));
        EXPECT_EQ(aux.aux_info_size, sizes[n - 1]);
        EXPECT_EQ(data[aux.aux_info_offset], char('A' + n - 1)) << n; // sample n's IV
        uint64_t rest = 0;
        for (uint32_t k = n; k <= 6; ++k)
            rest += sizes[k - 1];
        EXPECT_EQ(aux.run_aux_info_size, rest);
    }

    void* play = d.play;
    qb4_play_sbgp_info sbgp{};
    // The query takes no sample number: it answers for the last located sample, which makeCurrent
    // set to 3. The second argument after the handle is the number of the sbgp box.
    ASSERT_EQ(qb4_play_get_moof_sbgp_info(play, 1, 1, &sbgp), QB4_OK);
    EXPECT_EQ(sbgp.group_description_index, 2u); // sample 3 lies in the second range
    int32_t n = 0;
    ASSERT_EQ(qb4_play_get_moof_sgpd_num(play, 1, &n), QB4_OK);
    EXPECT_EQ(n, 1);
    qb4_play_sample_group_entry_info e{};
    ASSERT_EQ(qb4_play_get_moof_visual_sample_group_entry_info(play, 1, 1, 1, &e), QB4_OK);
    EXPECT_EQ(e.seig.KID[0], 'k');
    EXPECT_EQ(qb4_play_get_moof_audio_sample_group_entry_info(play, 1, 1, 1, &e), QB4_ERR_KIND);
    ASSERT_EQ(qb4_play_get_moof_subs_info(play, 1, &n), QB4_OK);
    EXPECT_EQ(n, 6);
    qb4_play_subs_subsample_info sub{};
    ASSERT_EQ(qb4_play_get_moof_subs_subsample_info(play, 1, 4, 1, &sub), QB4_OK);
    EXPECT_EQ(sub.subsample_size, 20u);
    qb4_play_avcc_info avcc{};
    ASSERT_EQ(qb4_play_get_moof_avcn_info(play, 1, &avcc), QB4_OK);
    EXPECT_EQ(avcc.sps_count, 1u);
    EXPECT_EQ(avcc.pps_count, 1u);
    ASSERT_EQ(qb4_play_get_moof_avcn_sps_size(play, 1, 1, &n), QB4_OK);
    EXPECT_EQ(n, 3);
    // The six bytes begin as 'x', so the zeros after "de" show that the query fills the rest of
    // the buffer. A buffer of 2 is too small for the 3-byte set and fails as an argument error.
    char body[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    ASSERT_EQ(qb4_play_get_moof_avcn_pps_body(play, 1, 1, 6, body), QB4_OK);
    EXPECT_EQ(Bytes(body, 6), Bytes("de") + zeros(4));
    EXPECT_EQ(qb4_play_get_moof_avcn_sps_body(play, 1, 1, 2, body), QB4_ERR_ARG);
    EXPECT_EQ(qb4_play_get_moof_avcn_pps_size(play, 1, 2, &n), QB4_ERR_ABSENT);
    EXPECT_EQ(qb4_play_get_moof_avcn_sps_ext_size(play, 1, 1, &n), QB4_ERR_KIND);
    // Right after a cache update no sample is located.
    d.state.cursor.traf_sample = 0;
    EXPECT_EQ(qb4_play_get_moof_sbgp_info(play, 1, 1, &sbgp), QB4_ERR_KIND);
    // The count of description boxes belongs to the traf and not to a sample, so it still answers.
    EXPECT_EQ(qb4_play_get_moof_sgpd_num(play, 1, &n), QB4_OK);

    // The destructor frees the same traf again, so this call has to leave the record in a state
    // that a second free accepts, as well as bring the charge back to 0.
    qb4_l_play_frgmnt_free_dece_traf(d.play->com, &d.state, &d.traf);
    EXPECT_EQ(d.state.in_use, 0u);
}

TEST(Qb4DeceTables, TrafBoxesThatFailKeepWhatWasAttached)
{
    // A budget of 500 has room for the trik table but not for the saio after it. A saiz without
    // its own type needs the track's type table, which has one entry here, so descriptions 0 and 2
    // fail. The last case passes because its subs entries are not read yet.
    struct Case {
        const char* name;
        Bytes children;
        uint64_t budget;
        qb4_retcode result;
        uint32_t description;
    } cases[] = {
        {"senc version 1", full("trik", 0, "ab") + full("senc", 1, be32(0)), 100000, QB4_ERR_MALFORMED, 1},
        {"tfdt version 2", full("tfdt", 2, be64(1)), 100000, QB4_ERR_MALFORMED, 1},
        {"avcn too short", box("avcn", "abc"), 100000, QB4_ERR_MALFORMED, 1},
        {"trik of 3 bytes", box("trik", "abc"), 100000, QB4_ERR_MALFORMED, 1},
        {"saio past the budget", full("trik", 0, "ab") + full("saio", 0, be32(0)), 500, QB4_ERR_NOMEM, 1},
        {"saiz typed by sample description 0", full("saiz", 0, Bytes{4} + be32(1)), 100000, QB4_ERR_MALFORMED, 0},
        {"saiz typed by sample description 2 of 1", full("saiz", 0, Bytes{4} + be32(1)), 100000, QB4_ERR_MALFORMED, 2},
        {"subs count 2^32-1 (read lazily)", subsOf(0, {{1, {1}}}, 0xFFFFFFFF), 100000, QB4_OK, 1},
    };
    for (const Case& c : cases) {
        DeceTraf d([&](uint64_t) { return c.children; }, c.budget);
        d.traf.sample_description_index = c.description;
        allocations().largest = 0;
        EXPECT_EQ(qb4_l_play_frgmnt_get_dece_traf_info(d.play, &d.state, &d.traf), c.result) << c.name;
        EXPECT_LT(allocations().largest, 4096u) << c.name;
        if (c.children.find("trik") != Bytes::npos && c.result != QB4_OK && c.budget == 500) {
            EXPECT_NE(d.traf.trik, nullptr) << c.name; // attached before the failure
        }
        // Holds after failures too: a box refused for the budget must not push the charge over the
        // limit.
        EXPECT_LE(d.state.in_use, c.budget) << c.name;
    }
}
} // namespace
