// M01.XML bindings of a clip.
#include <NRTFileIO/ClipNRTMetaBindings.h>

#include <cstdio>
#include <cstring>

#include <OSKOCOREAPI/xstring.h>

#include <NRTFileIO/EnumText.h>
#include <NRTFileIO/IndexNALOAttributes.h>
#include <NRTFileIO/LtcTableAttributes.h>

namespace {

using Snapshot = StructNALOKQEMasterMetadataEx;
using Master = StructNALOKQEMasterMetadata;
using Video = MasterMetadata::Video;
using ClipNRTMeta::BodyUmidBasicChangeTable;
using ClipNRTMeta::BodyUmidWhenChangeTable;
using ClipNRTMeta::BodyUmidWhereChangeTable;
using ClipNRTMeta::BodyUmidWhoChangeTable;
using ClipNRTMeta::KlvPacketTable;
using ClipNRTMeta::LtcChangeTable;

// ---------------------------------------------------------------------------------------------
// Status texts, indexed by the status value; null where a value has no text.

const wchar_t* const kLtcStatus[] = {nullptr, L"increment", L"still", L"end", L"increase", L"decrease", L"over"};
// Shared by the basic, where and who tables. A text's position differs between the tables: "over"
// is 3 here, 6 for LTC, 8 for the when table and 4 for KLV, so a status value must not be carried
// from one kind to another.
const wchar_t* const kTriggerStatus[] = {nullptr, L"none", L"start", L"over"};
const wchar_t* const kWhenStatus[] = {nullptr,     L"none",     L"increment", L"still", L"end",
                                      L"irregular", L"increase", L"decrease",  L"over"};
const wchar_t* const kKlvStatus[] = {nullptr, L"none", L"start", L"spot", L"over"};

template <std::size_t N>
void writeStatus(xercesc::DOMElement* element, const wchar_t* name, const wchar_t* const (&texts)[N],
                 std::int32_t status)
{
    // Skips the null at index 0 as well as negative and too large values; the attribute is then
    // left out. With the four-entry trigger table, 3 writes "over" and 4 writes nothing.
    if (status > 0 && static_cast<std::size_t>(status) < N)
        NRTFileIOBinding::setAttributeW(element, name, texts[status]);
}

// Writes the status by its table; only the LTC status reads.
template <class T, std::size_t N, const wchar_t* const (&Texts)[N]>
class StatusAttributeOf : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    // Reading leaves the row's status as it was.
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        // The rows declare status with different types, so it is brought to one integer type
        // before the table lookup. N is part of the template arguments and has to match the
        // table's length for the code to compile.
        writeStatus(element, this->m_name, Texts, static_cast<std::int32_t>(record.status));
    }
};

using BasicStatusAttribute = StatusAttributeOf<BodyUmidBasicChangeTable, 4, kTriggerStatus>;
using WhenStatusAttribute = StatusAttributeOf<BodyUmidWhenChangeTable, 9, kWhenStatus>;
using WhereStatusAttribute = StatusAttributeOf<BodyUmidWhereChangeTable, 4, kTriggerStatus>;
using WhoStatusAttribute = StatusAttributeOf<BodyUmidWhoChangeTable, 4, kTriggerStatus>;
using KlvStatusAttribute = StatusAttributeOf<KlvPacketTable, 5, kKlvStatus>;

// The LTC status: written by its table; a known text reads as its value, any other as 0.
class StatusAttribute : public Attribute<LtcChangeTable> {
public:
    using Attribute<LtcChangeTable>::Attribute;
    // Looks the text up in the same table that toXML writes from, so a written status reads back
    // as the same value; "end", for example, gives 3.
    void fromXML(const XMLCh* value, LtcChangeTable& record) override
    {
        record.status = 0;
        // Starts at 1 because entry 0 is null and cannot be compared. The bound 7 is the length of
        // kLtcStatus and has to grow with it.
        for (std::int32_t status = 1; status < 7; ++status) {
            if (NRTFileIOBinding::isSameName(kLtcStatus[status], value)) {
                record.status = status;
                return;
            }
        }
    }
    void toXML(xercesc::DOMElement* element, const LtcChangeTable& record, std::size_t) override
    {
        writeStatus(element, m_name, kLtcStatus, record.status);
    }
};

