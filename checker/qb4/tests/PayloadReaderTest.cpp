// The box payload readers on their own: length and version rules, box headers and copies of memory ranges.
#include <functional>

#include <gtest/gtest.h>

#include "qb4_test_support.h"

using namespace qb4_testing;

namespace {

// A common context over a file in memory holding one payload at offset 8.
class PayloadFile {
public:
    // Eight zero bytes stand in front of the payload, so a reader that ignored its offset argument
    // would see zeros instead of the version word.
    explicit PayloadFile(const Bytes& payload)
    {
        file_.data = Bytes(8, '\0') + payload;
        qb4_init init = memoryCallbacks();
        qb4_com_init(&init, &com_);
    }
    ~PayloadFile() { qb4_com_fin(com_); }
    // The destructor finishes com_, so a copy would finish the same context a second time.
    PayloadFile(const PayloadFile&) = delete;
    PayloadFile& operator=(const PayloadFile&) = delete;

    // The context is held as a void pointer, as qb4_com_init fills it in, while the readers under
    // test take the typed one.
    qb4_com_t* com() const { return static_cast<qb4_com_t*>(com_); }
    // The file handle is the address of a member, so it is valid only while this object lives.
    // Readers get it next to the context, not through it.
    void* file() { return &file_; }

private:
    MemoryFile file_;
    void* com_ = nullptr;
};

Bytes blank(size_t n) { return Bytes(n, '\0'); }
// The version is the top byte of the big-endian word and the flags stay zero: vf(1) reads back as
// 0x01000000.
Bytes vf(uint8_t version) { return Bytes{char(version), 0, 0, 0}; }

using Call = std::function<qb4_retcode(qb4_com_t*, void*, uint64_t, uint64_t)>;

// Gives readers with different result types one signature, so that a table can hold them. R has to
// be named by the caller because a function's address alone does not supply it here. The filled
// struct is dropped; only the return code comes back.
template <typename R, typename F>
Call bound(F f)
{
    // The function pointer is captured by value, since f itself is gone once bound returns.
    return [f](qb4_com_t* com, void* file, uint64_t offset, uint64_t size) {
        R out{};
        return f(com, file, offset, size, &out);
    };
}

} // namespace

