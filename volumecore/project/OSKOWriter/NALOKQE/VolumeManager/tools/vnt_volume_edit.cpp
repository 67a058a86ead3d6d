// vnt_volume edit R KIND [ID] FILE and usermeta R CLIP FILE: a metadata editor opened on the volume
// (created when the file is not there yet), its buffer replaced by FILE piece by piece, then Close.
// usermeta-template R CLIP FILE writes the header metadata of a recorded clip, the form of user
// metadata the volume takes for that clip.
#include "vnt_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/ConvertFunc.h>
#include <NALOKQE/OEditList.h>
#include <NALOKQE/OUserMeta.h>
#include <NALOKQE/VolumeChecker.h>
#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/xstring.h>
#include <OSKOWriter/MetadataEditors.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <OSKOWriter/UserMetaWriter.h>
#include <VolumeManager/VolumeManagerResult.h>
#include <mehf/mehf_api.h>
#include <mehf/mxf_common.h>
#include <platform/boundedfile.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/SecurityManager.hpp>

namespace {

constexpr _OSKO_NAMING_MODE kEditNamingMode = 2;
constexpr _OSKO_UMID_MODE kEditUmidMode = 1;

using EditorFactory = std::function<std::shared_ptr<OSKOWriter::XMLReaderWriter>(bool create)>;

// The editor of an existing file, or a new one's when open fails with one of missing.
std::shared_ptr<OSKOWriter::XMLReaderWriter> editOpenOrCreate(const EditorFactory& make,
                                                              const std::vector<std::uint32_t>& missing)
{
    try {
        return make(false);
    } catch (const OSKOWriterException& e) {
        for (std::uint32_t code : missing)
            if (e.resultCode() == code)
                return make(true);
        throw;
    }
}

// The editor's buffer emptied for the bytes of path, then Close.
int editRun(const std::wstring& root, const EditorFactory& make, const std::vector<std::uint32_t>& missing,
            const std::string& path, const std::string& notFound = std::string())
{
    return vntVolumeWriteFile(
        root, path,
        [&]() -> std::shared_ptr<OSKOWriter::GenericReaderWriter> {
            const auto editor = editOpenOrCreate(make, missing);
            editor->SetFileSize(0);
            std::int64_t position = 0;
            editor->Seek(0, &position, OSKOCORE::OSKO_WHENCE_BEGIN);
            return editor;
        },
        true, notFound);
}

bool editWide(const std::string& text, std::wstring& out)
{
    try {
        out = xercesc_x::c2w(text.c_str());
        return true;
    } catch (...) {
        std::fprintf(stderr, "vnt_volume: an argument is not UTF-8\n");
        return false;
    }
}

// The first bytes (at most one partition area) of the clip's essence file with that suffix: a
// regular file inside the volume, opened without blocking. Empty when there is none.
std::vector<unsigned char> editEssenceHeader(const std::wstring& root, const std::wstring& id, const wchar_t* suffix)
{
    std::string rootText, path;
    try {
        rootText = xercesc_x::w2c(root.c_str());
        path = xercesc_x::w2c((root + L"/KESTO/CLPR/" + id + L"/" + id + suffix).c_str());
    } catch (...) {
        return {};
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::vector<unsigned char> bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OSKOCORE::isOpenFileInsideFolder(fd, path, rootText)) {
        bytes.resize(MEHF_PARTITION_SIZE);
        std::size_t done = 0;
        for (ssize_t n = 0; done < bytes.size(); done += static_cast<std::size_t>(n)) {
            n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                n = 0;
                continue;
            }
            if (n <= 0)
                break;
        }
        bytes.resize(done);
    }
    ::close(fd);
    return bytes;
}

