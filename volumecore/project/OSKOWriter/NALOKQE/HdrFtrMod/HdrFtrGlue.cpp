// The writer-side glue of the header and footer library.
#include <HdrFtrMod/HdrFtrGlue.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

#include <sys/mman.h>

#include <NALOKQE/PictureManager.h>
#include <NALOKQE/RecordingContext.h>
#include <NALOKQE/WriterUtil.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

#include "idx/idx_format.h"
#include "idx/idx_parse.h"
#include "mehf/mxf_common.h"
#include "mehf/xds_meta_init.h"
#include "metalib/xml_memutils.h"

#define HF_WIDEN2(x) L##x
#define HF_WIDEN(x) HF_WIDEN2(x)
#define HF_ERROR(...) \
    OSKOLogger::WriteLog(4, OSKOLogger::LOG_LEVEL_ERROR, 0, HF_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)
#define HF_INFO(...) \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_INFO, 0, HF_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)

namespace {

constexpr std::int32_t kPackSize = 512;

// The state of a recording nothing bound: the process's default, zero at load time.
HdrFtrState g_unboundState;

// The bound recording's state, else the default.
HdrFtrState& state()
{
    RecordingContext* const recording = Util::boundRecording();
    return recording ? *recording->hdrFtr : g_unboundState;
}

// A step of the incoming header or footer analysis: true when it passed; a failure records the
// step's error identifier and is logged with the library call's name.
bool stepPassed(std::int32_t result, const util::uuid& id, const wchar_t* call)
{
    if (!mehfResultFailed(result))
        return true;
    tamo::vantrel::VNTErrorCache::setLastError(id);
    HF_ERROR(L"%ls error:%d", call, result);
    return false;
}

// An area of the record over caller bytes; false when the size does not fit its 32-bit field.
bool setImportArea(std::uint8_t* data, unsigned long size)
{
    if (size > static_cast<unsigned long>(std::numeric_limits<std::int32_t>::max()))
        return false;
    state().mehfInfo.hd_ft_area = _MetaArea{data, static_cast<std::int32_t>(size)};
    return true;
}

bool allZero(const std::uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

// The metadata libraries' reports, as debug lines of the logger (off unless its settings ask).
#define HF_METALIB_DEBUG(...) OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_DEBUG, 0, nullptr, nullptr, 0, __VA_ARGS__)

int metaLibDebugReport(const char* message, unsigned long opt0, unsigned long opt1, unsigned long opt2,
    unsigned long opt3, unsigned long opt4, const char* file, int line)
{
    HF_METALIB_DEBUG(L"MetaLib LOG:%hs opt0:%08lx opt1:%08lx opt2:%08lx opt3:%08lx opt4:%08lx File:%hs Line:%d",
        message ? message : "", opt0, opt1, opt2, opt3, opt4, file ? file : "", line);
    return 0;
}

int metaLibErrorReport(const char* message, unsigned long opt0, unsigned long opt1, unsigned long opt2,
    const char* file, int line)
{
    HF_METALIB_DEBUG(L"MetaLib ERR:%hs opt0:%08lx opt1:%08lx opt2:%08lx File:%hs Line:%d", message ? message : "",
        opt0, opt1, opt2, file ? file : "", line);
    return 0;
}

int metaLibPrint(const char* format, va_list arguments)
{
    char text[1024];
    const int written = std::vsnprintf(text, sizeof text, format, arguments);
    if (written < 0)
        HF_METALIB_DEBUG(L"MetaLib LOG:Error:VSPRINTF()%d", written);
    else
        HF_METALIB_DEBUG(L"MetaLib LOG:%hs", text);
    return 0;
}

// Two 32-bit values, then "Opt " and "2.00" as UTF-16BE.
const XdsMetaProduct kProduct = {1, 0x0305, {0, 'O', 0, 'p', 0, 't', 0, ' '}, {0, '2', 0, '.', 0, '0', 0, '0'}};

// The libraries' working memory, mapped on first use. Pages are given on first touch, as for a static
// array, but the leak checker of a sanitizer build does not scan 128 MiB of globals at each exit.
void* mapArena()
{
    void* arena = ::mmap(nullptr, MetaLibInitializer::kArenaSize, PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return arena == MAP_FAILED ? nullptr : arena;
}

} // namespace

bool mehfResultFailed(std::int32_t result)
{
    return result < kMehfWarningFloor;
}

MetaLibInitializer::MetaLibInitializer()
{
    // A fresh mapping is already zero; this runs once per process. Clearing it again would fault in
    // every page of the arena, used or not. Without an arena every allocation of the libraries fails.
    void* arena = mapArena();
    if (!arena)
        HF_ERROR(L"initMetaLib: no memory for the arena of 0x%X bytes", static_cast<unsigned>(kArenaSize));
    (void)xdsMetaInit(arena, arena ? kArenaSize : 0, &kProduct);
    HF_INFO(L"initMetaLib: 0x%X", static_cast<unsigned>(kArenaSize));
    // Every report of the libraries goes to the logger: without a hook they print on standard output.
    const XdsMetaLogFuncs hooks = {metaLibDebugReport, metaLibErrorReport, metaLibPrint};
    xdsMetaLogInit(&hooks);
    // Zorv recordings are accepted, Zorv 720p ones are not.
    idxEnableZorvRec(2);
    idxEnableZorv720Rec(1);
    // An index is read with the most clips a volume of any medium lists, unless the program chose
    // a limit before.
    if (OSKO_IDX_MAX_CLIP_NUM == 0)
        OSKO_IDX_MAX_CLIP_NUM = Util::kMostClipsOfAVolume;
    m_ready = arena != nullptr;
}

MetaLibInitializer& MetaLibInitializer::getInstance()
{
    static MetaLibInitializer* instance = new MetaLibInitializer();
    return *instance;
}

MetaLibInitializer& initMetaLib()
{
    return MetaLibInitializer::getInstance();
}

bool Util::startMetaLibraries()
{
    return initMetaLib().ready();
}

void MetalibDumpFree()
{
    xmlDumpFree();
}

_MehfInfo* __GetMehfInfo()
{
    return &state().mehfInfo;
}

void setGmTime(struct tm* out)
{
    const std::time_t now = std::time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    if (out)
        *out = utc;
    state().mehfInfo.gm_time = utc;
}

unsigned long __Create_Separated_HdrFtr(int kind, int headerOrFooter, std::uint8_t* buffer, int channel,
    MetaArea& gmArea, int rtKind, bool keepAudioUmid)
{
    if (!buffer)
        return kHdrFtrSize;
    if (kind < HDRFTR_VIDEO || kind > HDRFTR_RTMETA)
        return 0;
    if (kind == HDRFTR_AUDIO && (channel < 0 || channel >= MEHF_AUDIO_MAX))
        return 0;
    HdrFtrState& current = state();
    _MehfInfo& info = current.mehfInfo;

    // The per-essence UMIDs come from the clip UMID, which must have been made.
    if (allZero(current.umidData, UMID_BASIC_SIZE)) {
        HF_ERROR(L"umidCnvClipToSingleMpUmid error:%d", -1);
        return 0;
    }
    UmidCnvRequest request;
    std::memset(&request, 0, sizeof request);
    request.mehf_mode = info.mehf_mode;
    request.audio_count = info.audio_count;
    std::memcpy(request.clip_umid, current.umidData, UMID_BASIC_SIZE);
    std::memcpy(request.new_umid, current.umidData, UMID_BASIC_SIZE);
    std::uint8_t derived[2 + UMID_CNV_MAX_AUDIO][UMID_BASIC_SIZE];
    std::memset(derived, 0, sizeof derived);
    const std::int32_t converted = umidCnvClipToSingleMpUmid(&request, derived);
    if (converted != 0) {
        HF_ERROR(L"umidCnvClipToSingleMpUmid error:%d", converted);
        return 0;
    }
    std::memcpy(info.video_umid, derived[0], UMID_BASIC_SIZE);
    for (int i = 0; i < MEHF_AUDIO_MAX; ++i)
        std::memcpy(info.audio_umid[i], derived[2 + i], UMID_BASIC_SIZE);
    std::memcpy(info.proxy_umid, derived[1], UMID_BASIC_SIZE);
    if (keepAudioUmid)
        std::memcpy(info.audio_umid[0], info.umid, UMID_BASIC_SIZE); // the incoming file's

    const _MetaArea area{buffer, static_cast<std::int32_t>(kHdrFtrSize)};
    _MetaArea* target = nullptr;
    switch (kind) {
    case HDRFTR_VIDEO:
        target = &info.video_area;
        break;
    case HDRFTR_AUDIO:
        target = &info.audio_area[channel];
        break;
    case HDRFTR_SUBSTREAM:
        target = &info.proxy_area;
        break;
    default:
        target = &info.rt_area;
        info.rt_type = rtKind;
        break;
    }
    *target = area;
    const bool makeHeader = headerOrFooter == 1 || kind == HDRFTR_RTMETA;
    const std::int32_t result = makeHeader ? mehfAsCreateHeader(0, &info) : mehfAsCreateFooter(0, &info);
    *target = _MetaArea{nullptr, 0};
    if (result != 0) {
        if (makeHeader)
            HF_ERROR(L"mehfAsCreateHeader error:%d", result);
        else
            HF_ERROR(L"mehfAsCreateFooter error:%d", result);
    }
    if (kind == HDRFTR_RTMETA && info.gmeta_area.size > 0)
        gmArea = info.gmeta_area;
    return result == 0 ? kHdrFtrSize : 0;
}

int __MxfHpHmAnalyze(UmidMode mode, std::uint8_t* data, unsigned long length)
{
    HdrFtrState& current = state();
    current.headerAnalysed = true;
    _MehfInfo& info = current.mehfInfo;
    current.headerArea = _MetaArea{nullptr, 0};
    const std::size_t from = offsetof(_MehfInfo, mehf_mode);
    std::memset(reinterpret_cast<std::uint8_t*>(&info) + from, 0, sizeof info - from);
    info.mehf_mode = mode == 2 ? MEHF_PUT_UNCHG : MEHF_PUT_CHG;

    if (!data || length < static_cast<unsigned long>(kPackSize) || !setImportArea(data, kPackSize)) {
        stepPassed(MEHF_HI_PAR, E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHPP_HDR, L"mehfAsImportParseHpp");
        return 0;
    }
    UmidRequest request;
    std::memset(&request, 0, sizeof request);
    request.mode = mode;
    request.fps = info.fps;
    const std::int32_t created = umidCreUmid32I1394(0, info.new_umid, &request);
    if (created != 0) {
        // Never an all-zero UMID: the analysis fails.
        tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHPP_HDR);
        HF_ERROR(L"umidCreUmid32I1394 error:%d", created);
        return 0;
    }

    std::int32_t result = mehfAsImportParseHpp(0, &info);
    if (!stepPassed(result, E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHPP_HDR, L"mehfAsImportParseHpp"))
        return 0;
    if (!setImportArea(data + kPackSize, length - kPackSize)) {
        stepPassed(MEHF_HI_PAR, E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHDRMTDIDX_HDR, L"mehfAsImportParseHdrMtdIdx");
        return 0;
    }
    current.headerArea = info.hd_ft_area;
    result = mehfAsImportParseHdrMtdIdx(0, &info);
    if (!stepPassed(result, E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHDRMTDIDX_HDR, L"mehfAsImportParseHdrMtdIdx"))
        return 0;
    result = mehfAsJudgeParseHeaderNrt(0, 0, &info);
    if (!stepPassed(result, E_OSKO_BAREDRIVE_MEHFASJUDGEPARSEHEADERNRT_HDR, L"mehfAsJudgeParseHeaderNrt"))
        return 0;
    return 1;
}

int __MxfFpFmAnalyze(UmidMode mode, std::uint8_t* data, unsigned long length)
{
    HdrFtrState& current = state();
    if (!current.headerAnalysed)
        return 0;
    _MehfInfo& info = current.mehfInfo;
    if (!data || length < static_cast<unsigned long>(kPackSize) || !setImportArea(data, kPackSize)) {
        stepPassed(MEHF_HI_PAR, E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHPP_FTR, L"mehfAsImportParseFpp");
        return 0;
    }
    std::int32_t result = mehfAsImportParseFpp(0, &info);
    if (!stepPassed(result, E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHPP_FTR, L"mehfAsImportParseFpp"))
        return 0;

    // What the footer metadata is compared with: the values of the header analysis.
    MehfClipInfo clip;
    std::memset(&clip, 0, sizeof clip);
    clip.mehf_mode = mode == 2 ? MEHF_PUT_UNCHG : MEHF_PUT_CHG;
    std::memcpy(clip.umid, info.umid, sizeof clip.umid);
    clip.duration = info.duration;
    clip.begin_offset_frame = info.begin_offset_frame;
    clip.fps = info.fps;
    clip.video_codec = info.video_codec;
    clip.video_aspect_ratio = info.video_aspect_ratio;
    clip.audio_count = info.audio_essence_descriptor_count;
    std::memcpy(clip.audio_quantization_bits, info.audio_quantization_bits, sizeof clip.audio_quantization_bits);
    clip.rt_type = current.rtKind != 0 ? current.rtKind : 1;

    // A closed incomplete footer carries no metadata to compare.
    const MxfImpPartitionState& footer = info.unimod.strmod.mxf_imp_mod.data[1].partition;
    if (length <= static_cast<unsigned long>(kPackSize) || footer.status == 2)
        return 1;

    if (!setImportArea(data + kPackSize, length - kPackSize)) {
        stepPassed(MEHF_HI_PAR, E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHDRMTDIDX_FTR, L"mehfAsImportParseFtrMtdIdx");
        return 0;
    }
    result = mehfAsImportParseFtrMtdIdx(0, &info, clip);
    if (!stepPassed(result, E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHDRMTDIDX_FTR, L"mehfAsImportParseFtrMtdIdx"))
        return 0;
    result = mehfAsJudgeParseFooterNrt(0, 0, &info);
    if (!stepPassed(result, E_OSKO_BAREDRIVE_MEHFASJUDGEPARSEHEADERNRT_FTR, L"mehfAsJudgeParseFooterNrt"))
        return 0;
    return 1;
}

int __GetNRTMetaAry(MetaArea& out)
{
    HdrFtrState& current = state();
    const _MehfInfo& info = current.mehfInfo;
    std::uint8_t* const item = info.xml_adrs[0];
    if (!item || info.xml_count <= 0)
        return 0;
    // The key and the value must lie within the analysed header metadata.
    const std::uint8_t* const begin = current.headerArea.adrs;
    const std::uint8_t* const end = begin ? begin + current.headerArea.size : nullptr;
    if (!begin || item < begin || end - item < 17)
        return 0;
    MetaArea value{nullptr, 0};
    const std::int32_t length = mxfGetKLValuePos(item, &value);
    if (length < 0 || !value.adrs || value.adrs < item || value.adrs > end || end - value.adrs < length)
        return 0;
    out.adrs = value.adrs;
    out.size = length;
    return 1;
}

int __JudgeGenMeta(MetaArea& gm, MehfClipInfo& clipInfo, MetaArea& out)
{
    HdrFtrState& current = state();
    if (!gm.adrs || gm.size == 0)
        return -1;
    current.mehfInfo.gmeta_area = gm;
    std::int32_t result = mehfAsImportParseGenMtd(0, &current.mehfInfo, clipInfo);
    if (mehfResultFailed(result)) {
        HF_ERROR(L"mehfAsImportParseGenMtd error:%d", result);
        return -1;
    }
    result = mehfAsJudgeParseGeneralNrt(0, 0, &current.mehfInfo);
    if (mehfResultFailed(result)) {
        HF_ERROR(L"mehfAsJudgeParseGeneralNrt error:%d", result);
        return -1;
    }
    out = gm;
    return 0;
}

bool finalizeMehfInfo(unsigned long long duration)
{
    const std::int32_t result = mehfAsUpdateMdtKlv(0, &state().mehfInfo, static_cast<std::int64_t>(duration), 1);
    if (mehfResultFailed(result)) {
        HF_ERROR(L"mehfAsUpdateMdtKlv error:%d", result);
        return false;
    }
    return true;
}

void __SetRTType(const _MetaRMetaKind& kind)
{
    state().rtKind = kind;
}

void __SetAplMetaInfo(const UmidOwnShip* owner)
{
    if (owner)
        state().owner = *owner;
}

int __CreateUmid(_MetaFps fps)
{
    HdrFtrState& current = state();
    std::memset(&current.umidInfo, 0, sizeof current.umidInfo);
    std::memset(current.umidData, 0, sizeof current.umidData);
    (void)umidNewInfoSetParam(&current.umidInfo, fps, 2, 0, 0, 1, 0);
    current.umidInfo.fps = fps;
    static_assert(sizeof current.umidInfo.who == sizeof current.owner.word, "owner information is 12 bytes");
    std::memcpy(current.umidInfo.who, current.owner.word, sizeof current.umidInfo.who);
    UmidZone zone{};
    (void)umidGenGetLocaltimeAndTimezone(&current.umidInfo.local_time, &zone);
    current.umidInfo.tz_code = zone.code;
    current.umidInfo.tz_minutes = zone.minutes;
    (void)umidGenCaseInit(&current.umidInfo);
    if (umidGenCase3(&current.umidInfo, current.umidData) == 0 ||
        umidGenCase5(&current.umidInfo, current.umidData) == 0) {
        // Never leave a half-made clip UMID behind.
        std::memset(current.umidData, 0, sizeof current.umidData);
        return -1;
    }
    return 0;
}

void __GetClipUmid(std::uint8_t* out, unsigned long length)
{
    if (!out || length < UMID_BASIC_SIZE)
        return;
    std::memcpy(out, state().umidData, UMID_BASIC_SIZE);
    out[12] = UMID_LENGTH_BASIC;
}

int umidCreateBodyNew(std::uint8_t* out, std::uint8_t* source, unsigned count, _MetaFps, UmidMode mode)
{
    HdrFtrState& current = state();
    current.umidInfo.step = count;
    current.umidInfo.mode = mode;
    const std::int32_t kind = source ? umidInspectBodyUmid(source) : 0;
    if (kind == UMID_BASIC_SIZE || kind == UMID_EXTEND_SIZE) {
        std::uint8_t local[UMID_EXTEND_SIZE] = {};
        std::memcpy(local, source, static_cast<std::size_t>(kind));
        const int result = umidGenCase4(&current.umidInfo, local);
        if ((source[11] & 0x0F) == 0x0F)
            std::memcpy(local + 16, current.umidData + 16, 16);
        std::memcpy(out, local, static_cast<std::size_t>(kind));
        return result;
    }
    std::memcpy(out, current.umidData, UMID_BASIC_SIZE);
    return umidGenCase5(&current.umidInfo, out);
}

int __umidCreateBodyNew(std::uint8_t* out, std::uint8_t* source, unsigned count, _MetaFps, UmidMode mode)
{
    return umidCreateBodyNew(out, source, count, 0, mode);
}

void ultoubLittle(unsigned long value, std::uint8_t* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The snap clock of the clip UMID (1/49,700 s units since UTC midnight, plus the UMIDs made before
// it in that second), least significant byte first: the material number's time of this recording.
void getUnitCount(std::uint8_t* out)
{
    std::memcpy(out, state().umidData + 16, 4);
}

void __getUnitCount(std::uint8_t* out)
{
    getUnitCount(out);
}

void resetHdrFtrStateForTest()
{
    state() = HdrFtrState();
}
