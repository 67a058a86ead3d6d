// NALORelays: handler links of the sequential read, with their positions.
#include "NALORelays.h"

#include <algorithm>
#include <sstream>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFErrorCodes.h>
#include <nalo/MXFRVProxySystemHandler.h>

#include "NALOReadContext.h"
#include "NALORVProxyItem.h"

void NALOIndexRelay::handle(MXFIndexTableSegment const& segment)
{
    if (next_ == nullptr)
        return;
    // The parser hands the segment over at the end of its set, the item started last.
    MXFIndexTableSegment located = segment;
    // The segment arrives const, so a copy carries the new position. With a value that starts at
    // offset 1000, startPosition becomes 1000, although the KLV reader has moved on by now.
    located.startPosition = std::streampos(context_.valueStart());
    NALORelay::handle(located);
}

void NALOGCStructureRelay::endEditUnit()
{
    // Without the pin the locator would follow the KLV reader, which can already stand in the next
    // item. The pin lasts for this one call.
    NALOReadContext::Pin const pin(context_, context_.itemsEnd());
    NALORelay::endEditUnit();
}

// parser_ is built on sdticp_, which works because sdticp_ is declared before it in the class.
NALOSystemRelay::NALOSystemRelay(NALOReadContext& context, ErrorHandler& errorHandler,
                                 MXFSDTICPSystemHandler* sdticp, MXFRVProxySystemHandler* proxy)
    : context_(context), errorHandler_(errorHandler), sdticp_(context, sdticp), proxy_(proxy), parser_(sdticp_)
{
    // Every item but the disc-proxy one goes on to the parser.
    next_ = &parser_;
    parser_.setErrorHandler(errorHandler);
}

bool NALOSystemRelay::wantsSystem(KLVKey const& key)
{
    // Accepted even without a proxy handler, so that systemLocalSet still decodes the item and its
    // faults are reported.
    if (key == RV_PROXY_SYSTEM_ITEM)
        return true;
    // Tested after the exact key, so only other keys that match here are reported and declined;
    // they do not reach the parser.
    if (key == RV_PROXY_SCHEME_MASK) {
        reportRVProxyKey(key, errorHandler_);
        return false;
    }
    return ForwardingMXFGCSystemHandler::wantsSystem(key);
}

void NALOSystemRelay::systemLocalSet(KLVKey const& key,
                                     std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    if (key != RV_PROXY_SYSTEM_ITEM) {
        ForwardingMXFGCSystemHandler::systemLocalSet(key, items);
        return;
    }
    // Decoding comes before the test for a handler, because it reports to the error handler on its
    // own. An item that yields no result is not passed on.
    std::optional<NALORVProxyItem> const item = decodeRVProxyItem(items, errorHandler_);
    if (!item || proxy_ == nullptr)
        return;
    NALOReadContext::Pin const pin(context_, context_.valueEnd());
    context_.callOut([&] { proxy_->proxyItem(item->flag, *item->payload); });
}

// Pins around each event the parser sends through this relay, then lets the base class make the
// guarded call.
void NALOSystemRelay::SDTICPRelay::forward(ForwardedEvent const& event)
{
    NALOReadContext::Pin const pin(context_, context_.valueEnd());
    NALORelay::forward(event);
}

// The cast gives null both for a null handler and for one that does not take pieces, so pieces_
// alone decides whether pieces are possible.
NALOEssenceRelay::NALOEssenceRelay(NALOReadContext& context, MXFGCEssenceHandler* next, ErrorHandler& errorHandler)
    : NALORelay(context, next), errorHandler_(errorHandler), pieces_(dynamic_cast<NALOEssencePieceHandler*>(next))
{
}

// Expects next_ to be set, which wantsEssence checks first.
NALOEssencePieceHandler::Want NALOEssenceRelay::ask(KLVKey const& key, unsigned long long length,
                                                    unsigned char*& buffer)
{
    using Want = NALOEssencePieceHandler::Want;
    // The item started last is this element.
    NALOReadContext::Pin const pin(context_, context_.valueStart());
    return context_.callOut([&] {
        // An element of exactly LONGEST_GATHERED_ELEMENT bytes still takes the ordinary question
        // below.
        if (pieces_ != nullptr && length > LONGEST_GATHERED_ELEMENT)
            return pieces_->wantsEssencePieces(key, length, buffer);
        return next_->wantsEssence(key, length, buffer) ? Want::WHOLE : Want::NONE;
    });
}

