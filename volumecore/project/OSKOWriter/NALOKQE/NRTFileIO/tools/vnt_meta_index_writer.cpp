// vnt_meta index IN --writer: the index stream writer's check of IN's folder (IN named INDEX.XML)
// against the recording parameters given by --mixed N, --zorv 0|1 and --osko23; with a passing
// check the folder's index is loaded and stored for --out.
#include <cstdlib>
#include <cstring>
#include <string>

#include <NALOKQE/VolumeSettings.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>

#include "vnt_meta_index_writer.h"

namespace {

struct IndexWriterOptions {
    long mixed = 0;
    bool zorv = true;
    bool osko23 = false;
};

IndexWriterOptions& indexWriterOptions()
{
    static IndexWriterOptions options;
    return options;
}

bool readIndexWriterNumber(const char* text, long& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *end == 0;
}

} // namespace

bool vntMetaIndexWriterOption(const std::string& option, const char* value)
{
    IndexWriterOptions& options = indexWriterOptions();
    long number = 0;
    if (option == "--osko23" && !value) {
        options.osko23 = true;
        return true;
    }
    if (option == "--mixed" && readIndexWriterNumber(value, number) && number >= INT32_MIN && number <= INT32_MAX) {
        options.mixed = number;
        return true;
    }
    if (option == "--zorv" && readIndexWriterNumber(value, number) && (number == 0 || number == 1)) {
        options.zorv = number == 1;
        return true;
    }
    return false;
}

KQE_RESULT vntMetaIndexWriter(const VntWriterRun& run, NRTMetaFileProvider& provider, FileBuffer& stored)
{
    if (run.name != "INDEX.XML")
        return NRTFileIOResult::kFileUnreadable;
    const IndexWriterOptions& options = indexWriterOptions();
    Volume_Param param{};
    param.mixedRecMode = static_cast<std::int32_t>(options.mixed);
    param.RecordZorv = options.zorv;
    // The volume's compatibility mode, for the check of IN's folder and for the store alike.
    const std::wstring& folder = run.wideFolder;
    VolumeSettings settings;
    settings.osko23Mode = options.osko23;
    VolumeSettings::set(folder, settings);
    VolumeSettings::set(provider.getImpl()->getKestoPath(), settings);

    IndexStreamWriter writer;
    KQE_RESULT result = writer.create(provider);
    bool hasComponents = false;
    std::string kestoId;
    if (result == 0)
        result = writer.loadAndCheck(folder.c_str(), param, hasComponents, kestoId);
    if (result == 0)
        result = writer.load(folder.c_str());
    if (result == 0)
        result = writer.store();
    if (result == 0)
        writer.getImpl()->getFileBuffer(stored);
    writer.destroy();
    return result;
}