// Write-only: the length byte L and L value bytes (at most N bytes) in hexadecimal.
template <class T, std::size_t N, unsigned char (T::*M)[N]>
class AttributeSizeHex : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        const unsigned char* bytes = record.*M;
        // Limits the length byte to what the array can hold. With N = 236, a length byte of 16
        // writes 17 bytes, one of 255 is cut to 235 and writes the full 236, and one of 0 writes
        // the length byte alone.
        const std::size_t last = bytes[0] < N - 1 ? bytes[0] : N - 1;
        NRTFileIOBinding::writeHex(element, this->m_name, bytes, last + 1);
    }
};

// Write-only: a header text followed by the field's text up to its terminator, untrimmed.
template <class T, std::size_t N, char (T::*M)[N]>
class AttributeASCII_Header : public Attribute<T> {
public:
    // Keeps the header pointer without copying the text, so the text must outlive the attribute; a
    // string literal does.
    AttributeASCII_Header(const wchar_t* name, const wchar_t* header) : Attribute<T>(name), m_header(header) {}
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        // This helper wants a narrow attribute name, hence the conversion of m_name. The temporary
        // string lives until the call has returned.
        setAttributeASCII<N>(element, xercesc_x::w2x(this->m_name).c_str(), record.*M, m_header);
    }

private:
    const wchar_t* m_header;
};

// Used as a template argument, this lets "tcFps" and "halfStep" be bound to the snapshot while the
// rate itself comes from its video part.
FpsType snapshotRate(const Snapshot& record) { return record.masterMeta.video.fps; }
using TcFpsNALOAttribute = TcFpsAttributeOf<Snapshot, snapshotRate>;
using HalfStepNALOAttribute = HalfStepAttributeOf<Snapshot, snapshotRate>;

class TypicalUbitNALOvalueAttribute : public AttributeHexBase<Snapshot, 8> {
public:
    using AttributeHexBase<Snapshot, 8>::AttributeHexBase;
    // The snapshot side is written and not read; reading the user bits goes through
    // typicalUbitRoot and its own record type near the end.
    void fromXML(const XMLCh*, Snapshot&) override {}
    unsigned char* get(Snapshot&) override { return nullptr; }
    const unsigned char* get(const Snapshot& record) override { return record.typicalUbit; }
};

// Writes the text a conversion gives, or no attribute when it throws.
template <class Convert>
void setConverted(xercesc::DOMElement* element, const wchar_t* name, Convert convert)
{
    const wchar_t* text = nullptr;
    // Just the conversion stands inside the try, so an int thrown by it means "no text" and the
    // attribute is omitted. Exceptions of other types, and those from setting the attribute, reach
    // the caller.
    try {
        text = convert();
    } catch (int) {
        return;
    }
    NRTFileIOBinding::setAttributeW(element, name, text);
}

class VideoCodecNALOAttribute : public Attribute<Video> {
public:
    using Attribute<Video>::Attribute;
    void fromXML(const XMLCh*, Video&) override {}
    void toXML(xercesc::DOMElement* element, const Video& record, std::size_t) override
    {
        // A codec without text leaves "videoCodec" out and the writing goes on, whereas the
        // geometry attributes below throw for a codec they don't know.
        setConverted(element, m_name, [&] { return VideoCodecToXML(record.type); });
    }
};

class FormatFpsNALOAttribute : public Attribute<Video> {
public:
    using Attribute<Video>::Attribute;
    void fromXML(const XMLCh*, Video&) override {}
    void toXML(xercesc::DOMElement* element, const Video& record, std::size_t) override
    {
        setConverted(element, m_name, [&] { return FpsToXML(record.fps); });
    }
};

// Picture geometry by codec: width, and height (0 where it depends on the rate, D-10 only).
struct PictureSize {
    // Null when the codec has no known geometry; the "pixel" attribute then throws.
    const wchar_t* pixel;
    // Null for an unknown codec, and also for a D-10 codec whose rate gives no height.
    const wchar_t* lines;
};

