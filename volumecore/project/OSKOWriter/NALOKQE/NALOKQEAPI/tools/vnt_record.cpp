// vnt_record IN OUTDIR: records a recording-format stream through the recording engine with an
// empty volume path, writes the clip's files into OUTDIR and prints the writer's log lines and
// "result=0", or "result=1 <reason> (<error name>)". With --writer the stream goes through
// OSKOWriter::ClipWriter in blocks of 64 KiB instead.
// vnt_record --writer --volume R [--name NAME] [--mode 1|2] IN records it onto the volume R through
// ClipWriter::create(R, NAME, ...) and prints the writer's lines and
// "result=0x%08X[ (<name>[: <reason>])] repair=<n> truncate=<n>[ clip=<id>[ alias=<NAME>]]", the
// writer's reason for a refusal in that one line, and that the recording was rolled back where it
// was (repair=2). R and NAME are UTF-8 whatever the locale.
// The exit status is 0 for a complete recording, 1 for a failed or cut one, 2 for a bad command line.
// Onto a volume, SIGINT, SIGTERM or SIGHUP stops the recording at its next block: it ends as a cut
// stream ends (rolled back), prints its line, "stopped by SIGINT" for its reason, and exits with
// 128 + the signal's number; one that comes after the last block lets the recording finish, its
// line says "finished despite SIGINT". A signal the tool was started ignoring stays ignored. The
// volume is taken once IN's first byte is there (a FIFO not yet started holds nothing); a signal
// before then ends the run with nothing changed.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <NALOKQE/AliasName.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/WriterStatus.h>
#include <OSKOCOREAPI/xstring.h>
#include <OSKOWriter/ClipWriter.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>
#include <VolumeManager/VolumeManagerResult.h>
#include <platform/fsinfo.h>

#include "FolderCapture.h"
#include "vnt_stop_signals.h"
#include "vnt_volume_state.h"
#include "RecordSource.h"

