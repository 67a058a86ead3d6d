// vnt_record IN OUTDIR: records a recording-format stream through the recording engine with an
// empty volume path, writes the clip's files into OUTDIR and prints the writer's log lines and the
// result.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

#include "FolderCapture.h"
#include "RecordSource.h"

namespace {

const char* errorName(const util::uuid& id)
{
#define VNT_RECORD_NAME(name, category, major, minor) \
    if (id == name)                                    \
        return #name;
    VNT_OSKO_ERROR_IDS(VNT_RECORD_NAME)
#undef VNT_RECORD_NAME
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    bool recordZorv = true;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--no-zorv") == 0) {
        recordZorv = false;
        ++arg;
    }
    if (argc - arg != 2) {
        std::cerr << "usage: vnt_record [--no-zorv] IN OUTDIR\n";
        return 2;
    }
    const std::filesystem::path input = argv[arg];
    const std::filesystem::path folder = argv[arg + 1];
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    std::mutex out;
    OSKOLogger::setLoggerCallBack([&out](std::string line) {
        std::lock_guard<std::mutex> lock(out);
        std::cout << line << '\n';
    });
    NALOKQERecord::RecordResult result;
    std::string captureError;
    {
        NALOKQERecord::FolderCapture capture(folder);
        result = NALOKQERecord::recordFile(input, NALOKQERecord::ingestClipParam(recordZorv));
        captureError = capture.error();
    }
    OSKOLogger::setLoggerCallBack(nullptr);
    if (result.status == 0) {
        std::cout << "result=0\n";
    } else {
        std::cout << "result=1 " << result.text << " ("
                  << errorName(tamo::vantrel::VNTErrorCache::getLastError(true)) << ")\n";
    }
    if (!captureError.empty()) {
        std::cerr << "vnt_record: " << captureError << "\n";
        return 1;
    }
    return result.status;
}