// The header metadata the header and footer library exports for a clip of the index from the
// headers of its recorded video file and first sound file, as the read-only view synthesises it
// from the video file: start timecode, drop frame, dates and identification are the video file's;
// material UMID, duration, rate, picture and sound formats the index's. The file package is named
// after the clip's UMID (the volume takes no other in user metadata), where the view without user
// metadata names it after the video file's. Empty, with why set, when the export fails.
std::vector<unsigned char> editClipHeaderMetadata(const std::wstring& root, const Index::Clip& clip, std::string& why)
{
    // The product the header names, as the recording tools name it.
    const std::int32_t productType = 1, productUid = 0x0305;
    const std::uint8_t productName[8] = {0, 'O', 0, 'p', 0, 't', 0, ' '};
    const std::uint8_t productVersion[8] = {0, '1', 0, '.', 0, '0', 0, '0'};
    if (mxfCommonPlatSetProduct(&productType, &productUid, productName, productVersion) != 0) {
        why = "the header library takes no product";
        return {};
    }
    std::vector<unsigned char> video = editEssenceHeader(root, clip.clipId, L"V01.MXF");
    std::vector<unsigned char> audio = editEssenceHeader(root, clip.clipId, L"A01.MXF");
    if (video.size() <= 512 || audio.size() <= 512) {
        why = "no readable video file and first sound file";
        return {};
    }
    auto block = std::make_unique<_MehfInfo>();
    _MehfInfo& b = *block;
    std::memset(&b, 0, sizeof b);
    b.fps = ConvertFunc::Cnv_FpsType_MetaFps(clip.fps);
    b.duration = b.tc12m_duration = static_cast<std::int64_t>(clip.dur);
    b.begin_offset_frame = static_cast<std::int64_t>(clip.video.clipBegin);
    b.tc12m_count = 1;
    b.video_aspect_ratio = ConvertFunc::Cnv_AspectRatioType_MetaAspectRatio(clip.aspectRatio);
    b.video_codec = ConvertFunc::Cnv_VideoCodecType_MetaVideoCodec(clip.video.type);
    b.video_gop_type = MXF_GOP_OPEN;
    b.audio_count = static_cast<std::int32_t>(std::min<std::uint32_t>(clip.ch, 8));
    for (std::int32_t k = 0; k < b.audio_count; ++k)
        b.audio_codec[k] = ConvertFunc::Cnv_AudioCodecType_MetaAudioCodec(clip.audio[k].type);
    // The index keeps bytes 10 to 31 of the UMID; the first ten are the label of every UMID.
    const unsigned char label[10] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};
    std::memcpy(b.umid, label, sizeof label);
    std::memcpy(b.umid + 10, clip.umid, sizeof clip.umid);
    b.video_area = _MetaArea{video.data(), static_cast<std::int32_t>(video.size())};
    b.audio_area[0] = _MetaArea{audio.data(), static_cast<std::int32_t>(audio.size())};

    const std::int32_t headerSize = mehfAsGetHdrDataSizeCalc(0, 0, b.video_codec, b.audio_count, 2, 0, 0);
    if (headerSize <= 512) {
        why = "the header library gives no header size";
        return {};
    }
    std::vector<unsigned char> header(static_cast<std::size_t>(headerSize)), body(8192), footer(512);
    b.mehf_mode = MEHF_GET_ALL;
    b.rt_type = ConvertFunc::Cnv_DravikRTMetaType_MetaRMetaKind(clip.rtMeta.type.value);
    b.interleave_hd_area = _MetaArea{header.data(), headerSize};
    b.interleave_ft_area = _MetaArea{footer.data(), 512};
    b.interleave_bp_it_area = _MetaArea{body.data(), 8192};
    b.interleave_body_length = 1 << 20;
    if (mehfAsExportHeaderFooter(2, &b) != 0) {
        why = "the header library exports no header";
        return {};
    }
    // The header metadata follows the partition pack at the KAG of 512; its size is the pack's
    // HeaderByteCount (after the key, the four-byte length and 32 bytes of the pack).
    std::size_t size = 0;
    for (int i = 0; i < 8; ++i)
        size = size << 8 | header[20 + 32 + i];
    if (size == 0 || size > header.size() - 512) {
        why = "the exported header byte count is " + std::to_string(size);
        return {};
    }
    return std::vector<unsigned char>(header.begin() + 512, header.begin() + 512 + static_cast<std::ptrdiff_t>(size));
}

} // namespace