PictureSize pictureSize(const Video& video)
{
    // Works on the plain number of the codec. A new codec needs a case here, or writing its
    // "VideoLayout" attributes throws.
    switch (static_cast<std::int32_t>(video.type)) {
    case 1: return {L"720", L"480"};
    case 2: return {L"720", L"576"};
    case 3:
    case 4:
    case 5:
        // The width is 720 in each of these cases, while the height follows the rate: rate 1 gives
        // 608 lines and rate 2 gives 512. For another rate the width is still returned but the
        // height is null, so "pixel" can be written and "numOfVerticalLine" throws.
        if (video.fps == 1)
            return {L"720", L"608"};
        if (video.fps == 2)
            return {L"720", L"512"};
        return {L"720", nullptr};
    case 6:
    case 8:
    case 9:
    case 10:
    case 25: return {L"1440", L"1080"};
    // These codecs count 540 lines, half of 1080: codec 6 gives 1440 by 1080, codec 7 gives 1440
    // by 540.
    case 7:
    case 11:
    case 12:
    case 13: return {L"1440", L"540"};
    case 14:
    case 15:
    case 17:
    case 22:
    case 26:
    case 27: return {L"1920", L"1080"};
    // The same halving at the full width of 1920.
    case 16:
    case 18: return {L"1920", L"540"};
    case 19:
    case 20:
    case 21:
    case 24:
    case 28: return {L"1280", L"720"};
    // Reached by numbers without a case, such as 0 or 23; both callers turn the nulls into
    // kNotExpressible.
    default: return {nullptr, nullptr};
    }
}

class PixcelNALOAttribute : public Attribute<Video> {
public:
    using Attribute<Video>::Attribute;
    void fromXML(const XMLCh*, Video&) override {}
    void toXML(xercesc::DOMElement* element, const Video& record, std::size_t) override
    {
        const PictureSize size = pictureSize(record);
        // A missing width is an error and not an omitted attribute, so no layout is written with a
        // made-up or absent size.
        if (!size.pixel)
            throw ImplException(NRTFileIOResult::kNotExpressible);
        NRTFileIOBinding::setAttributeW(element, m_name, size.pixel);
    }
};

class NumOfVerticalLineNALOAttribute : public Attribute<Video> {
public:
    using Attribute<Video>::Attribute;
    void fromXML(const XMLCh*, Video&) override {}
    void toXML(xercesc::DOMElement* element, const Video& record, std::size_t) override
    {
        const PictureSize size = pictureSize(record);
        // Checked apart from the width, because a D-10 codec can have a width and no height.
        if (!size.lines)
            throw ImplException(NRTFileIOResult::kNotExpressible);
        NRTFileIOBinding::setAttributeW(element, m_name, size.lines);
    }
};

class AspectRatioNALOAttribute : public Attribute<Video> {
public:
    using Attribute<Video>::Attribute;
    void fromXML(const XMLCh*, Video&) override {}
    void toXML(xercesc::DOMElement* element, const Video& record, std::size_t) override
    {
        wchar_t text[64];
        // Writes the two numbers as they are, without reducing them: 16 and 9 give "16:9". Two
        // 32-bit numbers of up to ten digits, the colon and the terminator need 22 places, well
        // within 64.
        SWPRINTF(text, L"%u:%u", static_cast<unsigned>(record.aspectRatio.numerator),
                 static_cast<unsigned>(record.aspectRatio.denominator));
        NRTFileIOBinding::setAttributeW(element, m_name, text);
    }
};

class NumOfChannelNALOAttribute : public Attribute<Master> {
public:
    using Attribute<Master>::Attribute;
    void fromXML(const XMLCh*, Master&) override {}
    void toXML(xercesc::DOMElement* element, const Master& record, std::size_t) override
    {
        // A 32-bit number needs at most ten digits and a terminator, so 16 places are enough.
        wchar_t text[16];
        SWPRINTF(text, L"%u", static_cast<unsigned>(record.discChNum));
        NRTFileIOBinding::setAttributeW(element, m_name, text);
    }
};

// Channel `index` of the master-metadata part.
class AudioPortNALOAttribute : public Attribute<Master> {
public:
    using Attribute<Master>::Attribute;
    void fromXML(const XMLCh*, Master&) override {}
    // The index is not checked here; AudioRecPortNALOElemnt limits it to the channel count and to
    // 8 before the attributes are written.
    void toXML(xercesc::DOMElement* element, const Master& record, std::size_t index) override
    {
        setConverted(element, m_name, [&] { return AudioPortToXML(record.audioPort[index]); });
    }
};

class AudioCodecNALOAttribute : public Attribute<Master> {
public:
    using Attribute<Master>::Attribute;
    void fromXML(const XMLCh*, Master&) override {}
    void toXML(xercesc::DOMElement* element, const Master& record, std::size_t index) override
    {
        // Uses the same channel index as the port attribute, so the port and the codec of one
        // element belong to the same channel.
        setConverted(element, m_name, [&] { return AudioCodecToXML(record.audioType[index]); });
    }
};