bool NALOEssenceRelay::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    using Want = NALOEssencePieceHandler::Want;
    // Reset for each element, so that one cut short in GATHERING or PIECES leaves no mode behind
    // for the next.
    mode_ = Mode::DIRECT;
    if (next_ == nullptr)
        return false;
    length_ = length;
    // Starts as null, so that a value other than null after the question is a buffer the caller
    // supplied.
    unsigned char* own = nullptr;
    Want const want = ask(key, length, own);
    if (want == Want::NONE)
        return false;
    // A buffer from the caller wins at any length: the mode stays DIRECT and nothing is gathered
    // here.
    if (own != nullptr) {
        buffer = own;
    } else if (length == 0) {
        buffer = &empty_;
    } else if (length <= LONGEST_GATHERED_ELEMENT) {
        mode_ = Mode::GATHERING;
        // Drops the previous element's bytes but keeps the capacity for reuse.
        buffer_.resize(0);
    } else if (pieces_ != nullptr) {
        mode_ = Mode::PIECES;
        done_ = 0;
        // The report does not change the mode, which stays PIECES.
        if (want == Want::WHOLE) {
            NALOReadContext::Pin const pin(context_, context_.valueStart());
            std::ostringstream text;
            text << "unsupported GC essence element length - 0x" << std::hex << std::uppercase << length;
            errorHandler_.error(E_MXFGC_LENGTH, text.str());
        }
    }
    // A long element with neither a caller's buffer nor a piece handler gets here with buffer
    // untouched and the mode DIRECT, so wantsChunkedEssence declines it as well.
    return true;
}

bool NALOEssenceRelay::wantsChunkedEssence(KLVKey const&, unsigned long long, unsigned long long& chunkOffset,
                                           unsigned long long& chunkLength, unsigned char*& buffer)
{
    if (mode_ == Mode::PIECES) {
        // One piece at a time, read into the same buffer.
        chunkOffset = done_;
        // The last piece is cut to what remains of the element.
        chunkLength = std::min(length_ - done_, NALOEssencePieceHandler::PIECE);
        buffer_.reserve(static_cast<std::size_t>(chunkLength));
        buffer = buffer_.get();
        return true;
    }
    if (mode_ != Mode::GATHERING)
        return false;
    // Doubling keeps the buffer within twice the bytes that have arrived, whatever length the
    // element claims.
    unsigned long long const held = buffer_.size();
    // For 200000 bytes the chunks are 65536, 65536 and 68928: the third could be 131072 long, but
    // only 68928 bytes are left.
    unsigned long long const chunk = std::min(length_ - held, std::max(held, FIRST_CHUNK));
    // Room is made before the address is taken, because growing can move the buffer.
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

// Serves the events not overridden here; element() makes its calls through callOut directly, with
// pins of its own.
void NALOEssenceRelay::forward(ForwardedEvent const& event)
{
    NALOReadContext::Pin const pin(context_, context_.valueStart());
    NALORelay::forward(event);
}

// Common end of the four element events. Depending on the mode, data is the whole value, one piece
// or one chunk; the caller's element event follows once the value is complete.
void NALOEssenceRelay::element(Kind kind, KLVKey const& key, unsigned char const* data,
                               unsigned long long length)
{
    if (next_ == nullptr)
        return;
    unsigned char const* whole = data;
    if (mode_ == Mode::PIECES) {
        unsigned long long const offset = done_;
        // Advanced before the call, so the locator stands behind the piece. For a value at 1000
        // whose first piece has 400 bytes, the handler sees offset 0 and position 1400.
        done_ += length;
        {
            NALOReadContext::Pin const pin(context_, context_.valueStart() + static_cast<std::streamoff>(done_));
            context_.callOut([&] { pieces_->essencePiece(kind, key, offset, data, length); });
        }
        // After the last piece control falls through to the closing element event, which carries
        // the full length and null data, since the bytes have already been passed on.
        if (done_ < length_)
            return;
        mode_ = Mode::DIRECT;
        whole = nullptr;
        length = length_;
    } else if (mode_ == Mode::GATHERING) {
        // One chunk, read where wantsChunkedEssence pointed.
        std::size_t const held = buffer_.size();
        // Bytes already in place only need the size to grow over them; data from any other address
        // is copied behind what is held.
        if (data == buffer_.get() + held)
            buffer_.resize(held + static_cast<std::size_t>(length));
        else
            buffer_.append(data, data + length);
        if (buffer_.size() < length_)
            return;
        // Cleared before the delivery, so gathering is over even if the handler throws.
        mode_ = Mode::DIRECT;
        whole = buffer_.get();
        length = length_;
    }
    // Delivered at the element's last byte, which is still the item started last.
    NALOReadContext::Pin const pin(context_, context_.valueEnd());
    // In DIRECT mode data and length go on just as they came.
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
