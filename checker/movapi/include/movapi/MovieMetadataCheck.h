// The check of a movie's QuickTime metadata ('meta' with handler, keys and items) and the clip data it yields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <locale>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>

class CameraUnitMetadata;
class ErrorHandler;
class UserDefinedAcquisitionMetadata;

namespace movapi {

class MetadataAtom;
struct MetadataNameTable;

struct MovieMetadataUmid {
    // 1 for a 64-byte extended UMID, 0 for a 32-byte basic one.
    std::int32_t extended = 0;
    // SMPTE 330M order.
    std::vector<unsigned char> bytes;
};

struct ActivePictureSize {
    // 0 when only the other item is present.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Judges the 'meta' atom's handler, key table and items, reporting to `handler` (none when empty:
// the results are the same) as warnings and errors with E_MOVVALIDATOR_* codes; a finding never
// throws. The values of the known keys fill the results: the last readable UMID item wins, the
// active size, the last reel name, and the camera-unit and user-defined sets, each created when an
// item needs it and the pointer is empty (a user-defined set then carries the maker's first set
// identifier). Results already filled are continued. Exceptions other than those of a value's own
// conversion (libNALO's set operations, memory) leave the check with the results filled so far.
void checkMovieMetadata(const std::shared_ptr<ErrorHandler>& handler, const std::shared_ptr<MetadataAtom>& meta,
                        std::optional<MovieMetadataUmid>& umid, std::optional<ActivePictureSize>& activeSize,
                        std::optional<std::string>& reelName, std::shared_ptr<CameraUnitMetadata>& cameraUnit,
                        std::shared_ptr<UserDefinedAcquisitionMetadata>& userDefinedSet);

// Whether a list follows the recommended key order; warns once ("<listName> are not in the
// recommended order") and then checks nothing more.
struct RecommendedOrderCheck {
    explicit RecommendedOrderCheck(std::string name) : listName(std::move(name)) {}

    std::string listName;
    // Index into RecommendedMetadataKeyOrder; past its end once the check has warned.
    std::size_t position = 0;
};

// Moves the tracker to `itemName` when the recommended order lists it; a name listed before the
// tracker's position warns E_MOVVALIDATOR_ATOM_ORDER. Nothing happens without a handler.
void checkRecommendedOrder(RecommendedOrderCheck& check, const std::string& itemName,
                           const std::shared_ptr<ErrorHandler>& handler);

// The label named `text` in `table`, or else the label written in dotted form (parseLabelText).
// Neither throws util::assertion_failure "valid input: " + text.
[[nodiscard]] KLVKey labelFromName(const std::string& text, const MetadataNameTable& table,
                                   const std::locale& locale);

// Sixteen hexadecimal numbers of at most ff joined by dots ("06.0e.2b.34...."), surrounding white
// space allowed, read with `locale`; anything else throws util::assertion_failure "valid input: " +
// text.
[[nodiscard]] KLVKey parseLabelText(const std::string& text, const std::locale& locale);

} // namespace movapi
