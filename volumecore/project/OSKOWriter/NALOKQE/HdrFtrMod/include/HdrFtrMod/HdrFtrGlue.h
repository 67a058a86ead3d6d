// The writer-side glue of the header and footer library: the information record and UMID
// generation state of a recording, the one-time start of the C metadata libraries, the analysis of
// the incoming header and footer, the production of every essence file's header and footer, UMID
// creation and the final metadata KLV. The state is the bound recording's (RecordingContext), else
// the process's default, which serves one unbound recording at a time.
#pragma once

#include <cstdint>
#include <ctime>

#include "mehf/mehf_api.h"
#include "mehf/umid_gen.h"

// An address and a signed 32-bit size.
typedef _MetaArea MetaArea;

// What the glue keeps between the steps of one recording; all zero before its first.
struct HdrFtrState {
    _MehfInfo mehfInfo{};
    UmidInfo umidInfo{};
    std::uint8_t umidData[UMID_EXTEND_SIZE]{};
    UmidOwnShip owner{};
    bool headerAnalysed = false;
    // The incoming header metadata last analysed: the bound of what the import points into.
    _MetaArea headerArea{nullptr, 0};
    _MetaRMetaKind rtKind = 0;
};

// Owns the static 128 MiB arena of the C metadata libraries and starts them; made on first use
// (by any thread: every entry point of the library that needs them asks for it), never destroyed.
// It also sets the index reader's clip limit when the program has set none.
class MetaLibInitializer {
public:
    static constexpr unsigned long kArenaSize = 0x8000000;

    static MetaLibInitializer& getInstance();
    MetaLibInitializer(const MetaLibInitializer&) = delete;
    MetaLibInitializer& operator=(const MetaLibInitializer&) = delete;

    // Whether the arena was mapped: without it every allocation of the libraries fails.
    bool ready() const { return m_ready; }

private:
    MetaLibInitializer();

    bool m_ready = false;
};

// Header or footer kind.
enum HdrFtrKind { HDRFTR_VIDEO = 1, HDRFTR_AUDIO = 2, HDRFTR_SUBSTREAM = 3, HDRFTR_RTMETA = 4 };
constexpr unsigned long kHdrFtrSize = 65536;

// A library result below this is a failure; from it up to 0 a warning, which passes.
constexpr std::int32_t kMehfWarningFloor = -40100;
bool mehfResultFailed(std::int32_t result);

MetaLibInitializer& initMetaLib();
void MetalibDumpFree();

// The size produced (65536, or 0 on failure): a header when headerOrFooter is 1, else a footer
// (kind 4 always makes a header). A null buffer answers 65536 at once. For kind 4, gmArea
// receives the general-metadata area the library left.
unsigned long __Create_Separated_HdrFtr(int kind, int headerOrFooter, std::uint8_t* buffer, int channel,
    MetaArea& gmArea, int rtKind, bool keepAudioUmid);
_MehfInfo* __GetMehfInfo();
// The current UTC time into out and into the record.
void setGmTime(struct tm* out);

// 1 when the incoming header partition (pack, metadata and index) was analysed, 0 after a failure,
// whose error identifier is then recorded.
int __MxfHpHmAnalyze(UmidMode mode, std::uint8_t* data, unsigned long length);
// The same for the footer partition; 0 without a header analysis before.
int __MxfFpFmAnalyze(UmidMode mode, std::uint8_t* data, unsigned long length);
// 1 with the position and length of the value of the non-real-time metadata imported from the
// incoming header, else 0.
int __GetNRTMetaAry(MetaArea& out);
// 0 with out = gm when the general-metadata area parses and judges, else -1.
int __JudgeGenMeta(MetaArea& gm, MehfClipInfo& clipInfo, MetaArea& out);
bool finalizeMehfInfo(unsigned long long duration);
void __SetRTType(const _MetaRMetaKind& kind);
void __SetAplMetaInfo(const UmidOwnShip* owner);

// A new clip UMID in the generation state: 0, or -1 when it could not be made.
int __CreateUmid(_MetaFps fps);
// The clip UMID's first 32 bytes, byte 12 set to the basic-UMID length (length at least 32).
void __GetClipUmid(std::uint8_t* out, unsigned long length);
// A body UMID from source into out (64 bytes): case 4 of a valid source, else case 5 of the clip
// UMID; the generation case's result.
int __umidCreateBodyNew(std::uint8_t* out, std::uint8_t* source, unsigned count, _MetaFps fps, UmidMode mode);
int umidCreateBodyNew(std::uint8_t* out, std::uint8_t* source, unsigned count, _MetaFps fps, UmidMode mode);
// The generation state's unit count, the snap clock of the clip UMID (its bytes 16-19), into
// out[0..3], least significant byte first.
void getUnitCount(std::uint8_t* out);
void __getUnitCount(std::uint8_t* out);
void ultoubLittle(unsigned long value, std::uint8_t* out);

// Clears the record, flags and UMID state in use (the bound recording's, else the default): for
// tests, as at load time.
void resetHdrFtrStateForTest();
