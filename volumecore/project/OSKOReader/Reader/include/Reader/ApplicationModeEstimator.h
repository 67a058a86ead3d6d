// ApplicationModeEstimator: guesses from successive read requests of a clip file whether the
// caller plays it, jumps about in it or reads only its metadata, so that the real-time file reader
// can choose how far to read ahead.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include <Reader/OSKOExtent.h>
#include <Reader/OperationMode.h>

namespace OSKOCORE {
namespace NS_ClipReader {

class FileStructureDatabase;

struct ApplicationRequest {
    OSKOExtent::Extent<long long> extent;
};

class ApplicationModeEstimator {
public:
    // Empty history, mode (MODE_METADATA, 0.0).
    static std::shared_ptr<ApplicationModeEstimator> create(std::shared_ptr<FileStructureDatabase> database);

    virtual ~ApplicationModeEstimator();

    // Remembers the request (the newest 10 are kept) and returns the new estimate.
    virtual OperationMode setNewRequest(const OSKOExtent::Extent<long long>& request);
    virtual OperationMode getOperationMode() const;

    void estimate();
    // True when x touches no edit unit as far as the layout tells; never in a file of two partitions.
    bool isMetadataOnly(const OSKOExtent::Extent<long long>& x) const;
    // The two newest requests overlap or only non-essence bytes lie between them.
    bool isContiguous() const;
    double getSpeed() const;

    std::size_t getHistorySize() const { return m_history.size(); }

private:
    explicit ApplicationModeEstimator(std::shared_ptr<FileStructureDatabase> database);

    std::deque<ApplicationRequest> m_history; // newest first
    std::shared_ptr<FileStructureDatabase> m_database;
    OperationMode m_operationMode{MODE_METADATA, 0.0};
    OSKOExtent::Extent<long long> m_headerExtent;
    OSKOExtent::Extent<long long> m_footerExtent;
    std::size_t m_numberOfPartitions = 0;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
