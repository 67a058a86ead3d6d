// NALOModelAssembler: header-metadata sets to model objects, roots and XML document items.
#include "NALOModelAssembler.h"

#include <sstream>
#include <utility>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFErrorCodes.h>

#include <nalo/MXFMetadataFactory.h>
#include <nalo/MetadataModel.h>
#include <nalo/NALOMetadataHandler.h>

#include "NALOReadContext.h"

// Collects the objects and XML items of one header metadata and delivers them together at its end.
// Between startMetadata() and endMetadata(), handle() adds the object parsed from a set, while the
// XML filter in front of the parser adds items through xmlItem() and unheldXMLItem(). The filter
// passes on whether the stream was stopped before it forwards endStream(), because endMetadata()
// uses that to choose between full delivery and a bare end.
NALOModelAssembler::NALOModelAssembler(NALOReadContext& context, NALOMetadataHandler* next,
                                       MXFMetadataFactory* factory)
    : context_(context), next_(next), factory_(factory)
{
}

NALOModelAssembler::~NALOModelAssembler() = default;

void NALOModelAssembler::startMetadata()
{
    objects_.clear();
    xmlItems_.clear();
    stopped_ = false;
    inMetadata_ = true;
    if (next_ != nullptr)
        context_.callOut([&] { next_->startMetadata(); });
}

void NALOModelAssembler::endMetadata()
{
    // The parser closes its stream also while an exception passes; the handler hears of it once.
    if (!inMetadata_)
        return;
    // The flag falls and the lists move to locals before the first call out, so a handler that
    // throws leaves nothing behind to be delivered again.
    inMetadata_ = false;
    std::vector<std::shared_ptr<MetadataRoot>> objects = std::move(objects_);
    std::vector<XMLItem> xmlItems = std::move(xmlItems_);
    if (next_ == nullptr)
        return;
    if (!stopped_) {
        std::vector<std::shared_ptr<MetadataRoot>> const roots = resolveMetadataModel(objects);
        context_.callOut([&] { next_->model(roots); });
        for (XMLItem const& item : xmlItems) {
            // An unheld item has an empty value but a length above 0, so the sizes differ and the
            // handler gets null. A held item of 0 bytes passes the test, though data() of an empty
            // vector may be null as well.
            unsigned char const* const bytes = item.value.size() == item.length ? item.value.data() : nullptr;
            context_.callOut([&] { next_->xmlMetadata(bytes, static_cast<unsigned long>(item.length)); });
        }
    }
    context_.callOut([&] { next_->endMetadata(); });
}

void NALOModelAssembler::primer(MXFPrimer const&) {}

bool NALOModelAssembler::canHandle(KLVKey const& setKey)
{
    // handle() uses factory_ without a check, so it relies on being called only for keys accepted
    // here.
    return next_ != nullptr && factory_ != nullptr && context_.callOut([&] { return factory_->canParse(setKey); });
}

void NALOModelAssembler::handle(MXFPrimedSet const& set)
{
    // The parser records the set's key position; the set is the item started last.
    MXFPrimedSet located = set;
    // For a value that starts at 1000 with length 200 these become 1000 and 1200. Only the copy
    // changes, not the parser's set.
    located.startPosition = std::streampos(context_.valueStart());
    located.endPosition = std::streampos(context_.valueEnd());
    std::shared_ptr<MetadataRoot> object = context_.callOut([&] { return factory_->parse(located); });
    objects_.push_back(std::move(object));
}

void NALOModelAssembler::xmlItem(std::vector<unsigned char> value)
{
    if (!inMetadata_)
        return;
    // Read before the move: inside the braces below, the value would already have been emptied and
    // the length would be 0.
    unsigned long long const length = value.size();
    xmlItems_.push_back({std::move(value), length});
}

void NALOModelAssembler::unheldXMLItem(unsigned long long length)
{
    if (inMetadata_)
        xmlItems_.push_back({{}, length});
}

void NALOXMLItemFilter::endStream(bool stopped)
{
    // Has to precede the forwarded endStream(), during which the parser can close the metadata and
    // the assembler reads the flag. An item still being captured is dropped.
    assembler_.setStopped(stopped);
    capturing_ = false;
    unheld_ = 0;
    KLVForwarder::endStream(stopped);
}

bool NALOXMLItemFilter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    if (key != XML_DOCUMENT_TEXT)
        return KLVForwarder::startIndividualItem(key, length);
    // A length equal to the limit is still held. Anything above it is greater than 0, which lets
    // unheld_ use 0 for "none"; the report waits for endIndividualItem().
    if (length > NALO_LONGEST_METADATA_VALUE) {
        // Skipped unread: the handler hears of its length only.
        unheld_ = length;
        return false;
    }
    capturing_ = true;
    // Removes pieces left over from an item that the end of a stream cut off.
    item_.clear();
    return true;
}

void NALOXMLItemFilter::endIndividualItem(KLVKey const& key)
{
    if (unheld_ != 0) {
        assembler_.unheldXMLItem(unheld_);
        unheld_ = 0;
        return;
    }
    if (!capturing_) {
        KLVForwarder::endIndividualItem(key);
        return;
    }
    capturing_ = false;
    assembler_.xmlItem(std::move(item_));
    item_ = {};
}

bool NALOXMLItemFilter::startLocalItem(unsigned int tag, unsigned long long length)
{
    // Returning false skips the value while the rest of the set goes on. The length is reported in
    // hexadecimal: 70000 would read 0x11170.
    if (length <= NALO_LONGEST_METADATA_VALUE)
        return KLVForwarder::startLocalItem(tag, length);
    std::ostringstream text;
    text << "unsupported local item length - 0x" << std::hex << std::uppercase << length;
    errorHandler_.error(E_MXF_ITEM_VALUE, text.str());
    return false;
}

bool NALOXMLItemFilter::wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                                   unsigned char*& buffer)
{
    // Without a buffer of ours the value comes in pieces, each appended as it arrives.
    return capturing_ || KLVForwarder::wantsValue(length, offset, size, buffer);
}

void NALOXMLItemFilter::value(unsigned char const* bytes, unsigned long long size)
{
    if (!capturing_) {
        KLVForwarder::value(bytes, size);
        return;
    }
    item_.insert(item_.end(), bytes, bytes + size);
}
