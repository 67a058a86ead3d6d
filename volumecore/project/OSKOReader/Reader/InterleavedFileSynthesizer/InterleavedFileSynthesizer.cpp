/*
 * Serves byte ranges of an interleaved clip file that is put together on request from a header, a
 * body and a footer cache. The first create() picks the caches and the edit unit renderer by the
 * clip's video codec, and the second stores them with the matching extents of the file structure
 * database. getData() then cuts a request at those extents and lets each cache write its share,
 * one behind the other, into the caller's buffer. The caches and the extents must come from the
 * same database, or the cut would not fit what the caches hold.
 */
#include <Reader/InterleavedFileSynthesizer.h>

#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <Reader/D10EditUnitRenderer.h>
#include <Reader/DVEditUnitRenderer.h>
#include <Reader/EditUnitRenderer.h>
#include <Reader/FileStructureDatabase.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/ZorvEditUnitRenderer.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {
constexpr std::uint32_t kSynthesizerEditUnitsPerSegment = 60;

// Turns a short read into an exception, as getData() places the next region by the count returned
// here. If 500 bytes were asked for and 480 served, the message ends in "480/500".
long long synthesizerServedWhole(long long served, const OSKOExtent::Extent<long long>& part)
{
    if (served != part.length)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "region bytes served = " + std::to_string(served) + "/" + std::to_string(part.length));
    return served;
}
} // namespace

std::shared_ptr<InterleavedFileSynthesizer> InterleavedFileSynthesizer::create(
    std::shared_ptr<MetadataPreprocessor> preprocessor, std::shared_ptr<FileStructureDatabase> database,
    std::shared_ptr<RealtimeFileReader> reader, std::uint32_t flags, const RVXML::RtMetaKindType& kind)
{
    // Sequential access gets a limit of 2 segments, other access 8. At 60 edit units per segment
    // that makes 120 or 480 edit units.
    const std::uint32_t maximumSegments = (flags & kSynthesizerSequentialAccess) != 0 ? 2 : 8;
    const RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kindValue = kind.getData();
    const std::vector<KLVKey>& labels = preprocessor->essenceContainers;
    const std::vector<unsigned char>& version = preprocessor->prefaceSetVersion;

    std::shared_ptr<HeaderFooterCache> header;
    std::shared_ptr<HeaderFooterCache> footer;
    std::shared_ptr<BodyCache> body;
    std::shared_ptr<EditUnitRenderer> renderer;
    if (preprocessor->isHD()) {
        header = HDHeaderCache::create(database, labels, version);
        // The last argument asks for the index segments of all body partitions, which HD 4:2:2 and
        // 4:2:0 720p clips get. Other HD clips get only the last one.
        footer = HDFooterCache::create(database, labels, version,
                                       preprocessor->isHD422() || preprocessor->isHD420_720P());
        // HD has its own body cache and leaves the renderer null. The general body cache below is
        // therefore made only while body is still null.
        body = HDBodyCache::create(preprocessor, database, reader, maximumSegments, kSynthesizerEditUnitsPerSegment,
                                   kindValue);
    } else if (preprocessor->isDV() || preprocessor->isD10()) {
        header = SDHeaderCache::create(database, labels);
        footer = SDFooterCache::create(database, labels);
        if (preprocessor->isDV())
            renderer = DVEditUnitRenderer::create(preprocessor, database, reader, kindValue);
        else
            renderer = D10EditUnitRenderer::create(preprocessor, database, reader, kindValue);
    } else if (preprocessor->isZorvIntra()) {
        header = ZorvHeaderCache::create(database, labels, version);
        footer = ZorvFooterCache::create(database, labels, version);
        renderer = ZorvEditUnitRenderer::create(preprocessor, database, reader, kindValue);
    } else {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "unknown video codec type");
    }
    if (body == nullptr)
        body = BodyCache::create(database, reader, renderer, preprocessor->getGopPrechargeBegin(false),
                                 preprocessor->getNumberOfFrames(false), maximumSegments,
                                 kSynthesizerEditUnitsPerSegment);
    // The database is passed by reference just for this call, which copies its three extents into
    // the synthesizer.
    return create(std::move(header), std::move(footer), std::move(body), *database);
}

std::shared_ptr<InterleavedFileSynthesizer> InterleavedFileSynthesizer::create(std::shared_ptr<HeaderFooterCache> header,
                                                                               std::shared_ptr<HeaderFooterCache> footer,
                                                                               std::shared_ptr<BodyCache> body,
                                                                               const FileStructureDatabase& database)
{
    std::shared_ptr<InterleavedFileSynthesizer> synthesizer(new InterleavedFileSynthesizer());
    synthesizer->m_headerCache = std::move(header);
    synthesizer->m_footerCache = std::move(footer);
    synthesizer->m_bodyCache = std::move(body);
    synthesizer->m_headerExtent = database.getHeaderExtent();
    synthesizer->m_footerExtent = database.getFooterExtent();
    synthesizer->m_bodyExtent = database.getBodyExtent();
    return synthesizer;
}

InterleavedFileSynthesizer::~InterleavedFileSynthesizer() = default;

long long InterleavedFileSynthesizer::getData(const OSKOExtent::Extent<long long>& range, unsigned char* out)
{
    // Each extent is the share of the request that falls into one region. A share of length 0 is
    // skipped, so a request may start or end in any region.
    const OSKOExtent::Extent<long long> header = OSKOExtent::trim(range, m_headerExtent);
    const OSKOExtent::Extent<long long> body = OSKOExtent::trim(range, m_bodyExtent);
    const OSKOExtent::Extent<long long> footer = OSKOExtent::trim(range, m_footerExtent);
    // Each part is served whole, so the next one starts right after it.
    long long count = 0;
    if (header.length > 0)
        count += synthesizerServedWhole(m_headerCache->getData(header, out), header);
    // If the header gave 300 bytes, the body is written from out + 300. The order header, body,
    // footer must stay as it is in the file.
    if (body.length > 0)
        count += synthesizerServedWhole(m_bodyCache->getData(body, out + count), body);
    if (footer.length > 0)
        count += synthesizerServedWhole(m_footerCache->getData(footer, out + count), footer);
    // This is the sum of the shares, so it is less than range.length when the request reaches
    // beyond the three regions.
    return count;
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
