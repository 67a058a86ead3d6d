// MXFIndexValidator: the checks and records made while the file is read.
#include "mxf/MXFIndexValidator.h"

#include <exception>
#include <string>

#include <boost/format.hpp>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/IsPartitionKey.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/Locator.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFSDTICPKeys.h>
#include <klvmxf/labels/MXFGCKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/PictureFormats.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/MetadataQueries.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "mxf/constants/EssenceFormatFamily.h"
#include "mxf/constants/TamoErrorCodes.h"
#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

// Byte count of an SDTI-CP system metadata pack's value.
constexpr std::int64_t SYSTEM_METADATA_PACK_LENGTH = 57;
// Bytes of a disc-proxy item before its payload, and the extra bytes when its flag is set.
constexpr std::int64_t PROXY_ITEM_HEADER_LENGTH = 12;
constexpr std::int64_t PROXY_ITEM_FLAG_LENGTH = 8;

// Sizes must match exactly in width and height, and the largest GOP must be one picture. endStream
// uses the result to decide whether AVC essence calls for a CBE index.
bool isHDIntraSize(NALOMasterMetadata const& metadata)
{
    PictureSize const size = metadata.getDisplaySize();
    auto const is = [&](PictureSize const& candidate) {
        return size.width == candidate.width && size.height == candidate.height;
    };
    // Interlaced essence is compared with 540-line sizes, half the frame height, so interlaced
    // metadata that gave 1920x1080 would not match here. The 720-line sizes below are accepted for
    // both scan types.
    bool const sized = metadata.isProgressive() ? (is(PICTURE_SIZE_1920X1080) || is(PICTURE_SIZE_1440X1080))
                                                : (is(PICTURE_SIZE_1920X540) || is(PICTURE_SIZE_1440X540));
    return (sized || is(PICTURE_SIZE_1280X720) || is(PICTURE_SIZE_960X720)) && metadata.getMaxGOP() == 1;
}

} // namespace

// klvLengthForm is kept by address and read again at each event, so the caller's variable must
// outlive this object and hold the form of the KLV being reported. partitionHandler_ gets the
// addresses of partitions_ and calculator_, the same members that the segment checks and the later
// pass read.
MXFIndexValidator::MXFIndexValidator(MXFIndexHandler& nextIndex, MXFStructureHandler& nextStructure,
                                     NALOMetadataHandler& nextMetadata, MXFGCStructureHandler& nextGCStructure,
                                     MXFGCEssenceHandler& nextGCEssence, MXFSDTICPSystemHandler& nextSDTICPSystem,
                                     MXFRVProxySystemHandler& nextRVProxySystem, unsigned char const& klvLengthForm,
                                     int family)
    : ForwardingMXFIndexHandler(nextIndex),
      ForwardingMXFStructureHandler(nextStructure),
      ForwardingNALOMetadataHandler(nextMetadata),
      ForwardingMXFGCStructureHandler(nextGCStructure),
      ForwardingMXFGCEssenceHandler(nextGCEssence),
      ForwardingMXFSDTICPSystemHandler(nextSDTICPSystem),
      ForwardingMXFRVProxySystemHandler(nextRVProxySystem),
      klvLengthForm_(&klvLengthForm),
      family_(family),
      partitionHandler_(&partitions_, &calculator_)
{
}

MXFIndexValidator::~MXFIndexValidator() = default;

// The handler is not owned and may be null, in which case the checks still run but report nothing.
void MXFIndexValidator::setErrorHandler(ErrorHandler* handler) { errorHandler_ = handler; }

// Has to be set before the essence is read: recordElement stores no position while there is no
// locator, and the later pass looks up index offsets among those positions.
void MXFIndexValidator::setLocator(std::shared_ptr<Locator> locator) { locator_ = std::move(locator); }

// Has to be set before the first segment arrives. handle creates a store of its own when there is
// none, and the numbers in keptNumbers_ are valid just for the store that gave them out.
void MXFIndexValidator::setSegmentStore(std::shared_ptr<IndexSegmentStore> store) { store_ = std::move(store); }

void MXFIndexValidator::error(util::uuid const& code, std::string const& text)
{
    if (errorHandler_ != nullptr)
        errorHandler_->error(code, text);
}

