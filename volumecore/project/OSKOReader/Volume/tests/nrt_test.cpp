// The non-real-time file service: the stream of a volume's non-real-time files, its table, and
// the order and argument checks of both requests.
#include <Volume/NRTFileSerializeManager.h>

#include <cstdint>
#include <vector>

#include <OSKOCOREAPI/OSKOError.h>
#include <RVXML/IndexFileManager.h>
#include <Volume/VolumeMetadataCache.h>

#include "../../XML/tests/rvxml_test_support.h"
#include "cache_fixture.h"

namespace nrt_test {

using OSKOCORE::NRTFileSerializeManager;
using OSKOCORE::VolumeMetadataCache;
using OSKOCORE::RVXML::IndexFileManager;
using rvxml_test::carries;
using rvxml_test::sdkFailure;
using rvxml_test::SdkFailure;
using rvxml_test::umid44;

// Only the id and the main file name vary; the UMIDs are the same for every clip built here, so
// clips are told apart by id alone.
std::string clipXml(const std::string& id)
{
    return "<clip clipId=\"" + id + "\" umid=\"" + umid44(1) + "\" file=\"" + id +
           ".MXF\" fps=\"59.94i\" dur=\"100\" ch=\"1\"><video umid=\"" + umid44(2) +
           "\" file=\"V.MXF\" type=\"MPEG2HD50CBR_1920_1080_422P@HL\" header=\"65536\"/><audio umid=\"" +
           umid44(3) + "\" file=\"A.MXF\" type=\"LPCM24\" header=\"65536\" trackDst=\"CH1\"/>"
           "<rtmeta file=\"R.BIM\" type=\"s436m_anc512\" header=\"4096\"/></clip>";
}

// The main file is the id with E01.SMI after it, the name under which the edit list is stored in
// /KESTO/EDTR.
std::string editlistXml(const std::string& id)
{
    return "<editlist editlistId=\"" + id + "\" umid=\"" + umid44(5) + "\" file=\"" + id +
           "E01.SMI\" fps=\"59.94i\" dur=\"50\" ch=\"2\" aspectRatio=\"16:9\" "
           "videoCodec=\"MPEG2HD50CBR_1920_1080_422P@HL\"><playlist file=\"P.SMI\"/></editlist>";
}

// An INDEX.XML of exactly `size` bytes (padded with a comment) listing the materials.
std::string indexXml(const std::string& clips, const std::string& editlists, std::size_t size = 0)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile xmlns=\"urn:schemas-merid:index:"
                       "ver.2.00\" kestoId=\"0123456789ABCDEF0123456789ABCDEF\">\n<clipTable path=\"/Clip/\">" +
                       clips + "</clipTable>\n<editlistTable path=\"/Edit/\">" + editlists +
                       "</editlistTable></indexFile>\n";
    // The 7 is the length of the comment marks, 4 to open and 3 to close. A text of 300 bytes
    // padded to 3000 takes 2693 letters: 300 + 7 + 2693 = 3000. The comment stands after the root
    // element, where XML allows one. A size too small for the marks leaves the text as it is, so a
    // caller who needs the exact size has to check it.
    if (size > text.size() + 7)
        text += "<!--" + std::string(size - text.size() - 7, 'x') + "-->";
    return text;
}

// No byte is zero for the letters used as seeds, so content can be told from the zero padding of
// the stream. The pattern repeats every 23 bytes and 2048 is 89 * 23 + 1, so data taken from one
// 2048-byte unit too far does not match either.
std::string bytes(std::size_t n, char seed)
{
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        text[i] = static_cast<char>(seed + i % 23 + 1);
    return text;
}

