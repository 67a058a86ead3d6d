// checkFile: options, header pass, format rules, the validation read through the reading pipeline,
// the post-read rules and the completion line.
#include "run/CheckRun.h"

#include <cstring>
#include <ios>
#include <istream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/format.hpp>
#include <boost/iostreams/stream.hpp>
#include <OSKOWriter/ClipWriter.h>
#include <nalo/NALOPartialReader.h>
#include <nalo/file_device.h>
#include <util/assertion.h>
#include <util/null_deleter.h>

#include "messages/ValidatorHandler.h"
#include "mxf/MXFFileValidator.h"
#include "clip/NrtClipCheck.h"
#include "pipeline/OSKOHandler.h"
#include "pipeline/basic_check_chain_buffer.h"
#include "rules/FormatRules.h"
#include "rules/MXFStatistics.h"
#include "run/SizeValidator.h"
#include "run/VantrelImpl.h"

namespace tamo {
namespace vantrel {

namespace {

namespace io = boost::iostreams;

constexpr int SUMMARY_ABORTED = 0;
constexpr int SUMMARY_CANCELLED = 34;

// The file is read ahead in pieces of this size; progress is reported at most once per
// PROGRESS_STEP bytes.
constexpr std::streamsize CHAIN_BUFFER = 65536;
constexpr std::int64_t PROGRESS_STEP = 262144;
constexpr int FILE_OPEN_HINT = 180;

using ChainBuffer =
    basic_check_chain_buffer<nalo::file_source, OSKOWriter::ClipWriter, OSKOHandler, OSKOWriterException>;

// The validation run's stream over its chain buffer.
class Chain : public std::istream {
public:
    Chain(const nalo::file_source& source, const std::shared_ptr<OSKOHandler>& handler,
          std::shared_ptr<OSKOWriter::ClipWriter> writer)
        : std::istream(nullptr), buffer_(source, CHAIN_BUFFER, handler, PROGRESS_STEP, std::move(writer))
    {
        rdbuf(&buffer_);
    }