// One element per entry of the snapshot's LTC change table; written only.
class LtcChangeNALOElement : public Element<LtcChangeTable, Snapshot> {
public:
    using Element<LtcChangeTable, Snapshot>::Element;
    // There is no entry to read into, since this element is for writing; LTC tables are read
    // through ltcRoot.
    void* getChildAttributeData(Snapshot&) override { return nullptr; }
    const void* getChild(const Snapshot& parent, std::size_t index) override
    {
        // Null from the first index past the last row, so an empty table has no "LtcChange"
        // elements.
        return index < parent.ltcChangeTable.size() ? &parent.ltcChangeTable[index] : nullptr;
    }
};

// One element per disc channel, each bound to the master-metadata part; written only.
class AudioRecPortNALOElemnt : public Element<Master, Master> {
public:
    using Element<Master, Master>::Element;
    void* getChildAttributeData(Master&) override { return nullptr; }
    const void* getChild(const Master& parent, std::size_t index) override
    {
        // Returns the parent itself for each channel, and the attributes then pick their entry by
        // index. Four channels give elements for 0 to 3; a count of 12 is cut to 8, which keeps
        // the index within the per-channel arrays.
        return index < parent.discChNum && index < 8 ? &parent : nullptr;
    }
};

// ---------------------------------------------------------------------------------------------
// The write tree, leaves first.

AttributeFix<Snapshot> nrtMetaNALOxmlns_lib(L"xmlns:lib", L"urn:schemas-merid:lib:ver.2.00");
// Namespace declarations are written like ordinary attributes with a fixed text; they don't depend
// on the snapshot.
AttributeFix<Snapshot> nrtMetaNALOxmlns_tamo(L"xmlns:tamo", L"urn:schemas-tamo-com:pro:nrtExtention:2003");

using MasterOf = ElementS<Master, Snapshot, &Snapshot::masterMeta>;
using BodyUmidOf = ElementS<MasterMetadata::BodyUmidMetadata, Snapshot, &Snapshot::bodyUmid>;

// 1 TargetMaterial
AttributeHex<Master, 32, &Master::materialPackageUID> targetMaterialNALOumidRef(L"umidRef");
Attribute<Master>* const targetMaterialAttributes[] = {&targetMaterialNALOumidRef};
// MasterOf steps from the snapshot to its masterMeta. That lets attributes bound to the master
// part sit under a root that is bound to the snapshot.
MasterOf TargetMaterialNALO(L"TargetMaterial", targetMaterialAttributes, 1, nullptr, 0);

// 2 Duration
AttributeInt64U<Master, &Master::duration> durationNALOvalue(L"value");
Attribute<Master>* const durationAttributes[] = {&durationNALOvalue};
MasterOf DurationNALO(L"Duration", durationAttributes, 1, nullptr, 0);

// 3 LtcChangeTable
AttributeInt64U<LtcChangeTable, &LtcChangeTable::frameCount> LtcChangeNALOframeCount(L"frameCount");
AttributeHex<LtcChangeTable, 4, &LtcChangeTable::value> LtcChangeNALOvalue(L"value");
StatusAttribute LtcChangeNALOstatus(L"status");
// Shared by the write tree here and by the reader ltcChangeTbl below, and exported at the end. A
// change to this list alters both directions, and the count 3 is repeated at each use.
Attribute<LtcChangeTable>* const ltcChangeAttributes[] = {&LtcChangeNALOframeCount, &LtcChangeNALOvalue,
                                                          &LtcChangeNALOstatus};
LtcChangeNALOElement LtcChangeNALO(L"LtcChange", ltcChangeAttributes, 3, nullptr, 0);
TcFpsNALOAttribute LtcChangeTableNALOtcFps(L"tcFps");
HalfStepNALOAttribute LtcChangeTableNALOHalfStep(L"halfStep");
// Both attributes describe the table as a whole, so they sit on the table element and not on the
// rows; their rate comes through snapshotRate.
Attribute<Snapshot>* const ltcChangeTableAttributes[] = {&LtcChangeTableNALOtcFps, &LtcChangeTableNALOHalfStep};
ElementBase<Snapshot>* const ltcChangeTableChildren[] = {&LtcChangeNALO};
// Leaves the last constructor argument at its default, where the body UMID and KLV tables pass
// false so that they are dropped when empty.
SelfElement<Snapshot> ltcChangeTableNALO(L"LtcChangeTable", ltcChangeTableAttributes, 2, ltcChangeTableChildren, 1);