class NrtTest : public cache_fixture::TempVolume {
protected:
    // INDEX.XML has to be on disk before this call, because it is read through the new cache and
    // parsed here once. Files changed later reach the service only after the test updates the
    // cache.
    void open()
    {
        m_cache = VolumeMetadataCache::create(root());
        m_index = std::make_shared<IndexFileManager>();
        m_index->parse(*m_cache->getStream(L"/KESTO/INDEX.XML"));
    }
    // A block request; the buffer is filled with 0xEE first so that the clearing shows.
    std::uint32_t block(std::uint64_t offset, std::uint32_t length, std::vector<unsigned char>& out, bool& last)
    {
        out.assign(length, 0xEE);
        OSKO_REQ_GET_NRT_DATA_T request{offset, length};
        OSKO_ANS_GET_NRT_DATA_T answer{0, 0, out.data()};
        const std::uint32_t n = m_service.GetNRTdata(request, answer, m_index, m_cache);
        // The byte count is given twice, as the return value and in the answer, and the two must
        // agree in every successful block.
        EXPECT_EQ(answer.databytelen, n);
        last = answer.islast != 0;
        return n;
    }

    std::shared_ptr<VolumeMetadataCache> m_cache;
    std::shared_ptr<IndexFileManager> m_index;
    // Keeps the file list between requests: a block at offset 0 builds it, and later blocks and
    // the table use it. Each test has its own fixture and so starts without a list.
    NRTFileSerializeManager m_service;
};

// DISCMETA.XML of 1000 bytes and INDEX.XML of 3000: the two sit at 0 and 2048, 5048 bytes in all.
TEST_F(NrtTest, TwoFileStream)
{
    const std::string discmeta = bytes(1000, 'a');
    const std::string index = indexXml("", "", 3000);
    ASSERT_EQ(index.size(), 3000u);
    write("/KESTO/DISCMETA.XML", discmeta);
    write("/KESTO/INDEX.XML", index);
    open();

    std::vector<unsigned char> out;
    // Starts as true so that the false expected below must come from the answer.
    bool last = true;
    EXPECT_EQ(block(0, 4096, out, last), 4096u);
    EXPECT_FALSE(last);
    // The second file starts at the next multiple of 2048 after byte 1000, so the size is 2048 +
    // 3000. Nothing is added after the last file.
    EXPECT_EQ(m_service.getSerializedSize(), 5048u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 1000), discmeta);
    // The block divides into 1000 bytes of the first file, 1048 of padding and the first 2048 of
    // the index, 4096 together.
    EXPECT_EQ(std::vector<unsigned char>(out.begin() + 1000, out.begin() + 2048), std::vector<unsigned char>(1048, 0));
    EXPECT_EQ(std::string(out.begin() + 2048, out.end()), index.substr(0, 2048));

    // Only 5048 - 4096 = 952 bytes are left, so the count is less than was asked for and the rest
    // of the buffer is cleared.
    EXPECT_EQ(block(4096, 4096, out, last), 952u);
    EXPECT_TRUE(last);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 952), index.substr(2048));
    EXPECT_EQ(std::vector<unsigned char>(out.begin() + 952, out.end()), std::vector<unsigned char>(4096 - 952, 0));

    // From the second entry on, ten wanted: one delivered, the rest of the array cleared.
    std::vector<OSKO_NRT_FILE_INFO_T> infos(10);
    for (auto& info : infos) {
        // The name is filled without a terminator and the numbers set to 99, so an entry the
        // service leaves untouched shows.
        std::fill(std::begin(info.filename), std::end(info.filename), L'#');
        info.byteoffset = 99;
        info.bytelen = 99;
    }
    OSKO_ANS_GET_NRT_INFO_T answer{0, 0, infos.data()};
    // The return value is the length of the whole list, 2, while numoffileinfo counts the entries
    // delivered from index 1 on.
    EXPECT_EQ(m_service.GetNRTinfo(OSKO_REQ_GET_NRT_INFO_T{1, 10}, answer), 2u);
    EXPECT_EQ(answer.numoffileinfo, 1u);
    EXPECT_EQ(answer.islast, 1);
    EXPECT_EQ(std::wstring(infos[0].filename), L"/KESTO/INDEX.XML");
    EXPECT_EQ(infos[0].byteoffset, 2048u);
    EXPECT_EQ(infos[0].bytelen, 3000u);
    for (std::size_t i = 1; i < infos.size(); ++i) {
        EXPECT_EQ(std::wstring(infos[i].filename), L"");
        EXPECT_EQ(infos[i].byteoffset, 0u);
        EXPECT_EQ(infos[i].bytelen, 0u);
    }
}

