// MXFStructureCoder: partition packs with their offsets filled in, KAG fill and the random index pack.
#include <klvmxf/MXFStructureCoder.h>

#include <ios>
#include <vector>

#include <klvmxf/IsPartitionKey.h>
#include <klvmxf/KLVCoder.h>
#include <klvmxf/KLVMonitor.h>
#include <klvmxf/KLVStreamPadder.h>
#include <klvmxf/Locator.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFUtil.h>
#include <util/assertion.h>

namespace {

// Every pack length field of the coder has four octets.
constexpr unsigned char FORM = 0x83;

} // namespace

// The address of the monitor's locator is kept and handed to the filler at startStream, so the
// monitor must outlive the coder. The padders are held for the same span and get their settings
// anew at each partition.
MXFStructureCoder::MXFStructureCoder(KLVMonitor& monitor, KLVStreamPadder& metadataPadder,
                                     KLVStreamPadder& indexPadder)
    : filler_(monitor), locator_(&monitor.getLocator()), metadataPadder_(metadataPadder), indexPadder_(indexPadder)
{
}

void MXFStructureCoder::runIn(unsigned long long) {}

void MXFStructureCoder::startStream()
{
    filler_.setLocator(*locator_);
    filler_.startStream(true);
}

void MXFStructureCoder::endStream(bool stopped) { filler_.endStream(stopped); }

void MXFStructureCoder::startPartition(KLVKey const& key, MXFPartitionValue const& value,
                                       unsigned long long packLength)
{
    // Both steps depend on running before the pack is written. The locator still stands where the
    // pack will begin, which gives thisPartition, and the last random index entry is still that of
    // the previous partition. Adding the new entry first would make the pack name itself as its
    // predecessor.
    MXFPartitionValue const adjusted = getAdjustedPartitionValue(randomIndex_, filler_.getLocator(), key, value);
    addRandomIndexEntry(adjusted);

    unsigned long long const kag = adjusted.kagSize;
    // A known pack length is passed on as the amount for PAD; with 0 the filler gets ALIGN and the
    // KAG size instead.
    if (packLength != 0)
        filler_.setFill(KLVFiller::PAD, kag, packLength);
    else
        filler_.setFill(KLVFiller::ALIGN, kag, 0);
    // The padders take their position from the filler's locator and their amounts from this
    // partition's byte counts, so they are set up before its metadata and index are written.
    metadataPadder_.setLocator(filler_.getLocator());
    metadataPadder_.setFill(KLVFiller::PAD, kag, adjusted.headerByteCount);
    indexPadder_.setLocator(filler_.getLocator());
    indexPadder_.setFill(KLVFiller::PAD, kag, adjusted.indexByteCount);

    // The filler needs the start and end around the pack to know what its fill belongs to.
    filler_.startFilledItem();
    codePartitionPack(filler_, key, adjusted);
    filler_.endFilledItem();
}

void MXFStructureCoder::endPartition(KLVKey const&) {}

// The index passed in is ignored. The one gathered while writing is coded instead, because it
// holds the offsets at which the partitions were really placed in this output.
void MXFStructureCoder::randomIndex(MXFRandomIndex const&) { codeRandomIndexPack(filler_, randomIndex_); }

MXFPartitionValue MXFStructureCoder::getAdjustedPartitionValue(MXFRandomIndex const& rip, Locator const& locator,
                                                               KLVKey const& key, MXFPartitionValue const& value)
{
    MXFPartitionValue adjusted = value;
    // A KAG size of 0 sets no grid, and the guard also keeps the remainder below from dividing by
    // zero.
    if (value.kagSize != 0) {
        util::assertion_check(value.headerByteCount % value.kagSize == 0,
                              "header byte count is a multiple of KAG size");
        util::assertion_check(value.indexByteCount % value.kagSize == 0, "index byte count is a multiple of KAG size");
    }
    // The first partition gets 0. With earlier partitions at 0 and 4096, the third gets 4096.
    adjusted.previousPartition = rip.entries.empty() ? 0 : rip.entries.back().byteOffset;
    adjusted.thisPartition = static_cast<std::uint64_t>(std::streamoff(locator.streampos()));
    util::assertion_check(isPartitionKey(key), "valid partition key");
    if (getPartitionKind(key) == MXFPartitionKind::FOOTER) {
        // A footer knows its own offset, so 0 is filled in. A value announced beforehand must
        // already match the place where the footer ends up, otherwise the check fails.
        util::assertion_check(value.footerPartition == 0 || value.footerPartition == adjusted.thisPartition,
                              "valid footer partition offset");
        adjusted.footerPartition = adjusted.thisPartition;
    } else {
        // Before the footer is written its offset may be left at 0 for unknown, but a stated one
        // must lie further on. For a partition at 1000, 0 and 5000 pass and 1000 fails.
        util::assertion_check(value.footerPartition == 0 || value.footerPartition > adjusted.thisPartition,
                              "valid footer partition offset");
    }
    return adjusted;
}

void MXFStructureCoder::addRandomIndexEntry(MXFPartitionValue const& value)
{
    // Each partition gets an entry, even with bodySID 0. The next pack's previousPartition depends
    // on this as much as the random index does.
    randomIndex_.entries.push_back({value.bodySID, value.thisPartition});
}

void MXFStructureCoder::codePartitionPack(KLVHandler& out, KLVKey const& key, MXFPartitionValue const& value)
{
    // The form is announced to the receiver before the pack that is coded with it;
    // codeRandomIndexPack does the same.
    out.changeBERLengthForm(FORM);
    std::vector<unsigned char> bytes;
    mxfutil::externalize(bytes, value, true);
    KLVCoder::codeFixedLengthPack(out, key, bytes, FORM);
}

void MXFStructureCoder::codeRandomIndexPack(KLVHandler& out, MXFRandomIndex const& rip)
{
    out.changeBERLengthForm(FORM);
    std::vector<unsigned char> bytes;
    mxfutil::externalize(bytes, rip, FORM, true);
    KLVCoder::codeFixedLengthPack(out, RANDOM_INDEX, bytes, FORM);
}
