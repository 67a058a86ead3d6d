// The movie metadata check's key list and name tables, constant from load on.
#include "movapi/MetadataKeyTables.h"

#include <klvmxf/CodingEquationsKeys.h>
#include <klvmxf/TransferCharacteristicsKeys.h>
#include <klvmxf/labels/ColourPrimariesKeys.h>
#include <klvmxf/labels/TamoKeys.h>

namespace movapi {

namespace {

// Holds the fixed vocabulary of the metadata check: an ordered list of metadata keys, and tables
// that turn a name found in a movie into the KLV label it stands for. The rows are compile-time
// arrays private to this code, and the exported tables are only a pointer and a length over them,
// searched by find from the top. An array's size is written by hand, so adding a row means raising
// it too: a size too small does not compile, while one too large silently adds rows with no name.
constexpr KLVKey P(unsigned char group, unsigned char index) { return privateTransferCharacteristic(group, index); }

// Names of groups 02, 03 (01 to 04, 09), 05 (02) and 07 (04) are this system's own, neutral ones.
constexpr std::array<NamedLabel, 59> GAMMA_EQUATION_ROWS{{
    {"rec709",        BT709_TRANSFER_CHARACTERISTICS},
    {"smpte240m",     SMPTE240M_TRANSFER_CHARACTERISTICS},
    {"scene-linear",  LINEAR_TRANSFER_CHARACTERISTICS},
    {"rec709-xvycc",  XVYCC_TRANSFER_CHARACTERISTICS},
    {"rec2020",       BT2020_TRANSFER_CHARACTERISTICS},
    {"smpte2084",     PQ_TRANSFER_CHARACTERISTICS},
    {"rec2100-hlg",   HLG_TRANSFER_CHARACTERISTICS},
    {"iec61966-srgb", IEC61966_SRGB_TRANSFER_CHARACTERISTICS},
    // Standard-definition curves.
    {"sd-std-x35",    P(0x01, 0x01)},
    {"sd-j-ek-x45",   P(0x01, 0x02)},
    {"sd-us-c-x35",   P(0x01, 0x03)},
    {"sd-bbc-x50",    P(0x01, 0x06)},
    {"sd-std-x40",    P(0x01, 0x07)},
    {"sd-analog-cam", P(0x01, 0x08)},
    {"sd-ik-hl-v55",  P(0x01, 0x09)},
    {"unknown-std",   P(0x01, 0x7F)},
    // The maker's curve-code family.
    {"curve-code-1",  P(0x02, 0x01)},
    {"curve-code-2",  P(0x02, 0x02)},
    {"curve-code-3",  P(0x02, 0x03)},
    {"curve-code-4",  P(0x02, 0x04)},
    {"curve-code-5",  P(0x02, 0x05)},
    {"curve-code-6",  P(0x02, 0x06)},
    {"curve-code-7",  P(0x02, 0x07)},
    {"curve-code-8",  P(0x02, 0x08)},
    // Cine and film curves.
    {"cine-1",        P(0x03, 0x01)},
    {"cine-2",        P(0x03, 0x02)},
    {"cine-3",        P(0x03, 0x03)},
    {"cine-4",        P(0x03, 0x04)},
    {"kodak5248",     P(0x03, 0x05)},
    {"kodak5245",     P(0x03, 0x06)},
    {"kodak5293",     P(0x03, 0x07)},
    {"kodak5296",     P(0x03, 0x08)},
    {"film-camera",   P(0x03, 0x09)},
    // User curves.
    {"user1",         P(0x04, 0x01)},
    {"user2",         P(0x04, 0x02)},
    {"user3",         P(0x04, 0x03)},
    {"user4",         P(0x04, 0x04)},
    {"user5",         P(0x04, 0x05)},
    {"user6",         P(0x04, 0x06)},
    {"user7",         P(0x04, 0x07)},
    {"user8",         P(0x04, 0x08)},
    {"user9",         P(0x04, 0x09)},
    // Log and look curves.
    {"t-curv",        P(0x05, 0x01)},
    {"log-camera",    P(0x05, 0x02)},
    {"rec709-180",    P(0x05, 0x03)},
    {"rec709-800",    P(0x05, 0x04)},
    {"cineon-log",    P(0x05, 0x06)},
    {"asc-cdl",       P(0x05, 0x07)},
    {"t-curv2",       P(0x05, 0x08)},
    {"aces-proxy",    P(0x05, 0x09)},
    {"pylora-std",    P(0x06, 0x01)},
    {"pylora-still",  P(0x06, 0x02)},
    {"t-curv3",       P(0x06, 0x04)},
    {"t-curv3-cine",  P(0x06, 0x05)},
    {"pylora-cine1",  P(0x07, 0x01)},
    {"pylora-cine2",  P(0x07, 0x02)},
    {"t-curv3-hlg",   P(0x07, 0x04)},
    {"t-tonal",       P(0x07, 0x05)},
    {"aces-cct",      P(0x07, 0x06)},
}};

// Names are unique only within one table: "rec709" and "user1" are also rows of the gamma table,
// with other labels, so a caller must search the table that belongs to the key. "unknown" is an
// ordinary row with its own label and is not the same as a name that is not found. A name without
// a registered label keeps its row so that find still recognises it.
constexpr std::array<NamedLabel, 20> COLOUR_PRIMARIES_ROWS{{
    {"default",      TAMO_COLOUR_PRIMARIES_7F00},
    {"rec709",       BT709_COLOUR_PRIMARIES},
    {"rec2020",      BT2020_COLOUR_PRIMARIES},
    {"t-span",       TAMO_COLOUR_PRIMARIES_0103},
    {"t-span3",      TAMO_COLOUR_PRIMARIES_0104},
    {"t-span3-cine", TAMO_COLOUR_PRIMARIES_0105},
    {"bku3100-wbc",  TAMO_COLOUR_PRIMARIES_0201},
    {"aces-ap0",     COLOUR_PRIMARIES_07},
    {"aces-ap1",     KLVKey{}}, // no registered label
    {"p3d65",        P3D65_COLOUR_PRIMARIES},
    {"user1",        TAMO_COLOUR_PRIMARIES_0401},
    {"user2",        TAMO_COLOUR_PRIMARIES_0402},
    {"user3",        TAMO_COLOUR_PRIMARIES_0403},
    {"user4",        TAMO_COLOUR_PRIMARIES_0404},
    {"user5",        TAMO_COLOUR_PRIMARIES_0405},
    {"user6",        TAMO_COLOUR_PRIMARIES_0406},
    {"user7",        TAMO_COLOUR_PRIMARIES_0407},
    {"user8",        TAMO_COLOUR_PRIMARIES_0408},
    {"user9",        TAMO_COLOUR_PRIMARIES_0409},
    {"unknown",      TAMO_COLOUR_PRIMARIES_017F},
}};

// The spelling differs from the other tables in places: "rec2020" is a row of the gamma and the
// primaries tables, but here only "rec2020ncl" matches and "rec2020" finds nothing.
constexpr std::array<NamedLabel, 7> CODING_EQUATIONS_ROWS{{
    {"default",    TAMO_CODING_EQUATIONS_7F00},
    {"rec601",     BT601_CODING_EQUATIONS},
    {"rec709",     BT709_CODING_EQUATIONS},
    {"smpte240m",  SMPTE240M_CODING_EQUATIONS},
    {"gbr-direct", GBR_CODING_EQUATIONS},
    {"rec2020ncl", BT2020_CODING_EQUATIONS},
    {"unknown",    TAMO_CODING_EQUATIONS_017F},
}};

} // namespace

// Position matters in this list, so a new key belongs at its place in the order and not simply at
// the end. Each entry is the key's four-character namespace, a colon and the key text; the keys
// atom stores the namespace and the text apart, so they have to be joined in this form before
// comparing. The views point at string literals, which live as long as the program.
const std::array<std::string_view, 17> RecommendedMetadataKeyOrder{{
    "mdta:com.apple.proapps.clipID",
    "mdta:com.tamo.tamopro.mxf.umid", // prefix, department word, ".mxf.umid"
    "mdta:com.apple.proapps.reel",
    "mdta:com.apple.proapps.customcolor",
    "mdta:org.smpte.mxf.picturedescriptor.activewidth",
    "mdta:org.smpte.mxf.picturedescriptor.activeheight",
    "mdta:org.smpte.rdd18.camera.capturegammaequation",
    "mdta:org.smpte.rdd18.camera.capturecolorprimaries",
    "mdta:org.smpte.rdd18.camera.codingequations",
    "mdta:org.smpte.rdd18.camera.exposureindexofphotometer",
    "mdta:org.smpte.rdd18.camera.isosensitivity",
    "mdta:org.smpte.rdd18.camera.autowhitebalancemode",
    "mdta:org.smpte.rdd18.camera.whitebalance",
    "mdta:org.smpte.rdd18.camera.gammaforcdl",
    "mdta:org.smpte.rdd18.monitoring.effectivemarkeraspectratio",
    "mdta:org.smpte.rdd18.monitoring.basecurve",
    "mdta:org.smpte.rdd18.monitoring.description",
}};

// These tables do not own their rows. The arrays have static storage, so the pointers stay valid
// for the whole run, and taking the length from the array keeps it in step when rows are added.
const MetadataNameTable GammaEquation{GAMMA_EQUATION_ROWS.data(), GAMMA_EQUATION_ROWS.size()};
const MetadataNameTable ColourPrimaries{COLOUR_PRIMARIES_ROWS.data(), COLOUR_PRIMARIES_ROWS.size()};
const MetadataNameTable CodingEquations{CODING_EQUATIONS_ROWS.data(), CODING_EQUATIONS_ROWS.size()};

// Compares whole names exactly, including case: "rec709" is found in the gamma table, "Rec709" is
// not. The result is a copy of the label, so it does not depend on the table afterwards.
std::optional<KLVKey> MetadataNameTable::find(const std::string& name) const
{
    // A linear scan is enough for tables of at most 59 rows and lets them be grouped by subject
    // instead of sorted. The first match wins, so a second row with the same name would never be
    // reached.
    for (std::size_t i = 0; i < size; ++i)
        if (name == rows[i].name)
            return rows[i].label;
    // An unknown name is an ordinary result and not a failure; the caller must test the optional
    // before using the label.
    return std::nullopt;
}

} // namespace movapi