// Every listed file of a volume with materials at its 2048-aligned offset, in list order; the
// stream read in odd-sized blocks is the files with zero bytes between them.
TEST_F(NrtTest, MaterialsStream)
{
    const std::string index = indexXml(clipXml("C0001") + clipXml("C0002"), editlistXml("E0001"));
    // The sizes sit around the 2048 boundary: exactly one unit, one byte, nothing, one byte over a
    // unit, and two units. The empty ALIAS.XML is still listed with length 0, and as it takes no
    // room the next file has the same offset.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"/KESTO/DISCMETA.XML", bytes(2048, 'd')},
        {"/KESTO/DISCINFO.XML", bytes(1, 'i')},
        {"/KESTO/INDEX.XML", index},
        {"/KESTO/ALIAS.XML", ""},
        {"/KESTO/CLPR/C0001/C0001M01.XML", bytes(2049, 'm')},
        {"/KESTO/CLPR/C0001/C0001I01.PPN", bytes(100, 'p')},
        {"/KESTO/CLPR/C0002/C0002M01.XML", bytes(4096, 'n')}, // no picture pointers
        {"/KESTO/EDTR/E0001/E0001M01.XML", bytes(300, 'e')},
        {"/KESTO/EDTR/E0001/E0001E01.SMI", bytes(77, 's')},
    };
    for (const auto& file : files)
        write(file.first, file.second);
    write("/KESTO/CLPR/C0001/C0001M02.KLV", "klv is not streamed");
    open();
    // The materials must be in the cache before the first block, since that block builds the list
    // from what is cached.
    m_cache->addMaterials(m_index->getClipIds());
    m_cache->addMaterials(m_index->getEditlistIds());

    std::string stream;
    std::vector<unsigned char> out;
    bool last = false;
    // Blocks of 1000 do not divide 2048, so some of them begin or end inside a file and some run
    // across padding into the next file.
    while (!last) {
        const std::uint32_t n = block(stream.size(), 1000, out, last);
        // Only the n bytes delivered are kept; the cleared rest of a short last block would make
        // the stream too long.
        stream.append(out.begin(), out.begin() + n);
    }
    EXPECT_EQ(stream.size(), m_service.getSerializedSize());

    std::vector<OSKO_NRT_FILE_INFO_T> infos(files.size());
    OSKO_ANS_GET_NRT_INFO_T answer{0, 0, infos.data()};
    ASSERT_EQ(m_service.GetNRTinfo(OSKO_REQ_GET_NRT_INFO_T{0, static_cast<std::uint32_t>(infos.size())}, answer),
              files.size());
    EXPECT_EQ(answer.numoffileinfo, files.size());
    EXPECT_EQ(answer.islast, 1);
    // The end of the previous file without its padding, from which both the next offset and the
    // gap are worked out.
    std::uint64_t end = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first);
        const OSKO_NRT_FILE_INFO_T& info = infos[i];
        EXPECT_EQ(std::wstring(info.filename), cache_fixture::widen(files[i].first));
        EXPECT_EQ(info.byteoffset % 2048, 0u);
        // Rounds up to a multiple of 2048 and leaves an aligned end alone. DISCMETA.XML ends at
        // 2048, so DISCINFO.XML starts there: 4095 / 2048 * 2048 = 2048. That one ends at 2049,
        // and INDEX.XML starts at 4096 / 2048 * 2048 = 4096.
        EXPECT_EQ(info.byteoffset, (end + 2047) / 2048 * 2048);
        EXPECT_EQ(info.bytelen, files[i].second.size());
        EXPECT_EQ(stream.substr(info.byteoffset, info.bytelen), files[i].second);
        EXPECT_EQ(stream.substr(end, info.byteoffset - end), std::string(info.byteoffset - end, '\0'));
        end = info.byteoffset + info.bytelen;
    }
    // The last file ends the stream, with no padding behind it.
    EXPECT_EQ(end, stream.size());
}

