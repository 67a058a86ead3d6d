// MXFIndexParser: decodes index table segments from KLV local sets, checks them and hands them on.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/MXFPrimedSetParser.h>

class ErrorHandler;

// One index area per stream: startStream calls the handler's startIndex, endStream its endIndex,
// and every index table segment set in between is decoded through the fixed index tags (no primer
// pack), checked and delivered to handle() with the set's start and end positions. Other local sets
// are skipped. Faults of a segment are reported to the error handler (when set) and the segment is
// still delivered:
//   E_MXF_ITEM_VALUE       error    "invalid <name> value - <failure>"   (the member keeps its default)
//   E_MXF_ITEM_REQUIRED    error    "missing <name>"
//   E_MXF_ITEM_TAG         error    "unsupported tag in index segment - 3F.10"   (item skipped)
//   E_MXF_ITEM_UNIQUE      error    "unexpected repeated property - 3F.0B"       (first value kept)
//   E_MXF_INDEX_CONSISTENT warning  "inconsistent indexDuration and editUnitByteCount", ...
// Names are the member names of MXFIndexTableSegment. A batch (delta or index entries) must hold
// exactly its count of items of its item length, each at least as long as its known fields;
// otherwise it is an invalid value and nothing of it is kept.
class MXFIndexParser : public MXFPrimedSetParser {
public:
    using Items = decltype(MXFPrimedSet::items);

    // The handler is not owned and must outlive the parser.
    explicit MXFIndexParser(MXFIndexHandler& handler);

    void startStream(bool exact) override;
    void endStream(bool stopped) override;
    [[nodiscard]] std::map<unsigned short, KLVKey> const& getPrimer() const override;
    [[nodiscard]] bool canHandle(KLVKey const& key) override;
    void handle(MXFPrimedSet const& set) override;
    void handleUnknownTag(unsigned short tag) override;
    // The key is INDEX_TABLE_SEGMENT, its version byte aside.
    [[nodiscard]] virtual bool isIndexTableSegment(KLVKey const& key) const;

    // The 14 index table segment tags (3C0A and 3F05..3F13 without 3F0F and 3F10) with their
    // property keys; built once, read-only.
    [[nodiscard]] static std::map<unsigned short, KLVKey> const& primer();

    // Decodes the set's items into `segment` (whose other members stay as they are) and reports
    // what is missing or invalid to `errorHandler`, which may be null.
    static void internalize(MXFPrimedSet const& set, MXFIndexTableSegment& segment, ErrorHandler* errorHandler);
    // Warns E_MXF_INDEX_CONSISTENT about counts that contradict each other. Every entry must hold
    // sliceCount slice offsets and posTableCount position-table entries (assertions "valid
    // sliceOffsets", "valid posTables"); decoded segments always do.
    static void validate(MXFIndexTableSegment const& segment, ErrorHandler* errorHandler);

    // The one-byte property under `key` into `value`; returns whether the item was present.
    static bool testableInternalizeProperty(KLVKey const& key, bool required, Items const& items,
                                            std::uint8_t& value, ErrorHandler* errorHandler, char const* name);

private:
    // Looks the property up in `items` and decodes it whole into `value`, which changes only on
    // success; returns whether the item was present.
    template <typename T>
    static bool internalizeProperty(KLVKey const& key, bool required, Items const& items, T& value,
                                    ErrorHandler* errorHandler, char const* name);
    // Index entries of sliceCount slice offsets and posTableCount position-table entries each.
    static bool internalizeProperty(KLVKey const& key, bool required, Items const& items,
                                    std::vector<MXFIndexEntry>& value, std::uint8_t sliceCount,
                                    std::uint8_t posTableCount, ErrorHandler* errorHandler, char const* name);

    MXFIndexHandler& handler_;
};