// Limits are probed from both sides where a row pair exists. For mvhd, version 0 needs 100 bytes
// and version 1 needs 112, because two dates and the duration grow from 4 to 8 bytes each.
TEST(Qb4PayloadReader, MinimumLengthsAndVersions)
{
    const Call mvhd = bound<qb4_mvhd_box>(qb4_l_play_get_mvhd_info);
    const Call tkhd = bound<qb4_tkhd_box>(qb4_l_play_get_tkhd_info);
    const Call mdhd = bound<qb4_mdhd_box>(qb4_l_play_get_mdhd_info);
    const Call mehd = bound<qb4_mehd_box>(qb4_l_play_get_mehd_info);
    const Call stz2 = bound<qb4_stsz_box>(qb4_l_play_get_stz2_info);
    const Call tfra = bound<qb4_tfra_box>(qb4_l_play_get_tfra_info);
    const Call mfro = bound<qb4_mfro_box>(qb4_l_play_get_mfro_info);
    const Call ctts = bound<qb4_table_info>(qb4_l_play_get_ctts_info);
    const Call stts = bound<qb4_table_info>(qb4_l_play_get_stts_info);
    const Call elst = bound<qb4_table_info>(qb4_l_play_get_elst_info);
    const Call bloc = bound<qb4_bloc_box>(qb4_l_play_get_bloc_info);
    const Call uuid = bound<qb4_table_info>(qb4_l_play_get_uuid_prof_info);
    const Call mtdt = bound<qb4_table_info>(qb4_l_play_get_mtdt_info);
    struct Row {
        const char* what;
        const Call* call;
        Bytes payload;
        qb4_retcode rc;
    };
    // Rows about a version carry enough bytes for the length rule, so only the version can refuse
    // them: mvhd v2 has the 112 bytes of version 1, tfra v2 the full 16.
    const Row rows[] = {
        {"mvhd v0 of 99 bytes", &mvhd, vf(0) + blank(95), QB4_ERR_MALFORMED},
        {"mvhd v0 of 100 bytes", &mvhd, vf(0) + blank(96), QB4_OK},
        {"mvhd v1 of 111 bytes", &mvhd, vf(1) + blank(107), QB4_ERR_MALFORMED},
        {"mvhd v1 of 112 bytes", &mvhd, vf(1) + blank(108), QB4_OK},
        {"mvhd v2", &mvhd, vf(2) + blank(108), QB4_ERR_MALFORMED},
        {"tkhd v1 of 95 bytes", &tkhd, vf(1) + blank(91), QB4_ERR_MALFORMED},
        {"mdhd v0 of 24 bytes", &mdhd, vf(0) + blank(20), QB4_OK},
        {"mdhd v1 of 35 bytes", &mdhd, vf(1) + blank(31), QB4_ERR_MALFORMED},
        {"mehd v1 of 11 bytes", &mehd, vf(1) + blank(7), QB4_ERR_MALFORMED},
        {"stz2 field size 12", &stz2, vf(0) + blank(3) + "\x0c" + blank(4), QB4_ERR_MALFORMED},
        {"stz2 field size 16", &stz2, vf(0) + blank(3) + "\x10" + blank(4), QB4_OK},
        {"tfra of 15 bytes", &tfra, vf(1) + blank(11), QB4_ERR_MALFORMED},
        {"tfra of 16 bytes", &tfra, vf(1) + blank(12), QB4_OK},
        {"tfra v2", &tfra, vf(2) + blank(12), QB4_ERR_MALFORMED},
        {"mfro v1", &mfro, vf(1) + blank(4), QB4_ERR_MALFORMED},
        {"mfro of 7 bytes", &mfro, vf(0) + blank(3), QB4_ERR_MALFORMED},
        {"ctts v1", &ctts, vf(1) + blank(4), QB4_OK},
        {"stts v1", &stts, vf(1) + blank(4), QB4_ERR_MALFORMED},
        {"elst v1", &elst, vf(1) + blank(4), QB4_OK},
        {"bloc of 1027 bytes", &bloc, vf(0) + blank(1023), QB4_ERR_MALFORMED},
        {"PROF v1", &uuid, vf(1) + blank(4), QB4_ERR_MALFORMED},
        {"MTDT of 1 byte", &mtdt, blank(1), QB4_ERR_MALFORMED},
    };
    for (const Row& row : rows) {
        PayloadFile f(row.payload);
        // The size passed is what the file holds from offset 8, so the reader's own rules decide
        // the result and not a short read.
        EXPECT_EQ((*row.call)(f.com(), f.file(), 8, row.payload.size()), row.rc) << row.what;
    }
    // A payload that the file does not hold to its stated end: fewer bytes arrive than asked.
    PayloadFile f(vf(0) + blank(20));
    // The file ends at 8 + 24 = 32. A stated size of 100 satisfies the mvhd length rule, so the
    // missing bytes must surface as an I/O error and not as a malformed box. The tfra call finds
    // 12 of its 16 bytes.
    EXPECT_EQ(mvhd(f.com(), f.file(), 8, 100), QB4_ERR_IO);
    EXPECT_EQ(tfra(f.com(), f.file(), 8 + 12, 16), QB4_ERR_IO);
}

TEST(Qb4PayloadReader, ValuesAndLocations)
{
    // The fixed fields take 16 of the 36 bytes, so the entries start at 8 + 16 = 24 and are 20
    // bytes long. That is the rest of the payload: 20 is no multiple of the 3 stated entries.
    // Offsets count from the start of the file.
    PayloadFile f(vf(1) + be32(7) + be32(0x00000021) + be32(3) + blank(20));
    qb4_tfra_box tfra{};
    ASSERT_EQ(qb4_l_play_get_tfra_info(f.com(), f.file(), 8, 36, &tfra), QB4_OK);
    EXPECT_EQ(tfra.version_flags, 0x01000000u);
    EXPECT_EQ(tfra.track_ID, 7u);
    EXPECT_EQ(tfra.length_size, 0x21u);
    EXPECT_EQ(tfra.number_of_entry, 3u);
    EXPECT_EQ(tfra.entries.offset, 24u);
    EXPECT_EQ(tfra.entries.size, 20u);

    // Here the fixed part is 12 bytes, which puts the entries at 20, and 9 sizes of 4 bytes fill
    // the remaining 36.
    PayloadFile s(vf(0) + be32(0) + be32(9) + blank(36));
    qb4_stsz_box stsz{};
    ASSERT_EQ(qb4_l_play_get_stsz_info(s.com(), s.file(), 8, 48, &stsz), QB4_OK);
    EXPECT_EQ(stsz.sample_count, 9u);
    EXPECT_EQ(stsz.entries.offset, 20u);
    EXPECT_EQ(stsz.entries.size, 36u);

    // The duration needs 33 bits, so a reader that kept only the low 32 would return 0. The
    // payload is exactly the 36 bytes of a version 1 mdhd.
    const Bytes v1 = vf(1) + be64(1) + be64(2) + be32(48000) + be64(0x100000000ull) + be16(0x55c4) + blank(2);
    PayloadFile m(v1);
    qb4_mdhd_box mdhd{};
    ASSERT_EQ(qb4_l_play_get_mdhd_info(m.com(), m.file(), 8, v1.size(), &mdhd), QB4_OK);
    EXPECT_EQ(mdhd.info.timescale, 48000u);
    EXPECT_EQ(mdhd.info.duration, 0x100000000ull);
    EXPECT_EQ(mdhd.info.language, 0x55c4);
}