// The position the reader has reached when an event arrives, not the start of the item. Callers
// subtract the sizes already consumed to get back to the key. Without a locator the result is -1.
std::int64_t MXFIndexValidator::eventPosition() const
{
    return locator_ ? static_cast<std::int64_t>(std::streamoff(locator_->streampos())) : -1;
}

// ---- Index table segments ----

void MXFIndexValidator::handle(MXFIndexTableSegment const& segment)
{
    // Forwarded first, so the next handler also receives the segments that the tests below drop as
    // repeated or as belonging to another SID.
    ForwardingMXFIndexHandler::handle(segment);

    std::uint64_t const lengthFieldSize = klvutil::getBERLengthFieldOctets(*klvLengthForm_);
    // A segment ahead of every partition pack has no grid to be aligned on, one of unknown position
    // no place on it.
    if (!segmentKAGReported_ && !partitions_.entries.empty() && std::streamoff(segment.startPosition) >= 0) {
        // The partition pack read last is the one this segment lies in, so its KAG size and its
        // start define the grid.
        MXFPartitionValue const& partition = partitions_.entries.back().value;
        // Stream positions count the run-in, ThisPartition does not.
        std::uint64_t const keyOffset = static_cast<std::uint64_t>(std::streamoff(segment.startPosition)) - 16 -
                                        lengthFieldSize - static_cast<std::uint64_t>(std::max<std::int64_t>(partitions_.runIn, 0)) -
                                        partition.thisPartition;
        // A KAG size of 0 or 1 sets no grid, and testing it first also avoids a division by zero.
        // With no run-in, ThisPartition 0, a 4-octet length field and a KAG of 512, a segment
        // value at 532 has its key at 532 - 16 - 4 = 512, which is aligned.
        if (partition.kagSize >= 2 && keyOffset % partition.kagSize != 0) {
            error(E_MXFVALIDATOR_KAG_INDEX, "Index segment is not KAG aligned");
            segmentKAGReported_ = true;
        }
    }

    // Counted before any segment is dropped, so repetitions count for the partition they are in.
    // endStream relies on this to see whether a footer repeats the whole index.
    ++partitionSegmentCount_;
    if (!store_)
        store_ = std::make_shared<IndexSegmentStore>();
    std::size_t const number = store_->add(segment).number;
    // A number already marked as kept belongs to a repeated segment, such as a footer copy.
    // Keeping it again would double the index durations summed up by the VBE walk.
    if (number < kept_.size() && kept_[number])
        return;

    // The first segment with a non-zero BodySID picks the essence container to be checked. If that
    // is 1, a later segment with BodySID 2 is dropped here, and so is one with BodySID 0.
    if (bodySID_ == 0)
        bodySID_ = segment.bodySID;
    if (segment.bodySID == 0 || segment.bodySID != bodySID_)
        return;
    // Picked from a segment that already passed the BodySID test, so both SIDs belong to the same
    // index table.
    if (indexSID_ == 0)
        indexSID_ = segment.indexSID;
    if (segment.indexSID == 0 || segment.indexSID != indexSID_)
        return;

    // An equal start position counts as out of order too: starts of 0, 240, 240 are reported at
    // the third segment. Clearing the flag limits this to one message and tells the later pass to
    // sort.
    if (segmentsInOrder_ && !keptNumbers_.empty() &&
        store_->at(keptNumbers_.back()).indexStartPosition >= segment.indexStartPosition) {
        error(E_MXF_INDEX_CONSISTENT, "Index table segments out of order");
        segmentsInOrder_ = false;
    }
    // Numbers given to dropped segments stay false in kept_, so kept_ can be longer than
    // keptNumbers_, which holds the kept ones in order of arrival.
    if (kept_.size() <= number)
        kept_.resize(number + 1, false);
    kept_[number] = true;
    keptNumbers_.push_back(number);
}

// ---- Structure ----

void MXFIndexValidator::runIn(unsigned long long length)
{
    ForwardingMXFStructureHandler::runIn(length);
    // The run-in has to reach partitions_ as well, because file positions include it and
    // ThisPartition does not.
    partitionHandler_.runIn(length);
}

void MXFIndexValidator::startStream()
{
    ForwardingMXFStructureHandler::startStream();
    partitionHandler_.startStream();
}