// 4 CreationDate
AttributeDate<Master, &Master::creationDate> CreationDateNALOvalue(L"value");
Attribute<Master>* const creationDateAttributes[] = {&CreationDateNALOvalue};
MasterOf CreationDateNALO(L"CreationDate", creationDateAttributes, 1, nullptr, 0);

// 5 TypicalUbit
TypicalUbitNALOvalueAttribute TypicalUbitNALOvalue(L"value");
Attribute<Snapshot>* const typicalUbitAttributes[] = {&TypicalUbitNALOvalue};
SelfElement<Snapshot> TypicalUbitNALO(L"TypicalUbit", typicalUbitAttributes, 1, nullptr, 0);

// 6 KeyFrame
AttributeFix<Snapshot> KeyFrameNALOframeCount(L"frameCount", L"0");
// The frame number is a fixed text, so the document names one key frame, at frame 0, whatever the
// clip holds.
Attribute<Snapshot>* const keyFrameAttributes[] = {&KeyFrameNALOframeCount};
SelfElement<Snapshot> KeyFrameNALO(L"KeyFrame", keyFrameAttributes, 1, nullptr, 0);

// 7 to 10 body UMID change tables, omitted when empty: a table element over `bodyUmid` with one
// change element per row (frameCount, value unless the status is 1, status).
template <class Row, std::size_t N, class StatusAttr, std::vector<Row> MasterMetadata::BodyUmidMetadata::*Rows>
struct BodyUmidTableBinding {
    // Builds one whole table binding from two names. The instance stores pointers to its own
    // members, so it must stay where it was built; a copy would still point into the original.
    BodyUmidTableBinding(const wchar_t* tableName, const wchar_t* changeName)
        : frameCount(L"frameCount"),
          value(1, L"value"),
          status(L"status"),
          attributes{&frameCount, &value, &status},
          change(changeName, attributes, 3, nullptr, 0),
          children{&change},
          table(tableName, nullptr, 0, children, 1, false)
    {
    }

    // Members are initialised in the order they are declared, not in the order of the
    // constructor's list. The attributes come first, then the array pointing to them, the change
    // element, its child array and last the table, so keep this order.
    AttributeInt64U<Row, &Row::frameCount> frameCount;
    // The wrapper compares the row's status with 1, which is "none" in the status tables used
    // here, as such a row has no value to show. decltype follows the status type of each kind of
    // row.
    OptionalAttribute<AttributeHex<Row, N, &Row::value>, Row, decltype(Row::status)> value;
    StatusAttr status;
    Attribute<Row>* const attributes[3];
    ElementV<Row, MasterMetadata::BodyUmidMetadata, Rows> change;
    ElementBase<MasterMetadata::BodyUmidMetadata>* const children[1];
    // BodyUmidOf steps from the snapshot to its bodyUmid part, so this member can stand directly
    // among the root's children.
    BodyUmidOf table;
};

// The number is the size of the row's value array and must match its declaration. The basic part
// has 32 bytes; the when, where and who parts below have 8, 12 and 12, which add up to the other
// 32 of an extended 64-byte UMID.
BodyUmidTableBinding<BodyUmidBasicChangeTable, 32, BasicStatusAttribute,
                     &MasterMetadata::BodyUmidMetadata::bodyUmidBasicChangeTable>
    BodyUmidBasicChangeTableNALO(L"BodyUmidBasicChangeTable", L"BodyUmidBasicChange");
// The one table of the four with its own status texts, nine entries long; the others share the
// trigger texts.
BodyUmidTableBinding<BodyUmidWhenChangeTable, 8, WhenStatusAttribute,
                     &MasterMetadata::BodyUmidMetadata::bodyUmidWhenChangeTable>
    BodyUmidWhenChangeTableNALO(L"BodyUmidWhenChangeTable", L"BodyUmidWhenChange");
BodyUmidTableBinding<BodyUmidWhereChangeTable, 12, WhereStatusAttribute,
                     &MasterMetadata::BodyUmidMetadata::bodyUmidWhereChangeTable>
    BodyUmidWhereChangeTableNALO(L"BodyUmidWhereChangeTable", L"BodyUmidWhereChange");
