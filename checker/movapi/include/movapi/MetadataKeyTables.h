// The QuickTime metadata keys the movie metadata check knows, and the name tables of its label values.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <klvmxf/KLVKey.h>

namespace movapi {

// The maker's reverse-domain prefix: custom-colour values begin with it and a dot, and it leads the
// maker's UMID key.
inline constexpr std::string_view MAKER_REVERSE_DOMAIN_PREFIX = "com.tamo";
// The maker's department word in its UMID key.
inline constexpr std::string_view MAKER_DEPARTMENT_WORD = "tamopro";

// Every key the check knows, namespace first, in the recommended order.
extern const std::array<std::string_view, 17> RecommendedMetadataKeyOrder;

struct NamedLabel {
    const char* name;
    KLVKey label;
};

// A table of (name, label) rows; names and labels are unique within a table. The same name may stand
// in several tables for different labels.
struct MetadataNameTable {
    const NamedLabel* rows;
    std::size_t size;

    // The label of the row named exactly `name` (case and blanks count); empty when there is none.
    [[nodiscard]] std::optional<KLVKey> find(const std::string& name) const;
};

// Transfer characteristics (59 rows), colour primaries (20 rows), coding equations (7 rows).
extern const MetadataNameTable GammaEquation;
extern const MetadataNameTable ColourPrimaries;
extern const MetadataNameTable CodingEquations;

// The maker's private transfer-characteristic label 06.0E.2B.34.04.01.01.06.0E.06.04.01.01.01.g.i.
[[nodiscard]] constexpr KLVKey privateTransferCharacteristic(unsigned char group, unsigned char index)
{
    return KLVKey{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, group, index};
}

} // namespace movapi