void MXFIndexValidator::startPartition(KLVKey const& key, MXFPartitionValue const& value,
                                       unsigned long long packLength)
{
    ForwardingMXFStructureHandler::startPartition(key, value, packLength);
    // Adds the pack to the partition data before its index segments arrive. handle takes the last
    // entry there as the segment's own partition.
    partitionHandler_.startPartition(key, value, packLength);
    util::assertion_check(isPartitionKey(key), "valid partition key");
    switch (getPartitionKind(key)) {
    case MXFPartitionKind::HEADER:
        partitionKind_ = 1;
        // A header partition with a BodySID carries essence itself. For AVC this decides in
        // endStream whether the full index belongs in the header or in the body and footer.
        headerHasEssence_ = value.bodySID != 0;
        break;
    case MXFPartitionKind::BODY:
        partitionKind_ = 2;
        break;
    case MXFPartitionKind::FOOTER:
        partitionKind_ = 3;
        break;
    }
    // Starts the count afresh, so that endPartition credits each partition with its own segments.
    partitionSegmentCount_ = 0;
}

void MXFIndexValidator::endPartition(KLVKey const& key)
{
    ForwardingMXFStructureHandler::endPartition(key);
    switch (partitionKind_) {
    case 1:
        headerSegmentCount_ = partitionSegmentCount_;
        break;
    case 2:
        // Body partitions are added up, because an index may be spread over many of them and
        // endStream compares the sum. Header and footer counts are simply stored.
        bodySegmentCount_ += partitionSegmentCount_;
        break;
    case 3:
        footerSegmentCount_ = partitionSegmentCount_;
        break;
    default:
        break;
    }
    // With the kind back at 0, an end without a matching start changes no count.
    partitionKind_ = 0;
}

// Derives the expected index layout from the master metadata and compares it with the segment
// counts per partition kind. It has to run before validateIndexTables, which empties keptNumbers_
// and reads the expectedIndexKind_ set here.
void MXFIndexValidator::endStream(bool stopped)
{
    ForwardingMXFStructureHandler::endStream(stopped);
    partitionHandler_.endStream(stopped);
    elements_.finish();

    bool fullIndexInHeader = false;
    bool fullIndexInBodyAndFooter = false;
    bool noIndexInHeader = false;
    if (masterMetadata_) {
        NALOMasterMetadata const& metadata = *masterMetadata_;
        switch (static_cast<std::uint32_t>(metadata.getEssenceFormat())) {
        case NALOEssenceFormat::D10:
            // The kind is tested at the start of the later pass: 0 accepts either index, 1 demands
            // CBE and 2 demands VBE.
            expectedIndexKind_ = 0;
            break;
        case NALOEssenceFormat::DV:
        case NALOEssenceFormat::RAW:
        case NALOEssenceFormat::VC3_AES3:
        case NALOEssenceFormat::UNCOMPRESSED_AES3:
        case NALOEssenceFormat::VORN:
        case NALOEssenceFormat::VC3_WAVE:
        case NALOEssenceFormat::UNCOMPRESSED_WAVE:
            fullIndexInHeader = true;
            expectedIndexKind_ = 1;
            break;
        case NALOEssenceFormat::PROXY:
            // Demands CBE without demanding a full index in the header. Segments in body
            // partitions are still reported, since noIndexInHeader stays false.
            expectedIndexKind_ = 1;
            break;
        case NALOEssenceFormat::MPEG:
            // MPEG-4 Studio Profile is treated like the constant-size formats above: full index in
            // the header, CBE. Other MPEG essence needs VBE and must have no index in the header,
            // which permits segments in body partitions.
            fullIndexInHeader = metadata.isMPEG4StudioProfile();
            noIndexInHeader = !metadata.isMPEG4StudioProfile();
            expectedIndexKind_ = metadata.isMPEG4StudioProfile() ? 1 : 2;
            break;
        case NALOEssenceFormat::AVC_AES3:
            // With essence in the header partition the full index is expected there. Otherwise it
            // is expected across the body partitions and once more in the footer.
            fullIndexInHeader = headerHasEssence_;
            fullIndexInBodyAndFooter = !headerHasEssence_;
            noIndexInHeader = !headerHasEssence_;
            // The order of these tests matters: HD intra sizes demand CBE wherever the essence
            // starts. Other intra essence is free to use either kind if the header has essence,
            // and what remains needs VBE.
            if (isHDIntraSize(metadata))
                expectedIndexKind_ = 1;
            else if (metadata.getMaxGOP() == 1 && headerHasEssence_)
                expectedIndexKind_ = 0;
            else
                expectedIndexKind_ = 2;
            break;
        default:
            break;
        }
    }

    // The two families are exempt from the layout checks alone. The CBE or VBE demand and the
    // duration comparison below still apply to them.
    if (family_ != ESSENCE_FORMAT_FAMILY_AS11_AVC && family_ != ESSENCE_FORMAT_FAMILY_AS11_X1) {
        // The number of distinct segments kept. If body partitions hold 3 and 2 segments and the
        // footer repeats them, stored, body and footer counts are all 5 and nothing is reported.
        std::uint64_t const stored = keptNumbers_.size();
        if (fullIndexInHeader && stored != headerSegmentCount_)
            error(E_MXFVALIDATOR_INVALID_INDEX_STRUCTURE, "expected full index in header partition pack");
        if (fullIndexInBodyAndFooter && stored != bodySegmentCount_)
            error(E_MXFVALIDATOR_INVALID_INDEX_STRUCTURE, "expected full index in body partition packs");
        if (fullIndexInBodyAndFooter && stored != footerSegmentCount_)
            error(E_MXFVALIDATOR_INVALID_INDEX_STRUCTURE, "expected full index repetition in footer partition pack");
        if (!noIndexInHeader && bodySegmentCount_ != 0)
            error(E_MXFVALIDATOR_INVALID_INDEX_STRUCTURE, "expected no index segments in body partition packs");
        if (noIndexInHeader && headerSegmentCount_ != 0)
            error(E_MXFVALIDATOR_INVALID_INDEX_STRUCTURE, "expected no index segments in header partition packs");
    }

    // Compared just when the picture descriptor gave a duration. editUnitCount_ is the number of
    // startEditUnit calls, so it is final only once the stream has ended.
    if (containerDurationKnown_ && containerDuration_ != editUnitCount_)
        error(E_TAMO_ITEM_VALUE, (boost::format("PictureDescriptor.ContainerDuration (%1%) doesn't match essence "
                                                "duration (%2%)") %
                                  containerDuration_ % editUnitCount_)
                                     .str());
}