BodyUmidTableBinding<BodyUmidWhoChangeTable, 12, WhoStatusAttribute,
                     &MasterMetadata::BodyUmidMetadata::bodyUmidWhoChangeTable>
    BodyUmidWhoChangeTableNALO(L"BodyUmidWhoChangeTable", L"BodyUmidWhoChange");

// 11 KlvPacketTable, omitted when empty
AttributeInt64U<KlvPacketTable, &KlvPacketTable::frameCount> KlvPackeNALOframeCount(L"frameCount");
// Left out when the status is 1, "none", because such a packet has no key. The same rule applies
// to the length and value below.
OptionalAttribute<AttributeHex<KlvPacketTable, 16, &KlvPacketTable::key>, KlvPacketTable,
                  ClipNRTMeta::KlvPacketStatus>
    KlvPackeNALOkey(1, L"key");
// The array of 236 bytes starts with the length byte, which leaves room for up to 235 value bytes;
// AttributeSizeHex cuts a longer length to that.
OptionalAttribute<AttributeSizeHex<KlvPacketTable, 236, &KlvPacketTable::lengthValue>, KlvPacketTable,
                  ClipNRTMeta::KlvPacketStatus>
    KlvPackeNALOlengthValue(1, L"lengthValue");
KlvStatusAttribute KlvPackeNALOstatus(L"status");
// Also used by the one-packet table near the end, so a packet gets the same attributes there as in
// the full table.
Attribute<KlvPacketTable>* const klvPacketAttributes[] = {&KlvPackeNALOframeCount, &KlvPackeNALOkey,
                                                          &KlvPackeNALOlengthValue, &KlvPackeNALOstatus};
ElementV<KlvPacketTable, Snapshot, &Snapshot::klvPacket> KlvPacketTblNALO(L"KlvPacket", klvPacketAttributes, 4,
                                                                         nullptr, 0);
ElementBase<Snapshot>* const klvPacketTableChildren[] = {&KlvPacketTblNALO};
// The last argument, false, is what drops the table when there are no packets.
SelfElement<Snapshot> KlvPacketTableNALO(L"KlvPacketTable", nullptr, 0, klvPacketTableChildren, 1, false);

// 12 VideoFormat
AttributeFix<Master> VideoRecPortNALOport(L"port", L"MXF");
Attribute<Master>* const videoRecPortAttributes[] = {&VideoRecPortNALOport};
SelfElement<Master> VideoRecPortNALO(L"VideoRecPort", videoRecPortAttributes, 1, nullptr, 0);
VideoCodecNALOAttribute VideoFrameNALOvideoCodec(L"videoCodec");
FormatFpsNALOAttribute VideoFrameNALOformatFps(L"formatFps");
Attribute<Video>* const videoFrameAttributes[] = {&VideoFrameNALOvideoCodec, &VideoFrameNALOformatFps};
// Steps once more, from the master part to its video member, so the codec and rate attributes see
// just the Video record.
ElementS<Video, Master, &Master::video> VideoFrameNALO(L"VideoFrame", videoFrameAttributes, 2, nullptr, 0);
PixcelNALOAttribute VideoLayoutNALOpixel(L"pixel");
NumOfVerticalLineNALOAttribute VideoLayoutNALOnumOfVerticalLine(L"numOfVerticalLine");
AspectRatioNALOAttribute VideoLayoutNALOaspectRatio(L"aspectRatio");
Attribute<Video>* const videoLayoutAttributes[] = {&VideoLayoutNALOpixel, &VideoLayoutNALOnumOfVerticalLine,
                                                   &VideoLayoutNALOaspectRatio};
// The same Video record as for "VideoFrame", but the attributes here can throw kNotExpressible for
// a codec or rate without a known size.
ElementS<Video, Master, &Master::video> VideoLayoutNALO(L"VideoLayout", videoLayoutAttributes, 3, nullptr, 0);
ElementBase<Master>* const videoFormatChildren[] = {&VideoRecPortNALO, &VideoFrameNALO, &VideoLayoutNALO};
MasterOf VideoFormatNALO(L"VideoFormat", nullptr, 0, videoFormatChildren, 3);

// 13 AudioFormat
AudioPortNALOAttribute AudioRecPortNALOport(L"port");
AudioCodecNALOAttribute AudioRecPortNALOaudioCodec(L"audioCodec");
TrackDstNALOAttribute<Master> AudioRecPortNALOtrackDst(L"trackDst");
// The first two attributes choose their channel by the index that the repeating element passes
// down, since the record is the same for each channel.
Attribute<Master>* const audioRecPortAttributes[] = {&AudioRecPortNALOport, &AudioRecPortNALOaudioCodec,
                                                     &AudioRecPortNALOtrackDst};