// The checks of both requests, in their order, with their codes and messages.
TEST_F(NrtTest, RequestChecks)
{
    write("/KESTO/DISCMETA.XML", bytes(1000, 'a'));
    write("/KESTO/INDEX.XML", indexXml("", ""));
    open();
    std::vector<unsigned char> buffer(16);
    std::vector<OSKO_NRT_FILE_INFO_T> infos(4);
    auto data = [&](std::uint64_t offset, std::uint32_t length, unsigned char* into) {
        return sdkFailure([&] {
            OSKO_ANS_GET_NRT_DATA_T answer{0, 0, into};
            m_service.GetNRTdata(OSKO_REQ_GET_NRT_DATA_T{offset, length}, answer, m_index, m_cache);
        });
    };
    auto info = [&](std::uint32_t first, std::uint32_t count, OSKO_NRT_FILE_INFO_T* into) {
        return sdkFailure([&] {
            OSKO_ANS_GET_NRT_INFO_T answer{0, 0, into};
            m_service.GetNRTinfo(OSKO_REQ_GET_NRT_INFO_T{first, count}, answer);
        });
    };
    // The cases share one service and depend on their order. The first two need it without a list,
    // and the two refused requests at offset 0 must not be taken for the block that builds it.
    // From "first block" on there is a list of two files for the range checks. A code of 0 stands
    // for a call that throws nothing.
    struct Case {
        const char* name;
        std::function<SdkFailure()> call;
        long code;
        std::string message;
    } cases[] = {
        {"block before the list", [&] { return data(4096, 16, buffer.data()); }, OSKO_ERROR_INTERNAL,
         "NRT File Serialize Error"},
        {"table before the list", [&] { return info(0, 1, infos.data()); }, OSKO_ERROR_UNSUPPORTED_OPERATION,
         "The Calling order is wrong"},
        {"null data", [&] { return data(0, 16, nullptr); }, OSKO_ERROR_INVALID_PARAMETER,
         "[ans_getNRTdata.data] should not be NULL"},
        {"zero length", [&] { return data(0, 0, buffer.data()); }, OSKO_ERROR_INVALID_PARAMETER,
         "[req_getNRTdata.bytelen] should not be zero"},
        {"first block", [&] { return data(0, 16, buffer.data()); }, 0, ""},
        {"offset at the end", [&] { return data(2048 + indexXml("", "").size(), 16, buffer.data()); },
         OSKO_ERROR_INVALID_PARAMETER,
         "[req_getNRTdata.byteoffset] should be less than serializedFileSize[" +
             std::to_string(2048 + indexXml("", "").size()) + "]"},
        {"first entry past the list", [&] { return info(2, 1, infos.data()); }, OSKO_ERROR_INVALID_PARAMETER,
         "[req_getNRTinfo.numofreqfileinfo] should be less than serializedFileCount[2]"},
        {"no entry wanted", [&] { return info(0, 0, infos.data()); }, OSKO_ERROR_INVALID_PARAMETER,
         "[req_getNRTinfo.numofreqfileinfo] should not be zero"},
        {"null entries", [&] { return info(0, 1, nullptr); }, OSKO_ERROR_INVALID_PARAMETER,
         "[ans_getNRTinfo.fileinfos] should not be NULL"},
        {"table after the list", [&] { return info(0, 4, infos.data()); }, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SdkFailure failure = c.call();
        EXPECT_EQ(failure.code, c.code) << failure.text;
        // A call that succeeds has no message to compare.
        if (c.code != 0) {
            EXPECT_TRUE(carries(failure, c.message)) << failure.text;
        }
    }
}

// A required file missing from the cache fails the build and leaves no list; a listed file that
// left the cache fails its block; one re-read shorter delivers what it holds, zeros after.
TEST_F(NrtTest, FilesMissingOrChanged)
{
    write("/KESTO/INDEX.XML", indexXml("", ""));
    open();
    std::vector<unsigned char> out;
    bool last = false;
    const auto noDiscmeta = sdkFailure([&] { block(0, 16, out, last); });
    EXPECT_EQ(noDiscmeta.code, OSKO_ERROR_FILE_INVALID);
    EXPECT_TRUE(carries(noDiscmeta, "Target File is not cached (addNRTFile) \"/KESTO/DISCMETA.XML\""))
        << noDiscmeta.text;
    // The failed build leaves nothing half made: the size is 0, and a block at another offset is
    // refused just as before any list.
    EXPECT_EQ(m_service.getSerializedSize(), 0u);
    EXPECT_EQ(sdkFailure([&] { block(16, 16, out, last); }).code, OSKO_ERROR_INTERNAL);

    write("/KESTO/DISCMETA.XML", bytes(3000, 'a'));
    // The service reads from the cache, so the file written to disk has to be loaded there before
    // the build is tried again.
    m_cache->updateDiscMeta();
    ASSERT_EQ(block(0, 16, out, last), 16u);

    // The list keeps 3000 bytes for it until the next block at offset 0.
    write("/KESTO/DISCMETA.XML", "short");
    m_cache->updateDiscMeta();
    // The range 2 to 4001 lies before INDEX.XML, which starts at 4096. The count follows the
    // offsets fixed in the list, so all 4000 bytes are reported: 3 from the new 5-byte content,
    // then 2997 - 3 + 1002 + 1 = 3997 zeros.
    EXPECT_EQ(block(2, 4000, out, last), 4000u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 3), "ort");
    EXPECT_EQ(std::vector<unsigned char>(out.begin() + 3, out.end()), std::vector<unsigned char>(3997, 0));

    m_cache->erase(L"/KESTO/DISCMETA.XML");
    // Offset 2048 is within the 3000 bytes still listed for the file, so the block has to fetch it
    // from the cache and fails. A block at offset 0 would build the list again instead.
    const auto gone = sdkFailure([&] { block(2048, 16, out, last); });
    EXPECT_EQ(gone.code, OSKO_ERROR_FILE_INVALID);
    EXPECT_TRUE(carries(gone, "Target File is not cached (flushFileCache) \"/KESTO/DISCMETA.XML\"")) << gone.text;
}

