// Capture of the embedded non-real-time metadata document from the header metadata.
#include "mxf/NRTGrabber.h"

#include <iterator>

#include <klvmxf/ErrorHandler.h>
#include <nalo/DescriptiveMetadata.h>
#include <nalo/MetadataQueries.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>
#include <util/utf8.h>

#include <klvmxf/labels/TamoIdentifiers.h>
#include <klvmxf/labels/TextBasedMetadataKeys.h>
#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

// SMPTE RP 2057: the data definition of a descriptive-metadata track's segment.
constexpr KLVKey DESCRIPTIVE_METADATA_DATA_DEFINITION{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                                      0x01, 0x03, 0x02, 0x01, 0x10, 0x00, 0x00, 0x00};

bool isNrtScheme(KLVKey const& identifier) { return TEXT_BASED_DM_NON_REALTIME_METADATA == identifier; }

// Takes each wchar_t as one whole code point and does not join surrogate pairs. A code point can
// become up to four bytes, so the result can be longer than the input and keep has to measure it
// again.
std::string toUtf8(std::wstring const& codePoints)
{
    std::string text;
    for (wchar_t const c : codePoints)
        util::utf8::append(static_cast<std::uint32_t>(c), std::back_inserter(text));
    return text;
}

} // namespace

NRTGrabber::NRTGrabber(NALOMetadataHandler& next, ErrorHandler* errorHandler)
    : ForwardingNALOMetadataHandler(next), errorHandler_(errorHandler)
{
}

void NRTGrabber::xmlMetadata(unsigned char const* bytes, unsigned long size)
{
    // The next handler gets the bytes first and whatever their size; the length limit applies only
    // to the copy kept here.
    ForwardingNALOMetadataHandler::xmlMetadata(bytes, size);
    keep(reinterpret_cast<char const*>(bytes), size);
}

// Replaces the kept text, so the latest call from xmlMetadata or capture wins. A size equal to
// LONGEST_DOCUMENT still fits; a longer one leaves the text empty and is reported if there is an
// error handler. In that case bytes is never read, which is why capture may pass null.
void NRTGrabber::keep(char const* bytes, std::size_t size)
{
    text_.clear();
    if (size <= LONGEST_DOCUMENT) {
        text_.assign(bytes, size);
        return;
    }
    if (errorHandler_)
        errorHandler_->error(E_XML_PARSER, "unreadable NRT metadata document: " + std::to_string(size) +
                                               " bytes, more than " + std::to_string(LONGEST_DOCUMENT));
}

void NRTGrabber::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    ForwardingNALOMetadataHandler::model(roots);
    capture(roots);
}

// Walks from the Preface through the first material package to its static tracks, and takes the
// first text object under the NRT scheme. Each early return leaves text_ and schemeVersion_ as
// they were, so a text stored by xmlMetadata survives a model without such an object.
void NRTGrabber::capture(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    if (roots.empty())
        return;
    auto const preface = std::dynamic_pointer_cast<Preface>(roots.front());
    if (!preface)
        return;
    bool hasScheme = false;
    for (KLVKey const& scheme : preface->getDMSchemes())
        hasScheme = hasScheme || scheme == TEXT_BASED_DM_SCHEME;
    if (!hasScheme)
        return;
    auto const storage = preface->getContentStorage();
    if (!storage)
        return;
    auto const package = firstPackage<MaterialPackage>(*storage);
    if (!package)
        return;

    for (std::size_t i = 0; i < package->getTrackCount(); ++i) {
        auto const track = std::dynamic_pointer_cast<StaticTrack>(package->getTrackAt(i));
        if (!track)
            continue;
        auto const sequence = std::dynamic_pointer_cast<Sequence>(track->getSegment());
        if (!sequence || sequence->getDataDefinition() != DESCRIPTIVE_METADATA_DATA_DEFINITION)
            continue;
        // From here on the track counts as the descriptive one: a component count other than one
        // ends the search, while a missing framework or text object only moves on to the next
        // track.
        if (sequence->getComponentCount() != 1)
            return;
        auto const segment = std::dynamic_pointer_cast<DMSegment>(sequence->getComponentAt(0));
        auto const framework =
            segment ? std::dynamic_pointer_cast<TextBasedDMFramework>(segment->getDMFramework()) : nullptr;
        if (!framework)
            continue;
        auto const object = framework->getTextBasedObject();
        auto const utf8Set = std::dynamic_pointer_cast<UTF8TextBasedSet>(object);
        auto const utf16Set = std::dynamic_pointer_cast<UTF16TextBasedSet>(object);
        // A null object fails both casts and is skipped here, so the dereference below is reached
        // only with an object.
        if (!utf8Set && !utf16Set)
            continue;
        KLVKey const identifier = object->getTextBasedMetadataPayloadSchemeID();
        // A text object of another scheme ends the search too; later tracks are not tried.
        if (!isNrtScheme(identifier))
            return;

        if (utf8Set) {
            std::string const& text = utf8Set->getUTF8TextData();
            keep(text.data(), text.size());
        } else {
            std::wstring const& codePoints = utf16Set->getUTF16TextData();
            // Each code point takes at least one byte in UTF-8.
            if (codePoints.size() > LONGEST_DOCUMENT)
                keep(nullptr, codePoints.size());
            else {
                std::string const text = toUtf8(codePoints);
                keep(text.data(), text.size());
            }
        }
        util::assertion_check(isNrtScheme(identifier), "is NRT DM scheme Key");
        // Recorded even when keep has just refused the text as too long.
        schemeVersion_ = identifier[11];
        // The high four bits are the major version: 0x21 gives 2 and passes, 0x30 gives 3 and is
        // reported. The text and version stay stored after the report.
        int const major = schemeVersion_ >> 4;
        if (major != 1 && major != 2 && schemeVersion_ != NO_SCHEME_VERSION && errorHandler_)
            errorHandler_->error(E_MXFVALIDATOR_UNSUPPORTED_NRT_DM_SCHEMA_VERSION, "invalid NRT DM schema version");
        return;
    }
}
