// NALORelays: handler links of the sequential read, with their positions.
#include "NALORelays.h"

#include <algorithm>

#include <nalo/MXFRVProxySystemHandler.h>

#include "NALOReadContext.h"
#include "NALORVProxyItem.h"

void NALOErrorRelay::warning(util::uuid const& code, std::string const& text)
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->warning(code, text); });
}

void NALOErrorRelay::error(util::uuid const& code, std::string const& text)
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->error(code, text); });
}

void NALOErrorRelay::fatalError(util::uuid const& code, std::string const& text)
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->fatalError(code, text); });
}

void NALOErrorRelay::info(std::string const& text)
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->info(text); });
}

void NALOStructureRelay::runIn(unsigned long long length)
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->runIn(length); });
}

void NALOStructureRelay::startStream()
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->startStream(); });
}

void NALOStructureRelay::endStream(bool stopped)
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->endStream(stopped); });
}

void NALOStructureRelay::startPartition(KLVKey const& key, MXFPartitionValue const& value,
                                        unsigned long long packLength)
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->startPartition(key, value, packLength); });
}

void NALOStructureRelay::endPartition(KLVKey const& key)
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->endPartition(key); });
}

void NALOStructureRelay::randomIndex(MXFRandomIndex const& index)
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->randomIndex(index); });
}

void NALOIndexRelay::startIndex()
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->startIndex(); });
}

void NALOIndexRelay::endIndex()
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->endIndex(); });
}

void NALOIndexRelay::handle(MXFIndexTableSegment const& segment)
{
    if (next_ == nullptr)
        return;
    // The parser hands the segment over at the end of its set, the item started last.
    MXFIndexTableSegment located = segment;
    located.startPosition = std::streampos(context_.valueStart());
    context_.callOut([&] { next_->handle(located); });
}

void NALOGCStructureRelay::startEssence(unsigned long long position)
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->startEssence(position); });
}

void NALOGCStructureRelay::endEssence()
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->endEssence(); });
}

void NALOGCStructureRelay::startEditUnit()
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->startEditUnit(); });
}

void NALOGCStructureRelay::endEditUnit()
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->endEditUnit(); });
}

void NALOGCStructureRelay::startSlice()
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->startSlice(); });
}

void NALOGCStructureRelay::endSlice()
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->endSlice(); });
}

void NALOGCStructureRelay::startCBEDelta(unsigned long long length)
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->startCBEDelta(length); });
}

void NALOGCStructureRelay::endCBEDelta()
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->endCBEDelta(); });
}

void NALOGCStructureRelay::startVBEDelta(unsigned long long length)
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->startVBEDelta(length); });
}

void NALOGCStructureRelay::endVBEDelta()
{
    if (next_ != nullptr)
        context_.callOut([&] { next_->endVBEDelta(); });
}

NALOSystemRelay::NALOSystemRelay(NALOReadContext& context, ErrorHandler& errorHandler,
                                 MXFSDTICPSystemHandler* sdticp, MXFRVProxySystemHandler* proxy)
    : context_(context), errorHandler_(errorHandler), sdticp_(sdticp), proxy_(proxy), parser_(*this)
{
    parser_.setErrorHandler(errorHandler);
}

bool NALOSystemRelay::wantsSystem(KLVKey const& key)
{
    if (key == RV_PROXY_SYSTEM_ITEM)
        return true;
    if (key == RV_PROXY_SCHEME_MASK) {
        reportRVProxyKey(key, errorHandler_);
        return false;
    }
    return parser_.wantsSystem(key);
}

void NALOSystemRelay::systemLocalSet(KLVKey const& key,
                                     std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    if (key != RV_PROXY_SYSTEM_ITEM) {
        parser_.systemLocalSet(key, items);
        return;
    }
    std::optional<NALORVProxyItem> const item = decodeRVProxyItem(items, errorHandler_);
    if (!item || proxy_ == nullptr)
        return;
    NALOReadContext::Pin const pin(context_, context_.valueEnd());
    context_.callOut([&] { proxy_->proxyItem(item->flag, *item->payload); });
}

void NALOSystemRelay::systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value)
{
    parser_.systemFixedLengthPack(key, value);
}

void NALOSystemRelay::systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& values)
{
    parser_.systemVariableLengthPack(key, values);
}

