// MXFAcquisitionMetadataModelParser: turns RDD 18 acquisition-metadata items into set objects.
#pragma once

#include <memory>
#include <utility>
#include <vector>

class AcquisitionMetadataObject;
class ErrorHandler;

// Items are (local tag, bytes) pairs as an SDTI-CP picture metadata set delivers them. Items of tag
// 0x88 hold whole KLV sets back to back (one set in a system item, several joined from ANC packets or
// a real-time metadata sample; any BER length form); items of other tags are ignored. Inside a set,
// local items are a 2-byte tag, a 2-byte length and the value.
class MXFAcquisitionMetadataModelParser {
public:
    static constexpr unsigned int ACQUISITION_METADATA_ITEM_TAG = 0x88;

    virtual ~MXFAcquisitionMetadataModelParser() = default;

    // Where findings go; held as given (callers may pass a non-owning pointer), empty for none.
    virtual void setErrorHandler(std::shared_ptr<ErrorHandler> handler) = 0;

    // One object per Lens Unit, Camera Unit and User Defined set, in stream order. Findings, reported
    // to the handler and then passed over: a set of another key (warning E_MXF_KEY, skipped; KLV fill
    // items are skipped quietly), a local item repeated within its set (warning E_MXF_ITEM_UNIQUE, the
    // first kept), a modelled item of the wrong size (error E_MXF_ITEM_VALUE, kept as a dark
    // property), a user-defined set without its set identifier (warning E_MXF_ITEM_REQUIRED).
    // Bytes that cannot be read as sets throw klvutil::parse_error without a report (callers turn it
    // into a finding of their own or end the read), and no object of the call is returned: a
    // truncated key, a key not starting 06 0E 2B 34 (E_KLV_KEY), a bad BER length (E_IOS_FAILURE,
    // E_KLV_LENGTH_FORM), a set or local item running past its container (E_KLV_LENGTH), more than
    // 65,536 sets and local items in one call (E_KLV_LENGTH).
    [[nodiscard]] virtual std::vector<std::shared_ptr<AcquisitionMetadataObject>>
    parse(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) = 0;
};

[[nodiscard]] std::shared_ptr<MXFAcquisitionMetadataModelParser> createMXFAcquisitionMetadataModelParser();
