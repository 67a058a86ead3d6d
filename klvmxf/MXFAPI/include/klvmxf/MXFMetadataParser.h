// MXFMetadataParser: reads the header metadata of one partition (primer pack, then local sets) into
// MXFMetadataHandler events.
#pragma once

#include <map>
#include <vector>

#include <klvmxf/KLVCoding.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFPrimedSetParser.h>
#include <klvmxf/MXFPrimer.h>

class ErrorHandler;
class MXFMetadataHandler;

// Fed the header-metadata sub-stream of a partition, it gives its handler startMetadata at
// startStream, primer(entries) when the first primer pack ends, canHandle and handle for each
// two-byte-tag local set, endMetadata at endStream. Only the first primer pack of a stream counts;
// later ones, and every other pack, are refused. A two-byte-tag local set before the primer pack
// throws util::assertion_failure "before primed set", which ends the parse.
//
// Reports to the error handler (parsing goes on):
//   E_MXF_PRIMER_VALUE error "invalid primer value - <failure>": the primer pack does not decode;
//       the format primer stands in for it.
//   E_MXF_PRIMER_FORMAT_KEY error, E_MXF_PRIMER_FORMAT_TAG warning, E_MXF_PRIMER_CONSISTENT_KEY
//       error, E_MXF_PRIMER_CONSISTENT_TAG warning: see validate and insert.
//   E_MXF_LENGTH_FORM warning "non-standard BER length form - 0x81": at the next local set after
//       the reader announced a BER form other than 0x83 (once per announcement).
//   E_MXF_LENGTH_FORM warning "non-standard local item length type - Fixed 1 byte" (or "Fixed 4
//       byte"): a local set with such item lengths starts; "... - BER": a set with BER item lengths
//       ends (accepted or not) and none of its items was longer than 65535 bytes.
//   E_MXF_ITEM_TAG error "tag missing in primer - 80.00": the item is skipped.
//   E_MXF_ITEM_UNIQUE error: see MXFPrimedSetParser.
class MXFMetadataParser : public MXFPrimedSetParser {
public:
    explicit MXFMetadataParser(MXFMetadataHandler& handler);

    // Needs state IDLE ("before start"); empties the primer, then the handler's startMetadata.
    void startStream(bool exact) override;
    // Then the handler's endMetadata.
    void endStream(bool stopped) override;
    void changeBERLengthForm(unsigned char form) override;
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override;
    void endLocalSet(KLVKey const& key) override;
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    // true only for the first PRIMER pack of the stream.
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override;
    void endFixedLengthPack(KLVKey const& key) override;
    void value(unsigned char const* bytes, unsigned long long size) override;

    // The stream's primer: empty until the primer pack ends.
    [[nodiscard]] std::map<unsigned short, KLVKey> const& getPrimer() const override;
    // The handler's answer.
    [[nodiscard]] bool canHandle(KLVKey const& key) override;
    void handle(MXFPrimedSet const& set) override;
    // Reports E_MXF_ITEM_TAG.
    void handleUnknownTag(unsigned short tag) override;

    // Checks each entry against the format primer: a format tag mapped to another key is the error
    // E_MXF_PRIMER_FORMAT_KEY "non-standard primer key - <entry>"; a format key under another tag
    // the warning E_MXF_PRIMER_FORMAT_TAG "non-standard primer tag - <entry>". Tags and keys the
    // format does not know pass. Entry text as mxfutil::primerEntryText. The handler may be null.
    static void validate(MXFPrimer const& entries, ErrorHandler* errorHandler);
    // Adds the entries in order. A tag already present keeps its first key; another key for it is
    // the error E_MXF_PRIMER_CONSISTENT_KEY "inconsistent primer key - <entry>". A key met before
    // under another tag is the warning E_MXF_PRIMER_CONSISTENT_TAG "inconsistent primer tag -
    // <entry>", and both tags resolve to it. The handler may be null.
    static void insert(std::map<unsigned short, KLVKey>& primer, MXFPrimer const& entries,
                       ErrorHandler* errorHandler);

private:
    void finishPrimer();
    void warnLengthForm(char const* detail) const;

    std::vector<unsigned char> primerBytes_;
    std::map<unsigned short, KLVKey> primer_;
    unsigned char berLengthForm_ = 0x80;
    bool formAnnounced_ = false;
    unsigned long long largestItemLength_ = 0;
    klvutil::LengthType itemLengthType_ = klvutil::TWO_OCTET_LENGTH;
    MXFMetadataHandler& handler_;
};