// ---- Header metadata ----

void MXFIndexValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);
    // Without a root, or with a first root that is not a Preface, masterMetadata_ stays unset and
    // the checks that depend on it are skipped.
    if (roots.empty())
        return;
    auto const preface = std::dynamic_pointer_cast<Preface>(roots.front());
    if (!preface)
        return;
    try {
        // Assigned before the lookups that may return early or throw, so a failure further down
        // costs the container duration but not the summary.
        masterMetadata_ = createNALOMasterMetadata(preface);
        auto const format = static_cast<std::uint32_t>(masterMetadata_->getEssenceFormat());
        // The indexers have to exist before the first picture arrives, since pictures are not kept
        // for later. pictureElement appends the MPEG entries to expectedEntries_, while the AVC
        // indexer is given that list directly.
        if (format == NALOEssenceFormat::MPEG && !masterMetadata_->isMPEG4StudioProfile())
            mpegIndexer_ = std::make_shared<tamo::vantrel::MPEGIndexer>();
        if (format == NALOEssenceFormat::AVC_AES3)
            avcIndexer_ = std::make_shared<tamo::vantrel::AVCGOPIndexer>(expectedEntries_);
        auto const storage = preface->getContentStorage();
        if (!storage)
            return;
        auto const source = firstPackage<SourcePackage>(*storage);
        if (!source)
            return;
        auto const picture = pictureDescriptorOf(*source);
        if (picture && picture->hasContainerDuration()) {
            containerDuration_ = static_cast<std::uint64_t>(picture->getContainerDuration());
            containerDurationKnown_ = true;
        }
    } catch (std::exception const&) {
        // Checked as a file without that summary or duration.
    }
}

// ---- Essence records ----

void MXFIndexValidator::startEditUnit()
{
    ForwardingMXFGCStructureHandler::startEditUnit();
    ++editUnitCount_;
    // Opens a new group in the element records for each edit unit, before its elements are
    // recorded.
    elements_.startGroup();
}