// The same headers go through the memory reader and the file reader, which must agree on the code,
// the size and the header length.
TEST(Qb4PayloadReader, BoxAndDataUnitHeaders)
{
    struct Row {
        Bytes bytes;
        qb4_retcode rc;
        uint64_t size;
        uint32_t header;
    };
    // A size of 1 announces a 64-bit size after the type, which makes the header 16 bytes long. A
    // size of 3, less than the header itself, is still accepted here. The last row has 7 bytes,
    // one short of a plain header.
    const Row rows[] = {
        {be32(24) + "free", QB4_OK, 24, 8},
        {be32(0) + "mdat", QB4_OK, 0, 8}, // sizes are handed back as read
        {be32(3) + "free", QB4_OK, 3, 8},
        {be32(1) + "mdat" + be32(0), QB4_ERR_MALFORMED, 0, 0}, // a 64-bit size without its 8 bytes
        {be32(1) + "mdat" + be64(0x123456789ull), QB4_OK, 0x123456789ull, 16},
        {be32(8) + "fre", QB4_ERR_MALFORMED, 0, 0},
    };
    for (const Row& row : rows) {
        qb4_box_property memory{};
        const auto* b = reinterpret_cast<const uint8_t*>(row.bytes.data());
        ASSERT_EQ(qb4_l_play_hndl_get_box_property(b, 0, row.bytes.size(), &memory), row.rc) << row.size;
        PayloadFile f(row.bytes);
        qb4_box_property read{};
        ASSERT_EQ(qb4_l_play_get_box_property(f.com(), f.file(), 8, row.bytes.size(), &read), row.rc) << row.size;
        // The size and header of a refused row are placeholders, so they are not compared.
        if (row.rc != QB4_OK)
            continue;
        EXPECT_EQ(memory.size, row.size);
        EXPECT_EQ(memory.header, row.header);
        EXPECT_EQ(read.size, row.size);
        EXPECT_EQ(read.header, row.header);
        // The row holds no type; the two readers are checked against each other instead.
        EXPECT_EQ(read.type, memory.type);
    }

    // A data unit header is a 2-byte size and a 4-byte type, and the size counts the header: 2 + 4
    // + 8 = 14.
    const Bytes unit = be16(14) + "NAME" + "12345678";
    PayloadFile f(unit);
    qb4_data_unit_property p{};
    ASSERT_EQ(qb4_l_play_get_data_unit_property(f.com(), f.file(), 8, unit.size(), &p), QB4_OK);
    EXPECT_EQ(p.size, 14u);
    EXPECT_EQ(p.type, QB4_FOURCC('N', 'A', 'M', 'E'));
    EXPECT_EQ(p.header, 6u);
    // The file holds all 14 bytes, but the stated range of 5 ends one byte inside the 6-byte
    // header. The range decides.
    EXPECT_EQ(qb4_l_play_get_data_unit_property(f.com(), f.file(), 8, 5, &p), QB4_ERR_MALFORMED);
}

TEST(Qb4PayloadReader, CopiesOfMemoryRanges)
{
    // Braces keep this from being parsed as a function declaration. No file data is needed; the
    // object supplies the context for the copy and the release.
    PayloadFile f{Bytes()};
    // The length is given because the literal would otherwise end at its inner zero.
    const Bytes range("ab\0cd", 5);
    const auto* b = reinterpret_cast<const uint8_t*>(range.data());
    struct Row {
        int string;
        uint64_t size;
        Bytes expected;
    };
    const Row rows[] = {
        {1, 5, Bytes("ab\0", 3)},    // the text up to its zero, bytes after it not copied
        {1, 2, Bytes("ab\0", 3)},    // a text without a zero in the range gets one
        {0, 5, range},               // the whole range
        {1, 0, Bytes()},             // nothing: a null block
    };
    for (const Row& row : rows) {
        uint8_t* out = nullptr;
        // Starts at a value no row expects, so the empty row shows that the length is really
        // written.
        uint64_t length = 99;
        ASSERT_EQ(qb4_l_play_hndl_get_data(f.com(), b, 0, row.size, row.string, &out, &length), QB4_OK);
        EXPECT_EQ(length, row.expected.size());
        // The last row returns a null block, from which no bytes may be read.
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(out), out ? length : 0), row.expected);
        qb4_l_com_free(f.com(), out);
    }
}
