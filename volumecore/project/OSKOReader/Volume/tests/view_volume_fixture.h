// A small clip volume written file by file in a temporary folder: INDEX.XML with the clips, edit
// lists and components asked for, their material files, and the optional management files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <OSKOCOREAPI/GenericReaderWriter.h>
#include <OSKOCOREAPI/OSKOFindData.h>
#include <VFS/Finder.h>
#include <VFS/VFSPath.h>
#include <Volume/FileStructureManager.h>

#include "../../XML/tests/rvxml_test_support.h"
#include "cache_fixture.h"

namespace view_volume_fixture {

using rvxml_test::umid44;

// Declared ahead of ClipSpec and nrtXml because both use it as a default. Being const at namespace
// scope, it is local to each source file that includes this header.
const std::string kNrtXmlns = "urn:schemas-merid:nonRealTimeMeta:ver.1.20";

// An aggregate with defaults: ClipSpec{"C0001"} sets the id alone and gives a clip with two LPCM24
// tracks, a proxy and an M01.XML. The id has to be one letter followed by digits, because umidSeed
// reads its number. New fields belong at the end, so that such short initialisers keep their
// meaning.
struct ClipSpec {
    std::string id;
    // Written into the index as it stands and not derived from audioTypes, so the two can be made
    // to disagree; change both for a consistent clip.
    std::string ch = "2";
    // Each entry gives one audio element in the index and one A0n.MXF file in the clip folder.
    std::vector<std::string> audioTypes = {"LPCM24", "LPCM24"};
    bool subStream = true; // the index lists a proxy and the folder holds S01.MXF
    bool nrt = true;       // the folder holds M01.XML
    // The index does not mention this file, so it can be noticed only in the folder itself.
    bool klv = false;      // the folder holds M02.KLV
    // When empty, the Title element is left out of M01.XML altogether.
    std::string title = "";
    std::string xmlns = kNrtXmlns;
};

// A seed for the UMIDs of a material: its number.
inline int umidSeed(const std::string& id)
{
    // Skips the letter and reads the rest as a decimal number: "C0001" gives 1 and "C0012" gives
    // 12. std::stoi throws when no digit follows the letter. The letter does not count, so C0001,
    // E0001 and P0001 all have the seed 1.
    return std::stoi(id.substr(1));
}

inline std::string clipXml(const ClipSpec& clip)
{
    // Offsets from the seed keep the parts of one clip apart. For C0001 the clip uses 1, the video
    // 2, two audio tracks 3 and 4, and the proxy 10. Up to seven tracks fit before a track reaches
    // the seed of the proxy.
    const int seed = umidSeed(clip.id);
    std::string xml = "<clip clipId=\"" + clip.id + "\" umid=\"" + umid44(seed) + "\" file=\"" + clip.id +
                      ".MXF\" fps=\"59.94i\" dur=\"100\" ch=\"" + clip.ch + "\"><video umid=\"" + umid44(seed + 1) +
                      "\" file=\"" + clip.id + "V01.MXF\" type=\"MPEG2HD50CBR_1920_1080_422P@HL\" header=\"65536\"/>";
    // The loop counts from 0 but the names count from 1: the first track is A01.MXF on CH1.
    for (std::size_t a = 0; a < clip.audioTypes.size(); ++a)
        xml += "<audio umid=\"" + umid44(seed + 2 + static_cast<int>(a)) + "\" file=\"" + clip.id + "A0" +
               std::to_string(a + 1) + ".MXF\" type=\"" + clip.audioTypes[a] + "\" header=\"65536\" trackDst=\"CH" +
               std::to_string(a + 1) + "\"/>";
    if (clip.subStream)
        xml += "<subStream umid=\"" + umid44(seed + 9) + "\" file=\"" + clip.id +
               "S01.MXF\" type=\"RV-SubStream\" header=\"1\"/>";
    // The meta element is written even when nrt is false. Such a clip has an M01.XML that the
    // index lists and the folder lacks, which is the case the tests for optional parts rely on.
    return xml + "<meta file=\"" + clip.id + "M01.XML\" type=\"RV-Meta\"/><rtmeta file=\"" + clip.id +
           "R01.BIM\" type=\"s436m_anc512\" header=\"4096\"/></clip>";
}

inline std::string editlistXml(const std::string& id)
{
    // The offset 5 sets the UMID of E0001 apart from that of C0001, whose seed is the same number.
    // The SMI file is named twice, by the edit list and by its playlist, and the two must stay the
    // same.
    return "<editlist editlistId=\"" + id + "\" umid=\"" + umid44(umidSeed(id) + 5) + "\" file=\"" + id +
           "E01.SMI\" fps=\"59.94i\" dur=\"50\" ch=\"2\" aspectRatio=\"16:9\" "
           "videoCodec=\"MPEG2HD50CBR_1920_1080_422P@HL\"><playlist file=\"" + id + "E01.SMI\"/><meta file=\"" + id +
           "M01.XML\" type=\"RV-Meta\"/></editlist>";
}

inline std::string componentXml(const std::string& id)
{
    // A component has a single audio track and no video, and its own file attribute names that
    // track's file.
    return "<component componentId=\"" + id + "\" umid=\"" + umid44(umidSeed(id) + 6) + "\" file=\"" + id +
           "A01.MXF\" fps=\"59.94i\" dur=\"100\"><audio umid=\"" + umid44(umidSeed(id) + 7) + "\" file=\"" + id +
           "A01.MXF\" type=\"LPCM16\" header=\"65536\" trackDst=\"CH1\"/></component>";
}

// Shared by the index, the disc metadata and the alias list, so that all three refer to the same
// id.
const std::string kKestoId = "0123456789ABCDEF0123456789ABCDEF";

// The reference to the target material is a fixed value and does not follow the UMID of the clip,
// so files for different clips differ only in title and namespace. The title is pasted in
// unescaped and must not hold quotes or markup.
inline std::string nrtXml(const std::string& title, const std::string& xmlns = kNrtXmlns)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NonRealTimeMeta xmlns=\"" + xmlns +
           "\" xmlns:lib=\"urn:schemas-merid:lib\" lastUpdate=\"2012-01-01T00:00:00Z\"><TargetMaterial umidRef=\"" +
           "060A2B340101010501010D43130000000000000088130680000000FFFE000000" +
           "\"/><Duration value=\"100\"/><LtcChangeTable tcFps=\"30\"><LtcChange frameCount=\"0\" value=\"00000000\" "
           "status=\"increment\"/></LtcChangeTable><CreationDate value=\"2012-03-04T05:06:07Z\"/>" +
           (title.empty() ? std::string() : "<Title usAscii=\"" + title + "\"/>") + "</NonRealTimeMeta>\n";
}

