// vnt_volume component R NAME IN [--mode 1|2]: records the component stream IN onto the volume; the
// file-writing step that the editor commands share.
#include "vnt_volume.h"
#include "vnt_volume_state.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <OSKOCOREAPI/xstring.h>
#include <OSKOWriter/ComponentWriter.h>
#include <OSKOWriter/GenericReaderWriter.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <NALOKQE/OUserMeta.h>
#include <VolumeManager/VolumeManagerResult.h>

int vntVolumeComponent(const std::wstring& root, const std::vector<std::string>& args)
{
    if (args.size() != 2 && !(args.size() == 4 && args[2] == "--mode" && (args[3] == "1" || args[3] == "2")))
        return vntVolumeUsage();
    std::wstring name;
    try {
        name = xercesc_x::c2w(args[0].c_str());
    } catch (...) {
        std::fprintf(stderr, "vnt_volume: the name is not UTF-8\n");
        return 2;
    }
    _Component_Param param{};
    // Naming mode 2, as every other command names its item, unless --mode 1; an empty name, which
    // only naming mode 1 takes (the next free id), keeps mode 1 without it.
    const bool given = args.size() == 4;
    param.namingMode = given ? args[3][0] - '0' : name.empty() ? 1 : 2;
    param.umidMode = 1;
    param.tcMode = 1;
    param.mixedRecMode = 1;
    return vntVolumeWriteFile(root, args[1], [&]() -> std::shared_ptr<OSKOWriter::GenericReaderWriter> {
        return OSKOWriter::ComponentWriter::create(root, name, param);
    });
}

int vntVolumeWriteFile(const std::wstring& root, const std::string& path,
                       const std::function<std::shared_ptr<OSKOWriter::GenericReaderWriter>()>& open, bool xml,
                       const std::string& notFound)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "vnt_volume: cannot read %s\n", path.c_str());
        return 2;
    }
    unsigned result = 0;
    int repair = 0;
    bool opened = false;
    std::string text;
    try {
        const std::shared_ptr<OSKOWriter::GenericReaderWriter> writer = open();
        opened = true;
        std::vector<std::uint8_t> block(1u << 20);
        std::size_t n = 0;
        while ((n = std::fread(block.data(), 1, block.size(), in)) > 0) {
            std::uint32_t written = 0;
            writer->Write(block.data(), static_cast<std::uint32_t>(n), &written);
        }
        writer->Close();
    } catch (const OSKOWriterException& e) {
        result = e.resultCode();
        repair = e.repairStatus();
        text = e.what();
    }
    std::fclose(in);
    const bool named = xml && opened && result == kVntParseError;
    const bool unknown = result == VolumeManagerResult::NOT_FOUND || result == OUserMeta::KQE_OUSERMETA_ALIAS_UNKNOWN;
    const std::string reason = named                           ? vntXmlFileReason(path)
                               : unknown && !notFound.empty() ? notFound
                                                              : std::string();
    // The writer's own text where the line says no more, and no line of the check says why.
    if (!text.empty() && reason.empty() &&
        !vntRefusedAsTheCheckSays(result, vntVolumeStateLines("vnt_volume", vntNarrowPath(root))))
        std::fprintf(stderr, "%s\n", text.c_str());
    return vntVolumeResult(result, vntVolumeRepair(repair), reason);
}
