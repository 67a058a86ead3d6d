// KlvParser: the Preface Version and EssenceContainers of a clip's cached KLV header metadata.
#include <Reader/KLVParser.h>

namespace OSKOCORE {

KlvParser::KlvParser()
    : m_streamSize(KLV_PARSER_LONGEST_ELEMENT)
{
}
KlvParser::KlvParser(unsigned long long streamSize)
    : m_streamSize(streamSize)
{
}
KlvParser::~KlvParser() = default;

void KlvParser::setLocator(const Locator& locator)
{
    m_locator = &locator;
}
void KlvParser::startStream(bool) { }
void KlvParser::endStream(bool)
{
    m_locator = nullptr;
}
void KlvParser::changeBERLengthForm(unsigned char) { }
bool KlvParser::startIndividualItem(const KLVKey&, unsigned long long)
{
    return false;
}
void KlvParser::endIndividualItem(const KLVKey&) { }
bool KlvParser::startLabel(const KLVKey&)
{
    return false;
}
void KlvParser::endLabel(const KLVKey&) { }
bool KlvParser::startUniversalSet(const KLVKey&, unsigned long long)
{
    return false;
}
void KlvParser::endUniversalSet(const KLVKey&) { }
bool KlvParser::startLocalSet(const KLVKey&, unsigned long long, klvutil::TagType, klvutil::LengthType)
{
    return false;
}
void KlvParser::endLocalSet(const KLVKey&) { }
bool KlvParser::startLocalItem(unsigned int, unsigned long long)
{
    return false;
}
void KlvParser::endLocalItem(unsigned int) { }
bool KlvParser::startFixedLengthPack(const KLVKey&, unsigned long long)
{
    return false;
}
void KlvParser::endFixedLengthPack(const KLVKey&) { }
bool KlvParser::startVariableLengthPack(const KLVKey&, unsigned long long, klvutil::LengthType)
{
    return false;
}
void KlvParser::endVariableLengthPack(const KLVKey&) { }
bool KlvParser::startVariableLengthItem(unsigned long long)
{
    return false;
}
void KlvParser::endVariableLengthItem() { }
bool KlvParser::startWrapper(const KLVKey&, unsigned long long, bool)
{
    return false;
}
void KlvParser::endWrapper(const KLVKey&) { }
bool KlvParser::wantsValue(unsigned long long, unsigned long long&, unsigned long long&, unsigned char*&)
{
    return false;
}
void KlvParser::value(const unsigned char*, unsigned long long) { }

std::vector<KLVKey> KlvParser::getEssenceContainers()
{
    return m_essenceContainers;
}
std::vector<unsigned char> KlvParser::getPrefaceSetVersion()
{
    return m_prefaceSetVersion;
}
std::streampos KlvParser::getEndStreamPosition() const
{
    return m_endStreamPosition;
}

void KlvParser::capture(unsigned long long) { }

} // namespace OSKOCORE