// Stores where a key starts, together with a one-byte number in place of the key. checkElement
// later turns the number back into a key through elementKeys_.
void MXFIndexValidator::recordElement(KLVKey const& key, std::int64_t keyPosition)
{
    std::uint8_t const number = elementKeys_.lookupOrAdd(key);
    // Without a locator the position would have been worked out from -1, so it is not stored.
    if (locator_)
        elements_.add(keyPosition, number);
}

bool MXFIndexValidator::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    // Essence elements use the length form reported by changeBERLengthForm, whereas system items
    // use the one behind klvLengthForm_.
    auto const lengthFieldSize = static_cast<std::int64_t>(klvutil::getBERLengthFieldOctets(elementLengthForm_));
    // This event comes after the key and length but before the value. At position 1020 with a
    // 4-octet length field the key started at 1020 - 16 - 4 = 1000.
    recordElement(key, eventPosition() - 16 - lengthFieldSize);
    if (ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer))
        return true;
    // Asks for the element even if the next handler declined it, because the MPEG indexer needs
    // the picture header.
    return mpegIndexer_ && key == MPEG_FRAME_WRAP_ELEMENT;
}

void MXFIndexValidator::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::pictureElement(key, data, length);
    if (!mpegIndexer_ || key != MPEG_FRAME_WRAP_ELEMENT)
        return;
    try {
        // An element too large to be delivered arrives without data: no picture header then.
        unsigned char const* const end = data != nullptr ? data + length : data;
        mpegIndexer_->addPicture(tamo::vantrel::parseMPEG2PictureInfo(data, end));
        // One entry is appended per picture in the order of arrival, which is the order
        // compareIndexEntries matches against the stored entries.
        expectedEntries_.push_back(mpegIndexer_->indexEntry());
    } catch (util::assertion_failure const& failure) {
        error(E_MXF_INDEX_CONSISTENT, std::string("error generating index tables: ") + failure.what());
    }
}

// The AVC counterpart of pictureElement. It passes on the info of the first access unit and
// ignores the second. The final pictures are flushed in compareIndexEntries, so expectedEntries_
// is not complete before then.
void MXFIndexValidator::accessUnit(bool /*secondDelimiterFound*/, std::vector<int> /*firstNalUnitTypes*/,
                                   std::vector<int> /*secondNalUnitTypes*/, std::size_t /*elementSize*/,
                                   AVCAccessUnit first, AVCAccessUnit /*second*/)
{
    if (!avcIndexer_)
        return;
    tamo::vantrel::AVCGOPIndexer::Picture picture;
    picture.info = first.info;
    avcIndexer_->addPicture(std::move(picture));
}

void MXFIndexValidator::changeBERLengthForm(unsigned char form)
{
    // Stored here because wantsEssence needs the current form to find the start of the key.
    elementLengthForm_ = form;
    ForwardingMXFGCEssenceHandler::changeBERLengthForm(form);
}

void MXFIndexValidator::systemMetadata(MXFSDTICPSystemMetadata const& metadata)
{
    auto const lengthFieldSize = static_cast<std::int64_t>(klvutil::getBERLengthFieldOctets(*klvLengthForm_));
    // This event comes after the value has been read, so the pack length is subtracted too. At
    // 1077 with a 4-octet length field the key is at 1077 - 16 - 4 - 57 = 1000.
    recordElement(SDTICP_SYSTEM_METADATA, eventPosition() - 16 - lengthFieldSize - SYSTEM_METADATA_PACK_LENGTH);
    ForwardingMXFSDTICPSystemHandler::systemMetadata(metadata);
}

void MXFIndexValidator::proxyItem(unsigned int flag, std::vector<unsigned char> const& payload)
{
    auto const lengthFieldSize = static_cast<std::int64_t>(klvutil::getBERLengthFieldOctets(*klvLengthForm_));
    // The whole item has been read by now, so each of its parts is taken off. At 1140 with a
    // 4-octet length field, 100 payload bytes and a flag that is set: 1140 - 16 - 4 - 12 - 100 - 8
    // = 1000.
    recordElement(GC_SYSTEM_SCHEME_1_ELEMENT, eventPosition() - 16 - lengthFieldSize - PROXY_ITEM_HEADER_LENGTH -
                                                  static_cast<std::int64_t>(payload.size()) -
                                                  (flag != 0 ? PROXY_ITEM_FLAG_LENGTH : 0));
    ForwardingMXFRVProxySystemHandler::proxyItem(flag, payload);
}