// A key of 255 characters is listed whole with its NUL; one of 256 is refused.
TEST_F(NrtTest, KeyLengthLimit)
{
    write("/KESTO/DISCMETA.XML", "d");
    write("/KESTO/INDEX.XML", indexXml("", ""));
    const std::string prefix = "/KESTO/CLPR/";
    // The prefix has 12 characters, so 243 letters bring the key to 255.
    const std::string longKey = prefix + std::string(255 - prefix.size(), 'k');
    write(longKey, "long");
    open();
    std::vector<unsigned char> out;
    bool last = false;
    // Builds the list of two files first, so that the long key can be added by hand as the third
    // entry, index 2.
    block(0, 16, out, last);
    m_cache->update(cache_fixture::widen(longKey));
    m_service.addNRTFile(cache_fixture::widen(longKey), false);

    std::vector<OSKO_NRT_FILE_INFO_T> infos(1);
    OSKO_ANS_GET_NRT_INFO_T answer{0, 0, infos.data()};
    // Asks for one entry from index 2 on; the result is again the length of the whole list.
    EXPECT_EQ(m_service.getNRTFileInfo(2, 1, answer), 3u);
    EXPECT_EQ(std::wstring(infos[0].filename), cache_fixture::widen(longKey));
    // The terminator takes the last of 256 places, which is why 255 characters are the limit.
    EXPECT_EQ(infos[0].filename[255], L'\0');
    // INDEX.XML starts at 2048 and is shorter than one unit, so the next aligned offset is 4096.
    EXPECT_EQ(infos[0].byteoffset, 4096u);

    const std::wstring tooLong = cache_fixture::widen(longKey) + L"k";
    // This key was not loaded into the cache here, yet the error names the length, so the length
    // is checked first.
    const auto failure = sdkFailure([&] { m_service.addNRTFile(tooLong, true); });
    EXPECT_EQ(failure.code, OSKO_ERROR_FILE_INVALID);
    EXPECT_TRUE(carries(failure, "Target FilePath is too long (addNRTFile) \"" + longKey + "k\"")) << failure.text;
}

} // namespace nrt_test