    [[nodiscard]] bool hasWriterException() const { return buffer_.hasWriterException(); }

private:
    ChainBuffer buffer_;
};

// By value: a text without a catalogue entry comes back as a reference to the temporary argument.
std::string detailedText(const char* english)
{
    return translateMessage(CATEGORY_DETAILED_MSG, english);
}

std::string filled(const char* english, const std::string& value)
{
    return (boost::format(detailedText(english)) % value).str();
}

const char* resultWord(int result)
{
    switch (result) {
    case CheckResult::Refused:
        return "Refused";
    case CheckResult::RefusedUser:
        return "Refused_User";
    case CheckResult::Warning:
        return "Warning";
    case CheckResult::OK:
        return "OK";
    default:
        return "unknown result";
    }
}

void sendCancelled(VantrelCallBack& callback)
{
    callback.checkMessageNoThrow(CheckResult::Aborted, E_API_CHECK_CANCELLED, summaryMessageText(SUMMARY_CANCELLED));
    callback.detailedLogMessageNoThrow(translateMessage(CATEGORY_SUMMARY_MSG, "Check Cancelled"));
}

void sendAborted(VantrelCallBack& callback, CheckResult::Enum level)
{
    callback.checkMessageNoThrow(level, E_API_CHECK_ABORTED, summaryMessageText(SUMMARY_ABORTED));
}

// The finding of an unexpected failure of the validation run, unless the check is refused already.
void sendAbortedUnlessRefused(VantrelCallBack& callback)
{
    if (callback.worstLevel != CheckResult::Refused)
        sendAborted(callback, CheckResult::Refused);
}

// The clip-volume core keeps the writer's logger function for the whole process, but the function's
// code is this library's: it is taken back when the check's writer goes, so that neither a later
// line nor the core's own end (after this library was unloaded) calls into it.
class WriterLogInstallation {
public:
    WriterLogInstallation(OSKOWriter::ClipWriter& writer, const std::shared_ptr<OSKOHandler>& handler)
        : writer_(writer)
    {
        writer_.setLoggerCallBack(makeWriterLogCallback(handler));
    }
    ~WriterLogInstallation()
    {
        try {
            writer_.setLoggerCallBack(nullptr);
        } catch (...) {
            // Nothing is left to report to.
        }
    }
    WriterLogInstallation(const WriterLogInstallation&) = delete;
    WriterLogInstallation& operator=(const WriterLogInstallation&) = delete;

private:
    OSKOWriter::ClipWriter& writer_;
};

} // namespace

CheckTimer::~CheckTimer()
{
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    std::ostringstream line;
    line << "Completed in " << std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000
         << " ms";
    callback_->detailedLogMessageNoThrow(line.str());
}

_Clip_Param makeClipParam(bool zorvRecordMode)
{
    _Clip_Param param;
    std::memset(&param, 0, sizeof param);
    param.namingMode = 2;
    for (std::int32_t& mode : param.audioMode)
        mode = 1;
    param.tcMode = 1;
    param.dfndfMode = 1;
    param.dataItemMode = 0x80000000u;
    param.alignMode = 1;
    param.recInhMode = 0;
    param.kestoHdnMode = 0;
    param.reserved1 = 0;
    param.mixedRecMode = 1;
    param.reserved2 = 4;
    param.maxWriteRetry = 1;
    param.osko23Mode = false;
    param.RecordZorv = zorvRecordMode;
    param.refOP = 0;
    param.SECDeleteMode = false;
    param.umidMode = 1;
    return param;
}

CheckResult::Enum VantrelImpl::checkFile(const char* pathArgument, const CheckOptions& options)
{
    const std::string path(pathArgument);
    const CheckTimer timer(callBack);
    callBack->setFileName(path);
    VantrelCallBack& callback = *callBack;

    // Options and the first lines.
    try {
        if (!UserOptionCheck::checkOptions(callback, options))
            return CheckResult::Aborted;
        optionCheck = UserOptionCheck(options);
        try {
            callback.checkProgress(0, 100);
            callback.detailedLogMessage(
                (boost::format(detailedText("Version %1%, Opening %2%")) % VANTREL_VERSION % path).str());
        } catch (const VantrelCallBack::CancelCheckException&) {
            sendCancelled(callback);
            return CheckResult::Aborted;
        }
    } catch (const std::exception& e) {
        callback.detailedLogMessageNoThrow(filled("Exception: Initialising check - %1%", e.what()));
        sendAborted(callback, CheckResult::Aborted);
        return CheckResult::Aborted;
    } catch (...) {
        callback.detailedLogMessageNoThrow(detailedText("Exception: Initialising check - Unknown Reason"));
        sendAborted(callback, CheckResult::Aborted);
        return CheckResult::Aborted;
    }

    // Header pass and format rules: the master metadata comes from the header partition alone; the
    // footer (and the first body partition when the header has no index) add partitions and index.
    try {
        const std::shared_ptr<std::istream> header =
            std::make_shared<io::stream<nalo::file_source>>(path, std::ios_base::binary);
        const std::shared_ptr<NALOPartialReader> reader = createNALOPartialReader(header);
        reader->setMetadataHandler(statistics);
        reader->setStructureHandler(statistics);
        reader->setIndexHandler(statistics);
        try {
            reader->readRunIn();
            reader->readRandomIndex();
            statistics->currentPartition = 0;
            reader->readPartition(static_cast<unsigned long long>(statistics->runInLength));
            reader->setMetadataHandler(nullptr);

            const auto& partitions = statistics->partitions;
            if (partitions.size() >= 2) {
                statistics->currentPartition = partitions.size() - 1;
                reader->readPartition(partitions.back().byteOffset
                                      + static_cast<unsigned long long>(statistics->runInLength));
            }
            if (partitions.size() >= 2 && partitions[0].value.indexByteCount == 0 && partitions[1].key == KLVKey()) {
                statistics->currentPartition = 1;
                reader->readPartition(partitions[1].byteOffset + static_cast<unsigned long long>(statistics->runInLength));
            }
        } catch (const std::exception& e) {
            if (!statistics->masterMetadata) {
                callback.detailedLogMessage(filled("Failed to determine file format - %1%", e.what()));
                sendAborted(callback, CheckResult::Refused);
                return CheckResult::Refused;
            }
        }

        if (!statistics->masterMetadata) {
            callback.detailedLogMessage(
                (boost::format(detailedText("Failed to determine file format - %1%")) % "unknown error").str());
            sendAborted(callback, CheckResult::Refused);
            return CheckResult::Refused;
        }
        if (!checkFormat(path))
            return static_cast<CheckResult::Enum>(callback.worstLevel);
    } catch (const std::exception& e) {
        callback.detailedLogMessageNoThrow(filled("Error reading file - %1%", e.what()));
        sendAborted(callback, CheckResult::Refused);
        return CheckResult::Refused;
    } catch (...) {
        callback.detailedLogMessageNoThrow(detailedText("Error reading file - Unknown Reason"));
        sendAborted(callback, CheckResult::Refused);
        return CheckResult::Refused;
    }

    const CheckSelection selection{options.systems, options.resolutions};
    const std::shared_ptr<const std::optional<Resolution::Enum>> resolution(statistics, &statistics->resolution);
    validatorHandler = std::make_shared<ValidatorHandler>(callBack, resolution, selection, options.format4K);
    const auto pipelineHandler = std::make_shared<OSKOHandler>(callBack, resolution, selection, options.format4K);

    // The validation run: one read of the whole file through the validator chain, the size
    // validator and this object's handlers. Everything it builds is gone before its failures are
    // handled, the reader thread joined.
    try {
        if (callback.cancelled)
            throw VantrelCallBack::CancelCheckException();
        systemItemSizeReported = false;
        dataItemReported = false;

        MXFFileValidator validator{std::string()};
        sizeValidator = std::make_shared<SizeValidator>(
            *this, *this, *this, *this, *this,
            [this](long long editUnit, const ElementList& elements, bool endOfPartition) {
                checkEditUnitElements(editUnit, elements, endOfPartition);
            });
        validator.setSDTICPSystemHandler(sizeValidator);
        validator.setGCStructureHandler(sizeValidator);
        validator.setGCEssenceHandler(sizeValidator);
        validator.setStructureHandler(sizeValidator);
        validator.setMetadataHandler(sizeValidator);
        validator.setIndexHandler(std::shared_ptr<MXFIndexHandler>(static_cast<MXFIndexHandler*>(this), util::null_deleter()));
        validator.setKLVFilter(sizeValidator->getKLVFilter());
        validator.setNrtClipCheck(makeNrtClipCheck());
        validator.setIndexSegmentStore(segmentStore());

        // The simulated ingest of every file that is not 4K: the same bytes, once, into a clip
        // writer that records in memory.
        std::shared_ptr<OSKOWriter::ClipWriter> writer;
        if (statistics->resolution != Resolution::UHD4K)
            writer = OSKOWriter::ClipWriter::create(std::wstring(), std::wstring(),
                                                    makeClipParam(statistics->zorvRecordMode));
        nalo::file_device device;
        bool opened = true;
        try {
            device.open(path, std::ios_base::in | std::ios_base::binary, FILE_OPEN_HINT);
        } catch (const std::ios_base::failure&) {
            opened = false;
        }
        std::shared_ptr<Chain> chain;
        if (opened)
            chain = std::make_shared<Chain>(nalo::file_source(device), pipelineHandler, writer);
        if (!chain || !chain->good())
            throw util::assertion_failure(filled("cannot open MXF file for reading: %1%", path));
        // Declared after the chain, so it goes first.
        std::optional<WriterLogInstallation> writerLog;
        if (writer)
            writerLog.emplace(*writer, pipelineHandler);

        // A read that stopped, at a fatal finding (ErrorLogger::FatalErrorException) as at any
        // other failure, did not check the whole file: the check is aborted, not passed.
        bool cancelExit = false;
        try {
            validator.validate(path, chain, 0, validatorHandler);
            checkIndexStartPositions();
        } catch (const VantrelCallBack::CancelCheckException&) {
            throw;
        } catch (const std::exception& e) {
            cancelExit = callback.cancelled;
            if (!cancelExit) {
                sendAborted(callback, CheckResult::Refused);
                callback.detailedLogMessageNoThrow(filled("Error reading file - %1%", e.what()));
            }
        }
        if (cancelExit) {
            try {
                closeWriter(writer.get(), std::shared_ptr<VantrelCallBack>());
            } catch (...) {
                // The check is cancelled; how the writer ends does not matter any more.
            }
            throw VantrelCallBack::CancelCheckException();
        }

        // The writer gets the whole file even where the validators stopped reading early, unless
        // it has failed already.
        if (writer) {
            std::vector<char> rest(static_cast<std::size_t>(CHAIN_BUFFER));
            while (chain->good() && !chain->hasWriterException())
                chain->read(rest.data(), CHAIN_BUFFER);
            util::assertion_check(!chain->bad(), "stream OK");
        }
        closeWriter(writer.get(), callBack);
        pipelineHandler->flushLog(false);
    } catch (const VantrelCallBack::CancelCheckException&) {
        pipelineHandler->flushLog(true);
        sendCancelled(callback);
    } catch (const OSKOWriterException& e) {
        pipelineHandler->onWriterException(e, true);
    } catch (const std::exception& e) {
        callback.detailedLogMessageNoThrow(filled("Error reading file - %1%", e.what()));
        sendAbortedUnlessRefused(callback);
    } catch (...) {
        callback.detailedLogMessageNoThrow(detailedText("Error reading file - Unknown Reason"));
        sendAbortedUnlessRefused(callback);
    }

    const int result = callback.worstLevel;
    callback.detailedLogMessageNoThrow(
        (boost::format(translateMessage(CATEGORY_SUMMARY_MSG, "Check Complete - result %1%")) % detailedText(resultWord(result)))
            .str());
    return static_cast<CheckResult::Enum>(result);
}

} // namespace vantrel
} // namespace tamo