AudioRecPortNALOElemnt audioRecPortNALO(L"AudioRecPort", audioRecPortAttributes, 3, nullptr, 0);
NumOfChannelNALOAttribute AudioFormatNALOnumOfChannel(L"numOfChannel");
Attribute<Master>* const audioFormatAttributes[] = {&AudioFormatNALOnumOfChannel};
ElementBase<Master>* const audioFormatChildren[] = {&audioRecPortNALO};
// Has both an attribute, the channel count, and a repeated child per channel; both are driven by
// discChNum.
MasterOf AudioFormatNALO(L"AudioFormat", audioFormatAttributes, 1, audioFormatChildren, 1);

// 14 SubStream
AttributeFix<Snapshot> SubStreamNALOcodec(L"codec", L"RV-SubStream");
Attribute<Snapshot>* const subStreamAttributes[] = {&SubStreamNALOcodec};
// Written from a fixed text, so it does not depend on the contents of the snapshot.
SelfElement<Snapshot> SubStreamNALO(L"SubStream", subStreamAttributes, 1, nullptr, 0);

// 15 Device
AttributeFix<Master> DeviceNALOmanufucturer(L"manufacturer", L"TAMO");
AttributeASCII<Master, 32ul, &Master::modelName> DeviceNALOmodelName(L"modelName", true);
AttributeASCII<Master, 64ul, &Master::serialNo> DeviceNALOserialNo(L"serialNo", true);
AttributeFix<Master> ElementNALOhardware(L"hardware", L"MAC");
// The header goes in front of the stored version text, so "1.20" becomes "Version 1.20". The space
// at the end of the header is the separator.
AttributeASCII_Header<Master, 32ul, &Master::oskoVersion> ElementNALOsoftware(L"software", L"Version ");
Attribute<Master>* const elementAttributes[] = {&ElementNALOhardware, &ElementNALOsoftware};
SelfElement<Master> ElementNALO(L"Element", elementAttributes, 2, nullptr, 0);
Attribute<Master>* const deviceAttributes[] = {&DeviceNALOmanufucturer, &DeviceNALOmodelName, &DeviceNALOserialNo};
ElementBase<Master>* const deviceChildren[] = {&ElementNALO};
// Device is bound to the master part, and its child "Element" works on that same record, so the
// software version needs no further step.
MasterOf DeviceNALO(L"Device", deviceAttributes, 3, deviceChildren, 1);

// The root
Attribute<Snapshot>* const nrtMetaAttributes[] = {&nrtMetaNALOxmlns_lib, &nrtMetaNALOxmlns_tamo};
// The sections stand here in the order of their numbers above. Each entry has to be an element
// over the snapshot, which is why parts bound to the master or body UMID data are wrapped in
// MasterOf or BodyUmidOf.
ElementBase<Snapshot>* const nrtMetaChildren[] = {&TargetMaterialNALO,
                                                  &DurationNALO,
                                                  &ltcChangeTableNALO,
                                                  &CreationDateNALO,
                                                  &TypicalUbitNALO,
                                                  &KeyFrameNALO,
                                                  &BodyUmidBasicChangeTableNALO.table,
                                                  &BodyUmidWhenChangeTableNALO.table,
                                                  &BodyUmidWhereChangeTableNALO.table,
                                                  &BodyUmidWhoChangeTableNALO.table,
                                                  &KlvPacketTableNALO,
                                                  &VideoFormatNALO,
                                                  &AudioFormatNALO,
                                                  &SubStreamNALO,
                                                  &DeviceNALO};
// The child count is worked out from the array, so a new section needs no change here. The
// attribute count 2 is written by hand and does.
RootElement<Snapshot> nrtMetaNALORoot(L"NonRealTimeMeta", nrtMetaAttributes, 2, nrtMetaChildren,
                                      sizeof nrtMetaChildren / sizeof nrtMetaChildren[0]);

// ---------------------------------------------------------------------------------------------
// Readers and the one-packet table