std::string vntXmlFileReason(const std::string& file)
{
    // The management files the volume takes are well below this.
    const auto bytes = platform::readBoundedFile(file, std::size_t{64} << 20);
    if (!bytes)
        return file + " cannot be read";
    const xercesc_x::XercesScope xerces;
    std::string why;
    try {
        xercesc::SecurityManager security;
        security.setEntityExpansionLimit(100);
        xercesc::SAXParser parser;
        xercesc::HandlerBase errors; // throws on the first error
        parser.setErrorHandler(&errors);
        parser.setValidationScheme(xercesc::SAXParser::Val_Never);
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        parser.setSecurityManager(&security);
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes->data()), bytes->size(), "file");
        parser.parse(source);
    } catch (const xercesc::SAXParseException& e) {
        std::string message;
        try {
            message = xercesc_x::x2c(e.getMessage());
        } catch (...) {
            message = "not well-formed";
        }
        why = ", line " + std::to_string(e.getLineNumber()) + ": " + message;
    } catch (...) {
        why = ": it cannot be parsed";
    }
    return why.empty() ? file + " is well-formed XML; its content is refused" : file + why;
}

std::string vntNrtOtherClipReason(const std::wstring& root, const std::string& clip, const std::string& file)
{
    const auto bytes = platform::readBoundedFile(file, std::size_t{64} << 20);
    if (!bytes)
        return std::string();
    const std::string text(bytes->begin(), bytes->end());
    // The umidRef of the document's TargetMaterial, in either quotes.
    const std::size_t element = text.find("<TargetMaterial");
    const std::size_t end = element == std::string::npos ? element : text.find('>', element);
    const std::size_t name = end == std::string::npos ? end : text.find("umidRef=", element);
    if (name == std::string::npos || name > end || name + 9 >= text.size())
        return std::string();
    const std::size_t close = text.find(text[name + 8], name + 9);
    if ((text[name + 8] != '"' && text[name + 8] != '\'') || close == std::string::npos || close > end)
        return std::string();
    const std::string given = text.substr(name + 9, close - name - 9);
    // The index keeps the end of a UMID (its last 22 of 32 bytes): the document's is compared by
    // that end.
    const auto same = [&given](const std::string& kept) {
        return !kept.empty() && kept.size() <= given.size() &&
               std::equal(kept.begin(), kept.end(), given.end() - static_cast<std::ptrdiff_t>(kept.size()),
                          [](char x, char y) {
                              return std::toupper(static_cast<unsigned char>(x)) ==
                                     std::toupper(static_cast<unsigned char>(y));
                          });
    };
    std::string own;
    std::string owner;
    try {
        for (const auto& [id, umid] : VolumeChecker(root).indexClipUmids()) {
            const std::string narrow = xercesc_x::w2c(id.c_str());
            const std::string value = xercesc_x::w2c(umid.c_str());
            if (narrow == clip)
                own = value;
            else if (owner.empty() && same(value))
                owner = narrow;
        }
    } catch (...) {
        return std::string();
    }
    if (own.empty() || own.size() > given.size() || same(own))
        return std::string();
    return file + " belongs to " + (owner.empty() ? "no clip of the volume" : "another clip, " + owner) +
           ": its TargetMaterial umidRef is not the UMID of " + clip + "; set umidRef to " +
           given.substr(0, given.size() - own.size()) + own + " (the volume is unchanged)";
}