inline std::string discMetaXml(const std::string& userDiscId)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.1.00\" "
           "xmlns:lib=\"urn:schemas-merid:lib\"><KestoIdRef value=\"" + kKestoId +
           "\"/><InitializedDate value=\"2024-01-02T03:04:05+09:00\"/><UserDiscId value=\"" + userDiscId +
           "\"/></DiscMeta>\n";
}

struct Alias {
    std::string idAttribute; // clipId, editlistId, componentId
    std::string id;
    std::string value;
};

// Sorts the aliases into two tables by attribute name: clipId goes to the clip table, anything
// else to the edit list table. Within a table they keep the order of the input. A clip's alias
// carries the same UMID as its index entry, because both use the bare seed.
inline std::string aliasListXml(const std::vector<Alias>& aliases)
{
    std::string tables[2];
    for (const Alias& alias : aliases)
        tables[alias.idAttribute == "clipId" ? 0 : 1] += "<alias " + alias.idAttribute + "=\"" + alias.id +
                                                         "\" umid=\"" + umid44(umidSeed(alias.id)) + "\" value=\"" +
                                                         alias.value + "\"/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList xmlns=\"urn:schemas-merid:aliasList:ver.1.00\" "
           "kestoIdRef=\"" + kKestoId + "\"><clipTable>" + tables[0] + "</clipTable><editlistTable>" + tables[1] +
           "</editlistTable></aliasList>\n";
}

// The names a search of the pattern gives, in the order it gives them; none when nothing matches.
inline std::vector<std::wstring> searchNamesInOrder(OSKOCORE::FileStructureManager& volume,
                                                    const std::wstring& pattern)
{
    // Cleared before each search call, so that a name read afterwards cannot be left over from the
    // previous hit.
    _OSKO_FIND_DATA fd;
    std::memset(&fd, 0, sizeof fd);
    std::shared_ptr<OSKOCORE::FSM::Finder> finder;
    // The end of a search is reported by an exception and not by a return value. If the first call
    // already throws, there is no finder to close and the result is empty.
    try {
        finder = volume.FindFirstFile(pattern, &fd);
    } catch (const OSKOCORE::VFS::VFSNotFound&) {
        return {};
    }
    // FindFirstFile has already filled in the first hit, so it is stored before the loop asks for
    // the next one.
    std::vector<std::wstring> names{fd.FileName};
    for (;;) {
        std::memset(&fd, 0, sizeof fd);
        try {
            finder->Find(&fd);
        } catch (const OSKOCORE::VFS::VFSNotFound&) {
            break;
        }
        names.push_back(fd.FileName);
    }
    // Reached once the loop has run out of names, so each search that found something is closed
    // here.
    volume.FindClose(finder);
    return names;
}