template <typename Call>
void NALOSystemRelay::toSDTICP(Call&& call)
{
    if (sdticp_ == nullptr)
        return;
    NALOReadContext::Pin const pin(context_, context_.valueEnd());
    context_.callOut(std::forward<Call>(call));
}

void NALOSystemRelay::systemMetadata(MXFSDTICPSystemMetadata const& metadata)
{
    toSDTICP([&] { sdticp_->systemMetadata(metadata); });
}

void NALOSystemRelay::packageMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    toSDTICP([&] { sdticp_->packageMetadata(items); });
}

void NALOSystemRelay::pictureMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    toSDTICP([&] { sdticp_->pictureMetadata(items); });
}

void NALOSystemRelay::soundMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    toSDTICP([&] { sdticp_->soundMetadata(items); });
}

void NALOSystemRelay::dataMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    toSDTICP([&] { sdticp_->dataMetadata(items); });
}

void NALOSystemRelay::controlElement(unsigned int tag, std::vector<unsigned char> const& value)
{
    toSDTICP([&] { sdticp_->controlElement(tag, value); });
}

bool NALOEssenceRelay::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    gathering_ = false;
    if (next_ == nullptr)
        return false;
    length_ = length;
    unsigned char* own = nullptr;
    {
        // The item started last is this element.
        NALOReadContext::Pin const pin(context_, context_.valueStart());
        if (!context_.callOut([&] { return next_->wantsEssence(key, length, own); }))
            return false;
    }
    if (own != nullptr) {
        buffer = own;
    } else if (length == 0) {
        buffer = &empty_;
    } else if (length <= LONGEST_GATHERED_ELEMENT) {
        gathering_ = true;
        buffer_.resize(0);
    }
    return true;
}

bool NALOEssenceRelay::wantsChunkedEssence(KLVKey const&, unsigned long long, unsigned long long& chunkOffset,
                                           unsigned long long& chunkLength, unsigned char*& buffer)
{
    if (!gathering_)
        return false;
    // Doubling keeps the buffer within twice the bytes that have arrived, whatever length the
    // element claims.
    unsigned long long const held = buffer_.size();
    unsigned long long const chunk = std::min(length_ - held, std::max(held, FIRST_CHUNK));
    buffer_.reserve(static_cast<std::size_t>(held + chunk));
    chunkOffset = held;
    chunkLength = chunk;
    buffer = buffer_.get() + held;
    return true;
}

void NALOEssenceRelay::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element(Kind::PICTURE, key, data, length);
}

void NALOEssenceRelay::soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element(Kind::SOUND, key, data, length);
}

void NALOEssenceRelay::dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element(Kind::DATA, key, data, length);
}

void NALOEssenceRelay::compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element(Kind::COMPOUND, key, data, length);
}

void NALOEssenceRelay::changeBERLengthForm(unsigned char form)
{
    if (next_ == nullptr)
        return;
    NALOReadContext::Pin const pin(context_, context_.valueStart());
    context_.callOut([&] { next_->changeBERLengthForm(form); });
}

void NALOEssenceRelay::element(Kind kind, KLVKey const& key, unsigned char const* data,
                               unsigned long long length)
{
    if (next_ == nullptr)
        return;
    unsigned char const* whole = data;
    if (gathering_) {
        // One chunk, read where wantsChunkedEssence pointed.
        std::size_t const held = buffer_.size();
        if (data == buffer_.get() + held)
            buffer_.resize(held + static_cast<std::size_t>(length));
        else
            buffer_.append(data, data + length);
        if (buffer_.size() < length_)
            return;
        gathering_ = false;
        whole = buffer_.get();
        length = length_;
    }
    // Delivered at the element's last byte, which is still the item started last.
    NALOReadContext::Pin const pin(context_, context_.valueEnd());
    context_.callOut([&] { deliver(kind, key, whole, length); });
}

void NALOEssenceRelay::deliver(Kind kind, KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    switch (kind) {
    case Kind::PICTURE:
        next_->pictureElement(key, data, length);
        return;
    case Kind::SOUND:
        next_->soundElement(key, data, length);
        return;
    case Kind::DATA:
        next_->dataElement(key, data, length);
        return;
    case Kind::COMPOUND:
        next_->compoundElement(key, data, length);
        return;
    }
}