int vntVolumeUserMetaTemplate(const std::wstring& root, const std::vector<std::string>& args)
{
    std::wstring name;
    if (args.size() != 2)
        return vntVolumeUsage();
    if (!editWide(args[0], name))
        return 2;
    ClipTableInfo table((root + L"/KESTO/").c_str());
    std::wstring id = name;
    if (!ClipTableInfo::checkStandardFormContentsName(name) && !table.isExistArbitraryName(name, &id).second)
        return vntVolumeResult(VolumeManagerResult::NOT_FOUND, vntVolumeRepair(0), vntVolumeNoItem("clip", args[0]));
    Index::Clip clip{};
    const TableInfoBase::Result found = table.isExistContentsID(id.c_str(), &clip);
    if (!found.first)
        return vntVolumeResult(VolumeManagerResult::NO_INDEX, vntVolumeRepair(0));
    if (!found.second)
        return vntVolumeResult(VolumeManagerResult::NOT_FOUND, vntVolumeRepair(0), vntVolumeNoItem("clip", args[0]));
    std::string why;
    const std::vector<unsigned char> bytes = editClipHeaderMetadata(root, clip, why);
    if (bytes.empty()) {
        std::fprintf(stderr, "vnt_volume: no header metadata of %s: %s\n", args[0].c_str(), why.c_str());
        return vntVolumeResult(VolumeManagerResult::CHECK_FAILED, vntVolumeRepair(0));
    }
    std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "vnt_volume: cannot write %s\n", args[1].c_str());
        return 2;
    }
    return vntVolumeResult(0, vntVolumeRepair(0));
}

int vntVolumeEdit(const std::wstring& root, const std::vector<std::string>& args)
{
    using namespace OSKOWriter;
    if (args.size() == 2 && args[0] == "alias")
        return editRun(root, [&root](bool create) -> std::shared_ptr<XMLReaderWriter> {
            return create ? AliasWriter::create(root) : AliasWriter::open(root);
        }, {XMLRW_READ_FILE_ERROR}, args[1]);
    if (args.size() == 2 && args[0] == "discmeta")
        return editRun(root, [&root](bool) -> std::shared_ptr<XMLReaderWriter> { return DiscMetaWriter::open(root, true); },
                       {}, args[1]);
    std::wstring id;
    if (args.size() != 3 || !editWide(args[1], id))
        return args.size() == 3 ? 2 : vntVolumeUsage();
    if (args[0] == "nrt")
        return editRun(root, [&](bool) -> std::shared_ptr<XMLReaderWriter> {
            return ClipNRTMetaWriter::open(root, id, kEditNamingMode);
        }, {}, args[2]);
    if (args[0] == "edl" || args[0] == "edl-nrt")
        id = vntEditListName(root, id, args[0] == "edl-nrt", kEditNamingMode);
    if (args[0] == "edl")
        return editRun(root, [&](bool create) -> std::shared_ptr<XMLReaderWriter> {
            return create ? EditlistWriter::create(root, id, kEditNamingMode, kEditUmidMode)
                          : EditlistWriter::open(root, id, kEditNamingMode, kEditUmidMode);
        }, {OEditList::KQE_OEDITLIST_ID_UNKNOWN, OEditList::KQE_OEDITLIST_ALIAS_UNKNOWN}, args[2]);
    if (args[0] == "edl-nrt")
        return editRun(root, [&](bool) -> std::shared_ptr<XMLReaderWriter> {
            return EdlNRTMetaWriter::open(root, id, kEditNamingMode);
        }, {}, args[2]);
    return vntVolumeUsage();
}

int vntVolumeUserMeta(const std::wstring& root, const std::vector<std::string>& args)
{
    std::wstring clip;
    if (args.size() != 2)
        return vntVolumeUsage();
    if (!editWide(args[0], clip))
        return 2;
    return editRun(root, [&](bool create) -> std::shared_ptr<OSKOWriter::XMLReaderWriter> {
        return create ? OSKOWriter::UserMetaWriter::create(root, clip, kEditNamingMode)
                      : OSKOWriter::UserMetaWriter::open(root, clip, kEditNamingMode);
    }, {OUserMeta::KQE_OUSERMETA_MISSING}, args[1], vntVolumeNoItem("clip", args[0]));
}