// The same, sorted.
inline std::vector<std::wstring> searchNames(OSKOCORE::FileStructureManager& volume, const std::wstring& pattern)
{
    std::vector<std::wstring> names = searchNamesInOrder(volume, pattern);
    // Lets tests compare whole lists without depending on the order of the search; use
    // searchNamesInOrder where the order itself is tested.
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes a reader gives from its position to the end.
inline std::string readToEnd(OSKOCORE::GenericReaderWriter& reader)
{
    std::string out;
    char buffer[256];
    // The count starts at 1 only to enter the loop; the first read that gives 0 bytes ends it.
    // With full reads, 600 bytes arrive as 256, 256 and 88, followed by the empty read. Short
    // reads do no harm, since only the bytes counted are appended.
    for (std::uint32_t got = 1; got != 0;) {
        reader.Read(buffer, sizeof buffer, &got);
        out.append(buffer, got);
    }
    return out;
}

// A volume at the top of a temporary folder with KESTO/CLPR and KESTO/EDTR.
class ViewVolumeTest : public cache_fixture::TempVolume {
protected:
    // The volume opened as the view opens it, without a volume manager.
    std::shared_ptr<OSKOCORE::FileStructureManager> openView(_OSKO_NAMING_MODE mode, bool dummies = false) const
    {
        _SystemProf_Param params;
        // Clears all fields first, so everything not set below is zero or an empty string.
        std::memset(&params, 0, sizeof params);
        params.namingMode = mode;
        // This flag makes the view take the real folder Dummies instead of General.
        params.media.isRMedia = dummies;
        return OSKOCORE::FileStructureManager::create(nullptr, root(), &params);
    }

    // A file below the root (relative, without leading "/"), its folders made.
    void write(const std::string& relative, const std::string& content) const
    {
        // The base class takes paths with a leading slash. The qualified name is needed, because a
        // plain write would call this function again without end.
        TempVolume::write("/" + relative, content);
    }

    // INDEX.XML and the material files of the clips, edit lists and components.
    void writeVolume(const std::vector<ClipSpec>& clips, const std::vector<std::string>& editlists = {},
                     const std::vector<std::string>& components = {})
    {
        // Index and files come from the same arguments, so they match except where a ClipSpec
        // leaves something out. The function only adds or replaces files; material from an earlier
        // call stays in its folder.
        write("KESTO/INDEX.XML", indexXml(clips, editlists, components));
        for (const ClipSpec& clip : clips) {
            const std::string folder = "KESTO/CLPR/" + clip.id + "/" + clip.id;
            write(folder + "I01.PPN", "ppn");
            write(folder + "V01.MXF", "video");
            write(folder + "R01.BIM", "rtmeta");
            // Numbers the files like the audio elements in clipXml, so each track in the index has
            // its file.
            for (std::size_t a = 0; a < clip.audioTypes.size(); ++a)
                write(folder + "A0" + std::to_string(a + 1) + ".MXF", "audio");
            if (clip.nrt)
                write(folder + "M01.XML", nrtXml(clip.title, clip.xmlns));
            if (clip.subStream)
                write(folder + "S01.MXF", "proxy");
            if (clip.klv)
                write(folder + "M02.KLV", "klv-bytes");
        }
        // Edit lists have no switches: both the SMI file and M01.XML are written each time.
        for (const std::string& id : editlists) {
            write("KESTO/EDTR/" + id + "/" + id + "E01.SMI", "<smil/>");
            write("KESTO/EDTR/" + id + "/" + id + "M01.XML", nrtXml("Cut title"));
        }
        // The folder CMPTR comes into being only through these writes, so a volume without
        // components has none.
        for (const std::string& id : components)
            write("KESTO/CMPTR/" + id + "/" + id + "A01.MXF", "component");
    }

    static std::string indexXml(const std::vector<ClipSpec>& clips, const std::vector<std::string>& editlists,
                                const std::vector<std::string>& components)
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile "
                          "xmlns=\"urn:schemas-merid:index:ver.2.00\" kestoId=\"" + kKestoId +
                          "\">\n<clipTable path=\"/Clip/\">";
        for (const ClipSpec& clip : clips)
            xml += clipXml(clip);
        xml += "</clipTable>\n<editlistTable path=\"/Edit/\">";
        for (const std::string& id : editlists)
            xml += editlistXml(id);
        xml += "</editlistTable>\n";
        // Without components the whole table is left out, while the clip and edit list tables are
        // written even when empty.
        if (!components.empty()) {
            xml += "<componentTable path=\"/Component/\">";
            for (const std::string& id : components)
                xml += componentXml(id);
            xml += "</componentTable>\n";
        }
        return xml + "</indexFile>\n";
    }

    // Clips with and without metadata, proxy and KLV file, an edit list and a component, C0001 and
    // E0001 with aliases.
    void writeMixedVolume()
    {
        // The clip with everything: title, KLV file and proxy. The other two each lack one part,
        // so a listing shows at once which part a node depends on.
        ClipSpec first{"C0001"};
        first.title = "First";
        first.klv = true;
        ClipSpec withoutNrt{"C0002"};
        withoutNrt.nrt = false;
        ClipSpec withoutProxy{"C0003"};
        withoutProxy.subStream = false;
        writeVolume({first, withoutNrt, withoutProxy}, {"E0001"}, {"P0001"});
        // C0002, C0003 and P0001 get no alias, so in naming mode 2 aliased names and plain ids
        // stand side by side.
        write("KESTO/ALIAS.XML", aliasListXml({{"clipId", "C0001", "MyClip"}, {"editlistId", "E0001", "Cut"}}));
    }
};

} // namespace view_volume_fixture
