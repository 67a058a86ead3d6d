// MXFPartitionFilter: the stop test runs as each top-level item starts.
#include <klvmxf/MXFPartitionFilter.h>

#include <klvmxf/IsPartitionKey.h>
#include <klvmxf/Locator.h>
#include <util/assertion.h>

// Passes a stream of KLV events on to the downstream handler until a stop position is reached or a
// top-level partition key turns up. The start events go through startItem and the end events
// through endItem, which share depth_, the number of open items that were passed, so a stop takes
// effect between top-level items and not inside one. endPosition_ follows the locator from the
// start of the stream to the latest item end and is what the stop position is compared with.
// setLocator has to come before startStream, which also insists on exact lengths.
MXFPartitionFilter::MXFPartitionFilter(std::streampos const& stopPosition, bool& stop)
    : stopPosition_(stopPosition), stop_(stop)
{
}

MXFPartitionFilter::MXFPartitionFilter(KLVHandler& downstream, std::streampos const& stopPosition, bool& stop)
    : DullKLVFilter(downstream), stopPosition_(stopPosition), stop_(stop)
{
}

bool MXFPartitionFilter::testStop()
{
    // Items inside a passed item pass whole.
    if (depth_ > 0)
        return false;
    // A stop position of -1 sets no limit. With 1000, an item running from 900 to 1200 passes
    // whole, and the next top-level item is refused because 1000 <= 1200.
    std::streamoff const stopAt = stopPosition_;
    if (stopAt != -1 && stopAt <= std::streamoff(endPosition_))
        stop_ = true;
    // The flag itself is returned, not the outcome of the comparison, so a stop raised earlier,
    // such as at a partition key, refuses items too.
    return stop_;
}

template <typename Forward>
bool MXFPartitionFilter::startItem(Forward&& forward)
{
    if (testStop())
        return false;
    // The item is counted before it is forwarded and stays counted when downstream declines it
    // with false, so its end event must still arrive to bring depth_ back down.
    ++depth_;
    return forward();
}

template <typename Forward>
void MXFPartitionFilter::endItem(Forward&& forward)
{
    // The end of a stopped item: its start did not pass either.
    if (depth_ == 0)
        return;
    --depth_;
    util::assertion_check(locator_ != nullptr, "has locator");
    // Ends of nested items move this position as well, but the stop test reads it at depth 0,
    // after the enclosing item's end has overwritten it.
    endPosition_ = locator_->streampos();
    forward();
}

void MXFPartitionFilter::setLocator(Locator const& locator)
{
    locator_ = &locator;
    DullKLVFilter::setLocator(locator);
}

void MXFPartitionFilter::startStream(bool exact)
{
    util::assertion_check(locator_ != nullptr, "has locator");
    util::assertion_check(exact, "has accurate lengths");
    endPosition_ = locator_->streampos();
    depth_ = 0;
    // A stop position at or before the starting point suppresses the stream: its start is not
    // forwarded, and streamPassed_ then keeps endStream from forwarding an end without a start.
    if (testStop())
        return;
    atEndPartition_ = false;
    streamPassed_ = true;
    DullKLVFilter::startStream(exact);
}

void MXFPartitionFilter::endStream(bool stopped)
{
    // The locator is dropped even for a suppressed stream, so setLocator is needed again before
    // the next startStream.
    locator_ = nullptr;
    if (!streamPassed_)
        return;
    streamPassed_ = false;
    DullKLVFilter::endStream(stopped);
}

bool MXFPartitionFilter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    return startItem([&] { return DullKLVFilter::startIndividualItem(key, length); });
}

void MXFPartitionFilter::endIndividualItem(KLVKey const& key)
{
    endItem([&] { DullKLVFilter::endIndividualItem(key); });
}

bool MXFPartitionFilter::startLabel(KLVKey const& key) { return startItem([&] { return DullKLVFilter::startLabel(key); }); }

void MXFPartitionFilter::endLabel(KLVKey const& key)
{
    endItem([&] { DullKLVFilter::endLabel(key); });
}

bool MXFPartitionFilter::startUniversalSet(KLVKey const& key, unsigned long long length)
{
    return startItem([&] { return DullKLVFilter::startUniversalSet(key, length); });
}

void MXFPartitionFilter::endUniversalSet(KLVKey const& key)
{
    endItem([&] { DullKLVFilter::endUniversalSet(key); });
}

bool MXFPartitionFilter::startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                                       klvutil::LengthType lengthType)
{
    return startItem([&] { return DullKLVFilter::startLocalSet(key, length, tagType, lengthType); });
}

void MXFPartitionFilter::endLocalSet(KLVKey const& key)
{
    endItem([&] { DullKLVFilter::endLocalSet(key); });
}

bool MXFPartitionFilter::startFixedLengthPack(KLVKey const& key, unsigned long long length)
{
    // testStop runs first, so a stop position reached at this same place leaves atEndPartition_
    // untouched. Once stop_ is set here, the test inside startItem refuses the pack itself.
    if (depth_ == 0 && !testStop() && isPartitionKey(key)) {
        stop_ = true;
        atEndPartition_ = true;
    }
    return startItem([&] { return DullKLVFilter::startFixedLengthPack(key, length); });
}

void MXFPartitionFilter::endFixedLengthPack(KLVKey const& key)
{
    endItem([&] { DullKLVFilter::endFixedLengthPack(key); });
}

bool MXFPartitionFilter::startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                                 klvutil::LengthType lengthType)
{
    return startItem([&] { return DullKLVFilter::startVariableLengthPack(key, length, lengthType); });
}

void MXFPartitionFilter::endVariableLengthPack(KLVKey const& key)
{
    endItem([&] { DullKLVFilter::endVariableLengthPack(key); });
}

bool MXFPartitionFilter::startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded)
{
    return startItem([&] { return DullKLVFilter::startWrapper(key, length, dataEmbedded); });
}

void MXFPartitionFilter::endWrapper(KLVKey const& key)
{
    endItem([&] { DullKLVFilter::endWrapper(key); });
}