namespace {

// The clip writer's refusals of a stream laid out otherwise than the recording format: a KLV length
// not in four-byte long form, a KAG size that is no multiple of 512.
constexpr std::uint32_t kNotRecordingFormatBer = 0x9100000A;
constexpr std::uint32_t kNotRecordingFormatKag = 0x9100000F;
// The clip writer's refusal of a name that the naming mode does not take.
constexpr std::uint32_t kClipNameRefused = 0x86000003;

const char* errorName(const util::uuid& id)
{
#define VNT_RECORD_NAME(name, category, major, minor) \
    if (id == name)                                    \
        return #name;
    VNT_OSKO_ERROR_IDS(VNT_RECORD_NAME)
#undef VNT_RECORD_NAME
    return "?";
}

// The stream of the file descriptor in through a clip writer created with the volume and name, in
// blocks of 64 KiB; the truncation status of its Close, and in clipId the id of the clip it made
// when it is not null. A stop signal ends the stream before the next block (stoppedBy: the signal).
// Failures leave as OSKOWriterException.
OSKO_TRUNCATE_STATUS writeAll(int in, const std::wstring& volume, const std::wstring& name, const _Clip_Param& param,
                              std::wstring* clipId = nullptr, int* stoppedBy = nullptr)
{
    auto writer = OSKOWriter::ClipWriter::create(volume, name, param);
    std::string block(65536, '\0');
    for (;;) {
        const long long n = vntReadUnlessStopped(in, &block[0], block.size());
        if (const int signal = vntStopSignal()) {
            if (stoppedBy)
                *stoppedBy = signal;
            break;
        }
        if (n <= 0)
            break;
        std::uint32_t written = 0;
        writer->Write(block.data(), static_cast<std::uint32_t>(n), &written);
    }
    OSKO_TRUNCATE_STATUS status = OSKO_TRUNCATE_NONE;
    writer->Close(status);
    // The worker names the clip after the set-up that create waits for: the id is known once it
    // has finished.
    if (clipId)
        *clipId = writer->GetClipId();
    return status;
}

// The file opened for reading, without waiting for a FIFO's writer (its reads wait, while a stop
// signal can end the wait); -1 when it cannot be.
int openInput(const std::filesystem::path& input)
{
    return ::open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// The file through a clip writer, as the checker's ingest writes it; the failure's identifier
// into failedId.
NALOKQERecord::RecordResult recordThroughWriter(const std::filesystem::path& input, const _Clip_Param& param,
                                                util::uuid& failedId)
{
    NALOKQERecord::RecordResult result;
    const int in = openInput(input);
    if (in < 0) {
        result.status = 1;
        result.text = "cannot read " + input.string();
        return result;
    }
    try {
        const OSKO_TRUNCATE_STATUS status = writeAll(in, L"", L"", param);
        if (status != OSKO_TRUNCATE_NONE) {
            result.status = 1;
            result.text = "truncated " + std::to_string(status);
        }
    } catch (const OSKOWriterException& e) {
        result.status = 1;
        result.code = e.resultCode();
        result.text = e.what();
        failedId = e.errorId();
    }
    ::close(in);
    return result;
}

// The writer's own words of a refusal: the step that met it, without the code.
std::string ownWords(const OSKOWriterException& e)
{
    std::string reason = e.what();
    const std::size_t code = reason.find(" result=0x");
    if (code != std::string::npos) {
        reason.erase(code);
        if (reason.size() >= 2 && reason.compare(reason.size() - 2, 2, " :") == 0)
            reason.erase(reason.size() - 2);
    }
    return reason;
}

// The writer's reason for a refusal without the code that the result line shows anyway (for a name
// refused in naming mode 1, that an alias needs mode 2); a recording
// shorter than the least the volume takes says how long that is (one annulus: two seconds), and a
// stream whose KLV lengths or KAG are not those of the recording format that vnt_rewrap makes it
// first.
std::string refusalReason(const OSKOWriterException& e, const std::string& name, int namingMode)
{
    // With --mode 1 the name is the clip's id.
    if (e.resultCode() == kClipNameRefused && namingMode == 1 && !name.empty())
        return name + " is no clip id (C0001): an alias needs --mode 2";
    std::string reason = ownWords(e);
    if (e.errorId() == E_OSKO_NALODRIVER2IMPL_DURATION_TOOSHORT)
        reason += ", a recording takes at least 2 seconds";
    if (e.resultCode() == kNotRecordingFormatBer || e.resultCode() == kNotRecordingFormatKag)
        reason += " Not a stream in the recording format: vnt_rewrap IN OUT rewraps an MXF file into one first";
    return reason;
}

// The file through a clip writer onto a volume; its result, repair and truncation line, with the id
// of the clip made (and the alias it was given) when it was made.
int recordOntoVolume(const std::filesystem::path& input, const std::string& volume, const std::string& name,
                     int namingMode, bool recordZorv)
{
    const int in = openInput(input);
    if (in < 0) {
        std::cerr << "vnt_record: cannot read " << input.string() << "\n";
        return 1;
    }
    _Clip_Param param = NALOKQERecord::ingestClipParam(recordZorv);
    param.namingMode = namingMode;
    std::uint32_t result = 0;
    int repair = 0;
    int truncate = 0;
    std::wstring clipId;
    std::string reason;
    bool writerWords = false; // the reason is the writer's step that met the refusal
    int stoppedBy = 0;
    // An alias the alias list cannot hold is refused before anything; the volume is taken once the
    // first byte is there, so that a pipe not yet started holds nothing.
    const bool xmlCannotHold = namingMode == 2 && !Util::xmlCanHold(xercesc_x::c2w(name.c_str()));
    if (!xmlCannotHold && !vntWaitForInput(in)) {
        ::close(in);
        std::cerr << "vnt_record: cannot read " << input.string() << "\n";
        return 1;
    }
    if (xmlCannotHold) {
        result = VolumeManagerResult::INVALID_NAME;
        reason = alstAliasRefusal(xercesc_x::c2w(name.c_str()), 56) + "; the volume is unchanged";
    } else if (const int signal = vntStopSignal()) {
        result = kVntStoppedUnchanged;
        reason = vntStoppedBy(signal) + ", nothing is changed";
    } else {
        try {
            truncate = static_cast<int>(writeAll(in, xercesc_x::c2w(volume.c_str()), xercesc_x::c2w(name.c_str()),
                                                 param, &clipId, &stoppedBy));
        } catch (const OSKOWriterException& e) {
            result = e.resultCode();
            repair = static_cast<int>(e.repairStatus());
            reason = stoppedBy != 0 ? vntStoppedBy(stoppedBy) : refusalReason(e, name, namingMode);
            writerWords = stoppedBy == 0 && reason == ownWords(e);
        }
    }
    ::close(in);
    // The result's one name, then what refused the recording.
    std::string resultName = xercesc_x::w2c(WriterStatus::resultName(result).c_str());
    const int signal = vntSettledStopSignal();
    // Another writer holding the volume is said as every tool says it; a stop signal ended the wait
    // for it.
    const std::string held = vntResultReason(result);
    // A volume no update can read is refused for that, as the check says it, not for the writer's
    // step that met it.
    const std::string unread = result != 0 && held.empty() ? vntNoIndexLoadsReason(volume) : std::string();
    if (result == VolumeWriterLock::kInUse && g_vntWaitCutShort)
        reason = vntStoppedBy(signal) + ", nothing is changed";
    else if (!held.empty())
        reason = held;
    else if (!unread.empty())
        reason = unread;
    writerWords = writerWords && !(result == VolumeWriterLock::kInUse && g_vntWaitCutShort) && held.empty() &&
                  unread.empty();
    const std::string stateLines = result != 0 ? vntVolumeStateLines("vnt_record", volume) : std::string();
    // Where the check's line says what keeps the volume from the recording, the writer's step is no
    // reason of the user's.
    if (writerWords && vntRefusedAsTheCheckSays(result, stateLines))
        reason.clear();
    // On a root that no emulated disc holds the writer's own words name no cause; where it holds a
    // volume, the check's line names the way out.
    if (result != 0 && platform::discVolumeRoot(volume).empty() && vntDriverLine("vnt_record", volume).empty())
        reason = volume + " is no emulated disc (rvudfctl make " + vntShellWord(volume) + ", then vnt_volume init " +
                 vntShellWord(volume) + ", makes one)";
    // A signal after the last block leaves the recording whole.
    if (result == 0 && signal != 0)
        reason = vntFinishedDespite(signal);
    // A refusal found as the stream was recorded (too short, over the free time) undid what it wrote.
    if (result != 0 && repair == OSKOWriterException::OSKO_REPAIR_OLD)
        reason += std::string(reason.empty() ? "" : "; ") + "the recording was rolled back, the volume is as it was";
    if (!reason.empty())
        resultName += (resultName.empty() ? "" : ": ") + reason;
    if (!resultName.empty())
        resultName = " (" + resultName + ")";
    std::cerr << stateLines;
    // Refused where the check finds the index and the folders disagreeing on what a recording reads:
    // the check's lines, with their ways out.
    if (result == VolumeManagerResult::INDEX_FOLDERS_DIFFER)
        std::cerr << vntDifferenceLines("vnt_record", vntWidePath(volume));
    std::string made;
    if (result == 0 && !clipId.empty()) {
        made = " clip=" + xercesc_x::w2c(clipId.c_str());
        if (namingMode == 2 && !name.empty() && xercesc_x::c2w(name.c_str()) != clipId)
            made += " alias=" + name;
    }
    std::printf("result=0x%08X%s repair=%d truncate=%d%s\n", static_cast<unsigned>(result), vntOneLine(resultName).c_str(),
                repair, truncate, vntOneLine(made).c_str());
    return vntStoppedStatus(result == 0 && truncate == 0 ? 0 : 1);
}

int usage()
{
    std::cerr << "usage: vnt_record [--no-zorv] [--writer] IN OUTDIR\n"
                 "       vnt_record [--no-zorv] --writer --volume R [--name NAME] [--mode 1|2] IN\n"
                 "IN: a stream in the recording format (vnt_rewrap makes one from an MXF file). The first form\n"
                 "records in memory and writes the clip's files into OUTDIR; the second records IN as a new\n"
                 "clip on the volume R: without --name under the next free id (C0001, C0002, ...), with\n"
                 "--name under NAME, an id with --mode 1 (the default) or an alias with --mode 2. It prints\n"
                 "result=0x%08X (its name when not 0) repair=<n> truncate=<n>, and for a clip made\n"
                 "clip=<id> (C0001) and with --mode 2 alias=NAME. --no-zorv: clip parameter RecordZorv off.\n"
                 "Exit status 0 for a complete recording, 1 for a failed or cut one, 2 for a bad command line;\n"
                 "onto a volume, SIGINT, SIGTERM or SIGHUP stops the recording at its next block, rolled back\n"
                 "as a cut one (after its last block it finishes, \"finished despite SIGINT\"), and it exits\n"
                 "with 128 + the signal's number (130 for SIGINT).\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // A recording onto a volume holds the stop signals before anything else: none ends it in the
    // middle.
    for (int arg = 1; arg < argc; ++arg) {
        if (std::strcmp(argv[arg], "--volume") == 0) {
            vntHoldStopSignals();
            break;
        }
    }
    // The log lines' text follows the locale; names and paths do not.
    std::setlocale(LC_CTYPE, "");
    bool recordZorv = true;
    bool throughWriter = false;
    const char* volume = nullptr;
    std::string name;
    int namingMode = 1;
    int arg = 1;
    for (; arg < argc; ++arg) {
        if (std::strcmp(argv[arg], "--no-zorv") == 0) {
            recordZorv = false;
        } else if (std::strcmp(argv[arg], "--writer") == 0) {
            throughWriter = true;
        } else if (std::strcmp(argv[arg], "--volume") == 0 && arg + 1 < argc) {
            volume = argv[++arg];
        } else if (std::strcmp(argv[arg], "--name") == 0 && arg + 1 < argc) {
            name = argv[++arg];
        } else if (std::strcmp(argv[arg], "--mode") == 0 && arg + 1 < argc) {
            namingMode = std::atoi(argv[++arg]);
        } else {
            break;
        }
    }
    if (volume != nullptr) {
        if (!throughWriter || argc - arg != 1 || (namingMode != 1 && namingMode != 2)) {
            return usage();
        }
        // The volume and the name are UTF-8 whatever the locale.
        try {
            (void)xercesc_x::c2w(volume);
            (void)xercesc_x::c2w(name.c_str());
        } catch (...) {
            std::cerr << "vnt_record: an argument is not UTF-8\n";
            return 2;
        }
        std::mutex out;
        OSKOLogger::setLoggerCallBack([&out](std::string line) {
            std::lock_guard<std::mutex> lock(out);
            std::cout << line << '\n';
        });
        // The volume is the folder the path names, whatever path names it.
        const std::string root = OSKOCORE::resolvedVolumeRoot(std::string(volume));
        const int status = recordOntoVolume(argv[arg], root, name, namingMode, recordZorv);
        OSKOLogger::setLoggerCallBack(nullptr);
        std::cout.flush();
        return status;
    }
    if (argc - arg != 2) {
        return usage();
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
    util::uuid failedId = tamo::vantrel::VNTErrorCache::getLastError(false);
    {
        NALOKQERecord::FolderCapture capture(folder);
        const _Clip_Param param = NALOKQERecord::ingestClipParam(recordZorv);
        if (throughWriter)
            result = recordThroughWriter(input, param, failedId);
        else
            result = NALOKQERecord::recordFile(input, param);
        captureError = capture.error();
    }
    OSKOLogger::setLoggerCallBack(nullptr);
    if (result.status == 0) {
        std::cout << "result=0\n";
    } else {
        // The writer's exception took the cached identifier with it.
        if (!throughWriter)
            failedId = tamo::vantrel::VNTErrorCache::getLastError(true);
        std::cout << "result=1 " << result.text << " (" << errorName(failedId) << ")\n";
    }
    if (!captureError.empty()) {
        std::cerr << "vnt_record: " << captureError << "\n";
        return 1;
    }
    return result.status;
}
