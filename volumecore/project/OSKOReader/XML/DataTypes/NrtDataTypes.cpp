// Value types of the non-real-time metadata document.
#include <RVXML/NrtDataTypes.h>

#include <cmath>
#include <locale>
#include <sstream>

#include "EnumTypeTexts.h"

namespace OSKOCORE {
namespace RVXML {

using namespace NS_NRTMETA;

// Converts the texts of the metadata document to typed values and back: enumerated words, frame
// rates with or without a scan letter, and a frame phase with an optional suffix. The macro lines
// give each enum type its label and words, and the explicit instantiations after them generate the
// template code for those types. The numeric types share readDecimalDigits, which accepts plain
// digits only, and add their own length and range limits. NumericalFpsWithScanType takes off the
// last letter and leaves the rest to NumericalFpsType. Text that does not fit is refused by an
// exception naming the attribute.
RVXML_ENUM_TEXTS(NS_TARGETMATERIAL::TargetMaterialStatusTypeValue, "TargetMaterial.status", L"OK", L"NG", L"KEEP")
RVXML_ENUM_TEXTS(NS_KLVPACKET::KlvPacketStatusTypeValue, "KlvPacket.status", L"none", L"start", L"spot", L"over")
RVXML_ENUM_TEXTS(NS_PULLDOWNKIND::PullDownKindTypeValue, "PullDownSetting.pullDownKind", L"1-1", L"2-2", L"2-3",
                 L"2-3-3-2", L"24-25", L"other")
RVXML_ENUM_TEXTS(NS_RECORDINGMODE::RecordingModeTypeTypeValue, "RecordingMode.type", L"normal", L"intervalRec",
                 L"frameRec", L"slowAndQuickMotion")
RVXML_ENUM_TEXTS(NS_LTCCHANGE::LtcChangeStatusTypeValue, "LtcChange.status", L"increment", L"still", L"end",
                 L"increase", L"decrease", L"over")
RVXML_ENUM_TEXTS(NS_BODYUMIDCHANGE::BodyUmidChangeStatusTypeValue, "BodyUmid*Change.status", L"none", L"start",
                 L"over")
RVXML_ENUM_TEXTS(NS_BODYUMIDWHENCHANGE::BodyUmidWhenChangeStatusTypeValue, "BodyUmidWhenChange.status", L"none",
                 L"increment", L"still", L"end", L"increase", L"decrease", L"irregular", L"over")

template class GenericEnumDataType<NS_TARGETMATERIAL::TargetMaterialStatusTypeValue>;
template class GenericEnumDataType<NS_KLVPACKET::KlvPacketStatusTypeValue>;
template class GenericEnumDataType<NS_PULLDOWNKIND::PullDownKindTypeValue>;
template class GenericEnumDataType<NS_RECORDINGMODE::RecordingModeTypeTypeValue>;
template class GenericEnumDataType<NS_LTCCHANGE::LtcChangeStatusTypeValue>;
template class GenericEnumDataType<NS_BODYUMIDCHANGE::BodyUmidChangeStatusTypeValue>;
template class GenericEnumDataType<NS_BODYUMIDWHENCHANGE::BodyUmidWhenChangeStatusTypeValue>;

namespace {

// These names open the error messages. NumericalFpsType uses this one even when it parses the rate
// part of a captureFps text.
const wchar_t kRecFps[] = L"VideoFrame.recFps";
const wchar_t kCaptureFps[] = L"VideoFrame.captureFps";
const wchar_t kAFramePhase[] = L"PullDownSetting.aFramePhase";

// "<name> invalid string: "<text>"<reason>"
[[noreturn]] void throwInvalidText(const wchar_t* name, const std::wstring& text, const wchar_t* reason)
{
    RVXML_THROW(std::wstring(name) + L" invalid string: \"" + text + L"\"" + reason);
}

// Decimal digits as an unsigned 32-bit number; too large a number gives 4294967295.
std::uint32_t readDecimalDigits(const wchar_t* name, const std::wstring& text)
{
    // Without this test an empty text would skip the loop and read as 0.
    if (text.empty())
        RVXML_THROW(std::wstring(name) + L" invalid string (empty)");
    std::uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            throwInvalidText(name, text, L" (non decimal digit character)");
        value = value * 10 + std::uint64_t(c - L'0');
        // Once too large, the value is pinned to 4294967296, one past the 32-bit maximum. Ten
        // times that still fits in 64 bits and is pinned again, so the loop can go on checking the
        // remaining characters without wrapping round.
        if (value > 0xFFFFFFFFu)
            value = 0xFFFFFFFFu + std::uint64_t(1);
    }
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(value);
}

} // namespace

namespace NS_NRTMETA {

// --- NumericalFpsType

std::uint32_t NumericalFpsType::readInteger(const std::wstring& text) const
{
    return readDecimalDigits(kRecFps, text);
}

void NumericalFpsType::setStringValue(const std::wstring& text)
{
    if (text.empty())
        RVXML_THROW(std::wstring(kRecFps) + L" invalid string (empty)");
    // The last point splits the text. In "1.2.3" the integer part is then "1.2", which readInteger
    // refuses because a point is not a digit.
    const std::size_t point = text.rfind(L'.');
    if (point == 0)
        throwInvalidText(kRecFps, text, L" (invalid decimal point)");
    const std::wstring integer = point == std::wstring::npos ? text : text.substr(0, point);
    // The length counts, not the value, so "0030" is refused although it would read as 30.
    if (integer.size() > 3)
        throwInvalidText(kRecFps, text, L" (too many integer digits)");
    const std::uint32_t whole = readInteger(integer);
    if (whole > 999)
        throwInvalidText(kRecFps, text, L" (integer value exceeds the limit)");
    // The rate is held as whole hundredths to keep it exact: "29.97" gives 29 * 100 = 2900 here
    // and 2997 once the fraction is added.
    m_value = whole * 100;
    m_set = true;
    if (point == std::wstring::npos)
        return;
    const std::wstring fraction = text.substr(point + 1);
    // Exactly two digits are needed because they are read as hundredths; a lone "5" would
    // otherwise count as 0.05 instead of 0.50.
    if (fraction.size() != 2)
        throwInvalidText(kRecFps, text, L" (invalid fraction digits)");
    const std::uint32_t hundredths = readInteger(fraction);
    if (hundredths > 99)
        throwInvalidText(kRecFps, text, L" (too many fraction digits)");
    m_value += hundredths;
}

std::wstring NumericalFpsType::getStringValue() const
{
    if (!m_set)
        RVXML_THROW(std::wstring(kRecFps) + L" value is not set");
    std::wstring text = std::to_wstring(m_value / 100);
    // A whole rate is written without a fraction, so "24.00" comes back as "24". Otherwise both
    // digits are written: 2405 gives "24.05".
    if (m_value % 100 != 0) {
        text += L'.';
        text += wchar_t(L'0' + m_value % 100 / 10);
        text += wchar_t(L'0' + m_value % 10);
    }
    return text;
}

double NumericalFpsType::getFloatingPointValue() const
{
    if (!m_set)
        RVXML_THROW(std::wstring(kRecFps) + L" value is not set");
    return m_value / 100.0;
}

void NumericalFpsType::setFloatingPointValue(double rate)
{
    // Rounds to the nearest hundredth: 30000/1001, about 29.97003, becomes 2997.
    const double r = std::floor(100.0 * rate + 0.5);
    // 100000 stands for 1000.00, so a rate such as 999.996 that rounds up to it is refused. NaN
    // needs its own test because both comparisons are false for it.
    if (r < 0 || r >= 100000 || std::isnan(r)) {
        std::wostringstream number;
        // The classic locale keeps the number in the message free of local decimal signs and digit
        // grouping.
        number.imbue(std::locale::classic());
        number << rate;
        RVXML_THROW(std::wstring(kRecFps) + L" invalid value: " + number.str() +
                    (r < 0 ? L" (negative value)" : L" (value exceeds the limit)"));
    }
    m_value = static_cast<std::uint32_t>(r);
    m_set = true;
}

// --- NumericalFpsWithScanType

std::wstring NumericalFpsWithScanType::getStringValue() const
{
    if (!m_set)
        RVXML_THROW(std::wstring(kCaptureFps) + L" value is not set");
    // The rate is optional, so the result is either a form such as "59.94i" or the scan letter
    // alone.
    std::wstring text = m_rate.empty() ? std::wstring() : m_rate.getStringValue();
    return text + (m_progressive ? L'p' : L'i');
}

void NumericalFpsWithScanType::setStringValue(const std::wstring& text)
{
    if (text.empty())
        RVXML_THROW(std::wstring(kCaptureFps) + L" invalid string (empty)");
    const wchar_t scan = text.back();
    if (scan != L'i' && scan != L'p')
        throwInvalidText(kCaptureFps, text, L" (invalid scan type)");
    m_progressive = scan == L'p';
    // A lone "i" or "p" is valid and means that no rate is given; "59.94p" passes "59.94" on to
    // the rate.
    if (text.size() == 1)
        m_rate.clear();
    else
        m_rate.setStringValue(text.substr(0, text.size() - 1));
    m_set = true;
}

void NumericalFpsWithScanType::clear()
{
    // m_progressive keeps its last value, which getStringValue does not show because it tests
    // m_set first.
    m_set = false;
    m_rate.clear();
}

// --- AFramePhaseType

std::uint32_t AFramePhaseType::readInteger(const std::wstring& part) const
{
    return readDecimalDigits(kAFramePhase, part);
}

// The digit count must match exactly and the limit itself is excluded: a frame is called with 2
// and 100, giving 00 to 99, and a suffix with 1 and 2, giving 0 or 1.
std::uint32_t AFramePhaseType::str2val(const std::wstring& part, std::size_t digits, std::uint32_t limit) const
{
    if (part.size() != digits)
        throwInvalidText(kAFramePhase, part, L" (invalid number of digits)");
    const std::uint32_t value = readInteger(part);
    if (value >= limit)
        throwInvalidText(kAFramePhase, part, L" (value exceeds the limit)");
    return value;
}

void AFramePhaseType::setStringValue(const std::wstring& text)
{
    if (text.empty())
        RVXML_THROW(std::wstring(kAFramePhase) + L" invalid string (empty)");
    const std::size_t dash = text.rfind(L'-');
    if (dash == 0)
        throwInvalidText(kAFramePhase, text, L" (no frame digit)");
    if (dash != std::wstring::npos && dash + 1 == text.size())
        throwInvalidText(kAFramePhase, text, L" (no suffix digit)");
    // "07-1" gives frame 7 and suffix 1. "07" gives frame 7 and clears a suffix left from an
    // earlier value.
    m_frame.setIntegerValue(str2val(dash == std::wstring::npos ? text : text.substr(0, dash), 2, 100));
    if (dash == std::wstring::npos)
        m_suffix.clear();
    else
        m_suffix.setIntegerValue(str2val(text.substr(dash + 1), 1, 2));
}

std::wstring AFramePhaseType::getStringValue() const
{
    if (m_frame.empty())
        RVXML_THROW(std::wstring(kAFramePhase) + L" value is not set");
    const unsigned int frame = m_frame.getIntegerValue();
    // The zero in front keeps frames below 10 at the two digits that setStringValue demands, so 7
    // is written as "07".
    std::wstring text = frame < 10 ? L"0" + std::to_wstring(frame) : std::to_wstring(frame);
    if (!m_suffix.empty())
        text += L"-" + std::to_wstring(m_suffix.getIntegerValue());
    return text;
}

void AFramePhaseType::clear()
{
    m_frame.clear();
    m_suffix.clear();
}

unsigned int AFramePhaseType::getFrame() const
{
    return m_frame.getIntegerValue();
}

void AFramePhaseType::setFrame(unsigned int frame)
{
    m_frame.setIntegerValue(frame);
}

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
