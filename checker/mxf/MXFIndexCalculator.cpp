// Partition arithmetic of the checker.
#include "mxf/MXFIndexCalculator.h"

#include <iterator>

#include <klvmxf/IsPartitionKey.h>
#include <util/assertion.h>

namespace {

bool isFooter(MXFPartitionIndex::Entry const& entry)
{
    return getPartitionKind(entry.key) == MXFPartitionKind::FOOTER;
}

void checkPartitionKey(MXFPartitionIndex::Entry const& entry)
{
    util::assertion_check(isPartitionKey(entry.key), "valid partition key");
}

// Whether the record lies after the body position: a footer, a later body stream, or a later
// offset in the same body stream.
bool liesAfter(MXFPartitionIndex::Entry const& entry, std::uint32_t bodySID, std::uint64_t bodyOffset)
{
    return isFooter(entry) || bodySID < entry.value.bodySID ||
           (bodySID == entry.value.bodySID && bodyOffset < entry.value.bodyOffset);
}

bool holds(MXFPartitionIndex::Entry const& entry, std::uint32_t bodySID, std::uint64_t bodyOffset)
{
    return entry.value.bodySID == bodySID && entry.value.bodyOffset <= bodyOffset;
}

} // namespace

namespace tamo::vantrel {

MXFPartitionEntries::const_iterator partitionsSortedUntil(MXFPartitionEntries::const_iterator first,
                                                          MXFPartitionEntries::const_iterator last)
{
    if (first == last)
        return last;
    for (auto current = first, next = std::next(first); next != last; current = next, ++next) {
        checkPartitionKey(*next);
        if (isFooter(*next))
            continue;
        checkPartitionKey(*current);
        bool const breaks = isFooter(*current) || next->value.bodySID < current->value.bodySID ||
                            (next->value.bodySID == current->value.bodySID &&
                             next->value.bodyOffset < current->value.bodyOffset);
        if (breaks)
            return next;
    }
    return last;
}

void MXFIndexCalculator::setPartitions(MXFPartitionIndex const* partitions, bool ordered)
{
    partitions_ = partitions;
    partitionsOrdered_ = ordered;
}

MXFPartitionIndex::Entry const& MXFIndexCalculator::findPartition(std::uint32_t bodySID, std::uint64_t bodyOffset) const
{
    util::assertion_check(partitions_ != nullptr, "partitions set");
    MXFPartitionEntries const& entries = partitions_->entries;

    if (partitionsOrdered_ && !entries.empty()) {
        // Ordered records are "not after" up to a point and "after" from there on; find that point.
        std::size_t low = 0;
        std::size_t high = entries.size();
        while (low < high) {
            std::size_t const middle = low + (high - low) / 2;
            checkPartitionKey(entries[middle]);
            if (liesAfter(entries[middle], bodySID, bodyOffset))
                high = middle;
            else
                low = middle + 1;
        }
        if (low > 0 && holds(entries[low - 1], bodySID, bodyOffset))
            return entries[low - 1];
    } else {
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            if (holds(*entry, bodySID, bodyOffset))
                return *entry;
    }
    util::assertion_check(false, "found partition for streamOffset");
    return entries.front(); // not reached
}

MXFIndexCalculator::InitializingStructureHandler::InitializingStructureHandler(MXFPartitionIndex* index,
                                                                               MXFIndexCalculator* calculator)
    : index_(index), calculator_(calculator)
{
}

void MXFIndexCalculator::InitializingStructureHandler::runIn(unsigned long long length)
{
    index_->runIn = static_cast<std::int64_t>(length);
    runInSeen_ = true;
}

void MXFIndexCalculator::InitializingStructureHandler::startStream()
{
    if (!runInSeen_)
        index_->runIn = 0;
    runInSeen_ = false;
    index_->entries.clear();
}

void MXFIndexCalculator::InitializingStructureHandler::endStream(bool)
{
    if (calculator_ == nullptr)
        return;
    bool const ordered = calculator_->orderChecksEnabled() &&
                         partitionsSortedUntil(index_->entries.begin(), index_->entries.end()) == index_->entries.end();
    calculator_->setPartitions(index_, ordered);
}

void MXFIndexCalculator::InitializingStructureHandler::startPartition(KLVKey const& key,
                                                                      MXFPartitionValue const& value,
                                                                      unsigned long long packLength)
{
    MXFPartitionIndex::Entry entry;
    entry.key = key;
    entry.byteOffset = value.thisPartition;
    entry.value = value;
    entry.packLength = packLength;
    index_->entries.push_back(std::move(entry));
}

void MXFIndexCalculator::InitializingStructureHandler::endPartition(KLVKey const&) {}

void MXFIndexCalculator::InitializingStructureHandler::randomIndex(MXFRandomIndex const&) {}

} // namespace tamo::vantrel
