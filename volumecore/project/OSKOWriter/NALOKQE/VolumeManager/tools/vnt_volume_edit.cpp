// vnt_volume edit R KIND [ID] FILE and usermeta R CLIP FILE: a metadata editor opened on the volume
// (created when the file is not there yet), its buffer replaced by FILE piece by piece, then Close.
#include "vnt_volume.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <NALOKQE/OEditList.h>
#include <NALOKQE/OUserMeta.h>
#include <OSKOCOREAPI/xstring.h>
#include <OSKOWriter/MetadataEditors.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <OSKOWriter/UserMetaWriter.h>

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
int editRun(const EditorFactory& make, const std::vector<std::uint32_t>& missing, const std::string& path)
{
    return vntVolumeWriteFile(path, [&]() -> std::shared_ptr<OSKOWriter::GenericReaderWriter> {
        const auto editor = editOpenOrCreate(make, missing);
        editor->SetFileSize(0);
        std::int64_t position = 0;
        editor->Seek(0, &position, OSKOCORE::OSKO_WHENCE_BEGIN);
        return editor;
    });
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

} // namespace

int vntVolumeEdit(const std::wstring& root, const std::vector<std::string>& args)
{
    using namespace OSKOWriter;
    if (args.size() == 2 && args[0] == "alias")
        return editRun([&root](bool create) -> std::shared_ptr<XMLReaderWriter> {
            return create ? AliasWriter::create(root) : AliasWriter::open(root);
        }, {XMLRW_READ_FILE_ERROR}, args[1]);
    if (args.size() == 2 && args[0] == "discmeta")
        return editRun([&root](bool) -> std::shared_ptr<XMLReaderWriter> { return DiscMetaWriter::open(root, true); },
                       {}, args[1]);
    std::wstring id;
    if (args.size() != 3 || !editWide(args[1], id))
        return args.size() == 3 ? 2 : vntVolumeUsage();
    if (args[0] == "nrt")
        return editRun([&](bool) -> std::shared_ptr<XMLReaderWriter> {
            return ClipNRTMetaWriter::open(root, id, kEditNamingMode);
        }, {}, args[2]);
    if (args[0] == "edl")
        return editRun([&](bool create) -> std::shared_ptr<XMLReaderWriter> {
            return create ? EditlistWriter::create(root, id, kEditNamingMode, kEditUmidMode)
                          : EditlistWriter::open(root, id, kEditNamingMode, kEditUmidMode);
        }, {OEditList::KQE_OEDITLIST_ID_UNKNOWN, OEditList::KQE_OEDITLIST_ALIAS_UNKNOWN}, args[2]);
    if (args[0] == "edl-nrt")
        return editRun([&](bool) -> std::shared_ptr<XMLReaderWriter> {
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
    return editRun([&](bool create) -> std::shared_ptr<OSKOWriter::XMLReaderWriter> {
        return create ? OSKOWriter::UserMetaWriter::create(root, clip, kEditNamingMode)
                      : OSKOWriter::UserMetaWriter::open(root, clip, kEditNamingMode);
    }, {OUserMeta::KQE_OUSERMETA_MISSING}, args[1]);
}
