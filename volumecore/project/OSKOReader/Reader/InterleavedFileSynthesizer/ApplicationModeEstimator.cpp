/*
 * Judges from the latest read requests whether a caller is reading partition metadata, streaming
 * through the file or jumping about in it. Each new request goes to the front of a short history,
 * and the estimate is then made again from the newest one and, for streaming, the one before it.
 * Where metadata lies comes from the file structure database, whose header and footer extents and
 * partition count are copied at construction, so its layout must be complete by then.
 */
#include <Reader/ApplicationModeEstimator.h>

#include <Reader/FileStructureDatabase.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {
constexpr std::size_t kEstimatorHistoryLength = 10;
} // namespace

std::shared_ptr<ApplicationModeEstimator> ApplicationModeEstimator::create(
    std::shared_ptr<FileStructureDatabase> database)
{
    return std::shared_ptr<ApplicationModeEstimator>(new ApplicationModeEstimator(std::move(database)));
}

// The extents are read through m_database because the parameter has been moved from by then;
// m_database must stay declared ahead of them in the class.
ApplicationModeEstimator::ApplicationModeEstimator(std::shared_ptr<FileStructureDatabase> database)
    : m_database(std::move(database))
    , m_headerExtent(m_database->getHeaderExtent())
    , m_footerExtent(m_database->getFooterExtent())
    , m_numberOfPartitions(m_database->getNumberOfPartitions())
{
}

ApplicationModeEstimator::~ApplicationModeEstimator() = default;

OperationMode ApplicationModeEstimator::setNewRequest(const OSKOExtent::Extent<long long>& request)
{
    m_history.push_front(ApplicationRequest{request});
    while (m_history.size() > kEstimatorHistoryLength)
        m_history.pop_back();
    estimate();
    return m_operationMode;
}

OperationMode ApplicationModeEstimator::getOperationMode() const
{
    return m_operationMode;
}

// Metadata is tested before contiguity, so a metadata read that takes up right where the last
// request ended still counts as metadata.
void ApplicationModeEstimator::estimate()
{
    const OSKOExtent::Extent<long long>& newest = m_history.front().extent;
    if (newest.length == 0)
        m_operationMode = OperationMode{MODE_RANDOM, 0.0};
    else if (isMetadataOnly(newest))
        m_operationMode = OperationMode{MODE_METADATA, 0.0};
    else if (isContiguous())
        m_operationMode = OperationMode{MODE_CONTIGUOUS, getSpeed()};
    else
        m_operationMode = OperationMode{MODE_RANDOM, 0.0};
}

bool ApplicationModeEstimator::isMetadataOnly(const OSKOExtent::Extent<long long>& x) const
{
    // Without this, a read in the footer of a file with just a header and a footer would count as
    // metadata.
    if (m_numberOfPartitions <= 2)
        return false;
    const long long end = x.start + x.length;
    if (x.start >= m_footerExtent.start)
        return true;
    // The header partition and the pack of the first body partition.
    if (end <= m_headerExtent.start + m_headerExtent.length + m_database->getNonEssenceDataSize(0))
        return true;
    const unsigned int p = m_database->getPartitionFromByteOffset(x.start);
    const unsigned int q = x.length > 0 ? m_database->getPartitionFromByteOffset(end - 1) : p;
    // Partition 0 is the header, so p - 1 below would wrap around for it.
    if (p != q || p == 0)
        return false;
    const OSKOExtent::Extent<long long> partition = m_database->getBodyPartitionExtent(p - 1);
    // A body partition's metadata is at its head. With a start of 1,000,000 and 8,192 bytes of it,
    // a range may end at 1,008,192 at most.
    return end <= partition.start + m_database->getNonEssenceDataSize(p - 1);
}

bool ApplicationModeEstimator::isContiguous() const
{
    if (m_history.size() < 2)
        return false;
    const OSKOExtent::Extent<long long>& r = m_history[0].extent;
    const OSKOExtent::Extent<long long>& q = m_history[1].extent;
    const long long rEnd = r.start + r.length;
    const long long qEnd = q.start + q.length;
    if (r.length > 0 && q.length > 0 && q.start < rEnd && r.start < qEnd)
        return true;
    OSKOExtent::Extent<long long> gap;
    // The gap runs from the end of the lower request to the start of the higher, so reading
    // backwards can be contiguous too. Requests 0 to 1,000 and 1,000 to 2,000 leave a gap of 0.
    if (q.start < r.start) {
        gap.start = qEnd;
        gap.length = r.start - qEnd;
    } else {
        gap.start = rEnd;
        gap.length = q.start - rEnd;
    }
    // A caller that skips only the metadata between two partitions is still streaming.
    return gap.length <= 0 || isMetadataOnly(gap);
}

double ApplicationModeEstimator::getSpeed() const
{
    if (m_history.size() < 2)
        return 1.0;
    // Only the direction is told, as 1.0 or -1.0; equal starts count as forwards.
    return m_history[0].extent.start < m_history[1].extent.start ? -1.0 : 1.0;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
