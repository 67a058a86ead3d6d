// A small clip volume in a temporary folder, opened through the volume manager.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <RVXML/SystemProfParam.h>
#include <Volume/FileStructureManager.h>
#include <Volume/VolumeManager.h>

#include "../../XML/tests/rvxml_test_support.h"

namespace opened_volume_test {

using Failure = rvxml_test::SdkFailure;
using rvxml_test::carries;
using rvxml_test::sdkFailure;

// Spreads 44 hex digits over the text by stepping three places per character, so the pattern
// repeats after 16 characters. Seed 1 starts at index 7 and gives "7AD0...". Seeds that differ by
// a multiple of 16 give the same text, and a seed must not be negative, because the remainder is
// used as an array index.
inline std::string umidText(int seed)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text(44, '0');
    for (int i = 0; i < 44; ++i)
        text[i] = hex[(seed * 7 + i * 3) % 16];
    return text;
}

// One clip of INDEX.XML: its frame rate, video type and audio channels of one type.
inline std::string clipXml(const std::string& id, const std::string& fps = "59.94i",
                           const std::string& video = "MPEG2HD35_1440_1080_MP@HL", int channels = 2,
                           const std::string& audio = "LPCM16")
{
    // The clip's UMID is seeded with the character code of the id's fifth character, so "C0001"
    // uses the code of '1', which is 49. The id therefore needs five characters like the ids used
    // here. The video UMID has the fixed seed 90 and is the same for every clip.
    std::string xml = "<clip clipId=\"" + id + "\" umid=\"" + umidText(id[4]) + "\" file=\"" + id + ".MXF\" fps=\"" +
                      fps + "\" dur=\"100\" ch=\"" + std::to_string(channels) + "\"><video umid=\"" +
                      umidText(90) + "\" file=\"" + id + "V01.MXF\" type=\"" + video + "\" header=\"65536\"/>";
    // One audio element is written per channel, numbered from 1; zero channels write none. The
    // destination wraps after eight: channel 8 goes to CH8 and channel 9 to CH1 again, while the
    // file number keeps counting.
    for (int a = 1; a <= channels; ++a)
        xml += "<audio umid=\"" + umidText(a) + "\" file=\"" + id + "A0" + std::to_string(a) + ".MXF\" type=\"" +
               audio + "\" header=\"65536\" trackDst=\"CH" + std::to_string((a - 1) % 8 + 1) + "\"/>";
    return xml + "<rtmeta file=\"" + id + "R01.BIM\" type=\"s436m_anc512\" header=\"4096\"/></clip>";
}

// The clips are pasted in unescaped, so they must be finished XML elements; an empty string leaves
// an empty clip table. The kestoId has the same value as the KestoIdRef in discMetaXml, and the
// two must be changed together to keep them matching.
inline std::string indexXml(const std::string& clips)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile xmlns=\"urn:schemas-merid:index:ver.2.00\" "
           "kestoId=\"0123456789ABCDEF0123456789ABCDEF\">\n<clipTable path=\"/Clip/\">" +
           clips + "</clipTable>\n<editlistTable path=\"/Edit/\"/><componentTable path=\"/Component/\"/></indexFile>\n";
}

inline std::string discMetaXml(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.1.00\" "
           "xmlns:lib=\"urn:schemas-merid:lib\"><KestoIdRef value=\"0123456789ABCDEF0123456789ABCDEF\"/>"
           "<InitializedDate value=\"2024-01-02T03:04:05+09:00\"/>" +
           body + "</DiscMeta>\n";
}

inline _SystemProf_Param volumeParams(std::int32_t namingMode = 1)
{
    // The braces zero every field that is not set below.
    _SystemProf_Param params{};
    params.namingMode = namingMode;
    params.dataItemMode = 1;
    std::strcpy(params.modelName, "Model");
    std::strcpy(params.oskoVersion, "1.00");
    return params;
}

// A volume with one clip C0001, the folders of C0001 and C0002, an empty KESTO/EDTR, General/notes.txt and the writer's
// KESTO/USERDATA.
class OpenedVolumeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before anything that can touch XML, since opening a volume reads INDEX.XML.
        xercesc_x::keepXercesInitialised();
        // mkdtemp replaces the six X characters in place, so the name must be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/opened_volume_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
        m_rootW = xercesc_x::c2w(m_root.c_str());
        write("KESTO/INDEX.XML", indexXml(clipXml("C0001")));
        write("KESTO/DISCMETA.XML", discMetaXml("<UserDiscId value=\"Disc Label\"/>"));
        // The id is a std::string and not a char pointer so that the folder can be joined with +.
        // Both folders get eight audio files although the index lists two channels of C0001, so a
        // test can write an index with more channels, or with C0002, without adding material.
        for (const std::string id : {"C0001", "C0002"}) {
            const std::string folder = "KESTO/CLPR/" + id + "/" + id;
            for (const char* suffix : {"V01.MXF", "A01.MXF", "A02.MXF", "A03.MXF", "A04.MXF", "A05.MXF", "A06.MXF",
                                       "A07.MXF", "A08.MXF", "R01.BIM"})
                write(folder + suffix, suffix);
            write(folder + "S01.MXF", "proxy");
        }
        write("General/notes.txt", "notes");
        write("KESTO/USERDATA/user.txt", "user");
        std::filesystem::create_directories(m_root + "/KESTO/EDTR");
        // Only the manager is made here. No volume is opened yet, so a test can still change the
        // files before it calls open.
        m_manager = std::make_shared<OSKOCORE::VolumeManager>();
    }
    void TearDown() override
    {
        // The fixture lets go of its manager before the folder is deleted, so the files outlive
        // the fixture's own use of them.
        m_manager.reset();
        std::filesystem::remove_all(m_root);
    }
    // A fatal assertion returns only from this function, so after a failed command the test is
    // marked as failed but its body goes on.
    static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    // A file below the root holding text, its folders made.
    void write(const std::string& relative, const std::string& text)
    {
        const std::filesystem::path path = m_root + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary that is closed at the end of the statement, so the file is
        // complete when write returns. An existing file is replaced, and binary mode keeps the
        // text byte for byte.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::shared_ptr<OSKOCORE::FileStructureManager> open(std::int32_t namingMode = 1)
    {
        const _SystemProf_Param params = volumeParams(namingMode);
        return m_manager->CreateVolume(m_rootW, &params);
    }
    Failure openFailure()
    {
        // The opened volume is thrown away at once; only the failure is handed back. Files have to
        // be broken or removed before this call.
        return sdkFailure([&] { open(); });
    }

    std::string m_root;
    std::wstring m_rootW;
    std::shared_ptr<OSKOCORE::VolumeManager> m_manager;
};

} // namespace opened_volume_test