AttributeHex<ClipNRTMeta::TypicalUbit, 8, &ClipNRTMeta::TypicalUbit::value> typicalUbit_value(L"value");
Attribute<ClipNRTMeta::TypicalUbit>* const typicalUbitReadAttributes[] = {&typicalUbit_value};
SelfElement<ClipNRTMeta::TypicalUbit> typicalUbitE(L"TypicalUbit", typicalUbitReadAttributes, 1, nullptr, 0);
ElementBase<ClipNRTMeta::TypicalUbit>* const typicalUbitReadChildren[] = {&typicalUbitE};
// A reading root that knows a single branch of the document. It is bound to a small record of its
// own, so the user bits can be read without filling a snapshot.
RootElement<ClipNRTMeta::TypicalUbit> typicalUbitRoot(L"NonRealTimeMeta", nullptr, 0, typicalUbitReadChildren, 1);

// Reads rows into the vector of LtcChangeTableType, using the attribute list of the write tree.
// This is the reason the LTC status attribute has a working fromXML.
ElementV<LtcChangeTable, LtcChangeTableType, &LtcChangeTableType::ltcChangeTable> ltcChangeTbl(
    L"LtcChange", ltcChangeAttributes, 3, nullptr, 0);
ElementBase<LtcChangeTableType>* const ltcChangeTableReadChildren[] = {&ltcChangeTbl};
// Has no attributes of its own, so "tcFps" and "halfStep" are not picked up by this reader; it
// yields just the rows.
SelfElement<LtcChangeTableType> ltcChangeTableTbl(L"LtcChangeTable", nullptr, 0, ltcChangeTableReadChildren, 1);
ElementBase<LtcChangeTableType>* const ltcReadChildren[] = {&ltcChangeTableTbl};
RootElement<LtcChangeTableType> ltcRoot(L"NonRealTimeMeta", nullptr, 0, ltcReadChildren, 1);

// Bound to a single packet and not to a vector, so the table around it holds one "KlvPacket"
// element.
ElementS<KlvPacketTable, KlvPacketTableVal, &KlvPacketTableVal::klvPacket> KlvPacketTbl(L"KlvPacket",
                                                                                        klvPacketAttributes, 4,
                                                                                        nullptr, 0);
ElementBase<KlvPacketTableVal>* const klvPacketTableTblChildren[] = {&KlvPacketTbl};
SelfElement<KlvPacketTableVal> klvPacketTableTbl(L"KlvPacketTable", nullptr, 0, klvPacketTableTblChildren, 1);

} // namespace

namespace ClipNRTMetaBinding {

// These names are references to the objects above and not copies. They make parts of the trees
// reachable outside the unnamed namespace, and a change to an object shows through them at once.
RootElement<StructNALOKQEMasterMetadataEx>& nrtMetaNALO = nrtMetaNALORoot;
Attribute<StructNALOKQEMasterMetadata>& TargetMaterialNALOumidRef = targetMaterialNALOumidRef;
Attribute<StructNALOKQEMasterMetadata>& DurationNALOvalue = durationNALOvalue;
ElementBase<StructNALOKQEMasterMetadataEx>& LtcChangeTableNALO = ltcChangeTableNALO;
// Runs parallel to bodyUmidChangeTableNames: index 2 is the where table in both. A change to the
// order of one array has to be made in the other too.
ElementBase<StructNALOKQEMasterMetadataEx>* const bodyUmidChangeTablesNALO[4] = {
    &BodyUmidBasicChangeTableNALO.table, &BodyUmidWhenChangeTableNALO.table, &BodyUmidWhereChangeTableNALO.table,
    &BodyUmidWhoChangeTableNALO.table};
const wchar_t* const bodyUmidChangeTableNames[4] = {L"BodyUmidBasicChangeTable", L"BodyUmidWhenChangeTable",
                                                    L"BodyUmidWhereChangeTable", L"BodyUmidWhoChangeTable"};
ElementBase<KlvPacketTableVal>& KlvPacketTableTbl = klvPacketTableTbl;
ElementBase<StructNALOKQEMasterMetadata>& AudioRecPortNALO = audioRecPortNALO;
// A reference to the array itself, so its length is part of the type. A fourth LTC attribute would
// need this 3 changed along with the counts passed to the elements.
Attribute<ClipNRTMeta::LtcChangeTable>* const (&LtcChangeAttributes)[3] = ltcChangeAttributes;
// Despite the verb in their names, this and the next one are element objects to be passed to a
// reader, not functions.
RootElement<ClipNRTMeta::TypicalUbit>& getTypicalUbitTable = typicalUbitRoot;
RootElement<LtcChangeTableType>& getLtcChangeTableTbl = ltcRoot;

} // namespace ClipNRTMetaBinding
