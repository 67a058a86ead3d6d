// Media profile materials: value lists, serialisation and conformity.
#include <RVXML/MediaProfileElements.h>

#include <algorithm>
#include <sstream>

namespace OSKOCORE {
namespace RVXML {
namespace NS_MEDIAPRO {

namespace {

// Holds the value lists of a media profile's materials and writes materials and their sub-elements
// as XML through a SAX content handler. A shared base keeps the codec, duration and channel values
// and pushes their attributes; Material, Component and Proxy build on it, while RelevantInfo
// stands alone. In serialize the output is begun first, then attributes are pushed, and only then
// is the element closed as empty or opened for children. testConformity is a separate query that
// serialize does not call. A null namespace pointer is replaced by empty text before it is handed
// on.
const wchar_t* orEmptyNamespace(const wchar_t* text)
{
    return text ? text : L"";
}

// Hands each blank-separated word of the text to f.
template <typename F>
void forEachWord(const std::wstring& text, F f)
{
    // Stream extraction skips runs of white space, so leading, trailing or doubled blanks give no
    // empty words, and an empty text never calls f.
    std::wistringstream words(text);
    std::wstring word;
    while (words >> word)
        f(word);
}

// The texts of the set values, joined by one blank.
template <typename T>
std::wstring joinSetTexts(const std::vector<T>& values)
{
    std::wstring text;
    for (const T& value : values) {
        if (value.empty())
            continue;
        // The blank goes in only once some text is there, so skipped values leave no stray blanks:
        // A, empty, B gives "A B".
        if (!text.empty())
            text += L' ';
        text += value.getStringValue();
    }
    return text;
}

} // namespace

MediaProfileMaterialBase::MediaProfileMaterialBase(const std::wstring& name)
    : GenericXMLElement(name)
{
}

MediaProfileMaterialBase::~MediaProfileMaterialBase() = default;

void MediaProfileMaterialBase::push_backAudioType(const std::wstring& text)
{
    // Words are appended to what the list already holds; a second call extends the list and does
    // not replace it.
    forEachWord(text, [&](const std::wstring& word) {
        AudioCodecType value;
        value.setStringValue(word);
        m_audioTypes.push_back(value);
    });
}

void MediaProfileMaterialBase::push_backAudioType(const std::vector<AudioCodecType>& values)
{
    m_audioTypes.insert(m_audioTypes.end(), values.begin(), values.end());
}

AudioCodecType MediaProfileMaterialBase::getAudioType() const
{
    // Gives only the first entry of the list, or a default-constructed value when there is none;
    // getAudioTypeAsString covers the whole list.
    return m_audioTypes.empty() ? AudioCodecType() : m_audioTypes.front();
}

std::wstring MediaProfileMaterialBase::getAudioTypeAsString() const
{
    return joinSetTexts(m_audioTypes);
}

NS_AUDIOCODEC::AudioCodecTypeValue MediaProfileMaterialBase::getAudioTypeAsAudioCodecTypeValue() const
{
    return getAudioType().getData();
}

void MediaProfileMaterialBase::pushCodecAttributes()
{
    // Codec attributes are optional, so an unset one is left out of the output instead of being
    // written with an empty value.
    if (!m_videoType.empty())
        pushAttribute(L"videoType", m_videoType.getStringValue());
    if (!m_audioTypes.empty())
        pushAttribute(L"audioType", getAudioTypeAsString());
}

void MediaProfileMaterialBase::pushTailAttributes(bool durAndChAlways)
{
    // Material passes true, because its conformity demands dur and ch, and so gets both attributes
    // even when they are unset. Component and Proxy pass false and write them only when set.
    if (durAndChAlways || !m_dur.empty())
        pushAttribute(L"dur", m_dur.getStringValue());
    if (durAndChAlways || !m_ch.empty())
        pushAttribute(L"ch", m_ch.getStringValue());
    if (!m_aspectRatio.empty())
        pushAttribute(L"aspectRatio", m_aspectRatio.getStringValue());
    if (!m_offset.empty())
        pushAttribute(L"offset", m_offset.getStringValue());
    if (!m_umid.empty())
        pushAttribute(L"umid", m_umid.getStringValue());
}

// Component and Proxy write the same attributes.
#define RVXML_SUB_ESSENCE_SERIALIZE(Class)                                                             \
    void Class::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) \
    {                                                                                                  \
        beginChildOutput(handler, prefix, orEmptyNamespace(xmlns));                                    \
        if (!m_mediaId.empty())                                                                        \
            pushAttribute(L"mediaId", m_mediaId.getStringValue());                                     \
        if (!m_mediaKind.empty())                                                                      \
            pushAttribute(L"mediaKind", m_mediaKind.getStringValue());                                 \
        pushAttribute(L"uri", getUriAsString());                                                       \
        pushAttribute(L"type", getTypeAsString());                                                     \
        pushCodecAttributes();                                                                         \
        if (!m_fps.empty())                                                                            \
            pushAttribute(L"fps", m_fps.getStringValue());                                             \
        pushTailAttributes(false);                                                                     \
        emptyElement(true);                                                                            \
    }                                                                                                  \
    bool Class::testConformity() const { return baseConforms(); }

ComponentElement::ComponentElement()
    : MediaProfileMaterialBase(L"Component")
{
}

// In the generated serialize, uri and type are written even when empty, the other attributes only
// when set. fps is a single value here, unlike the list a Material keeps, and the element has no
// children, so it ends as an empty element.
RVXML_SUB_ESSENCE_SERIALIZE(ComponentElement)

ProxyElement::ProxyElement()
    : MediaProfileMaterialBase(L"Proxy")
{
}

RVXML_SUB_ESSENCE_SERIALIZE(ProxyElement)

#undef RVXML_SUB_ESSENCE_SERIALIZE

RelevantInfoElement::RelevantInfoElement()
    : GenericXMLElement(L"RelevantInfo")
{
}

void RelevantInfoElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, orEmptyNamespace(xmlns));
    if (!m_mediaId.empty())
        pushAttribute(L"mediaId", m_mediaId.getStringValue());
    if (!m_mediaKind.empty())
        pushAttribute(L"mediaKind", m_mediaKind.getStringValue());
    // uri and type are what testConformity requires, so they are pushed without a test, unlike the
    // two optional attributes above.
    pushAttribute(L"uri", m_uri.getStringValue());
    pushAttribute(L"type", m_type.getStringValue());
    emptyElement(true);
}

bool RelevantInfoElement::testConformity() const
{
    return !m_uri.empty() && !m_type.empty();
}

MaterialElement::MaterialElement()
    : MediaProfileMaterialBase(L"Material")
{
}

void MaterialElement::push_backFpsValues(const std::wstring& text)
{
    // Each word goes through push_backFps, so "A B" appends two entries in that order, and
    // duplicates are kept.
    forEachWord(text, [&](const std::wstring& word) { push_backFps(word); });
}

void MaterialElement::push_backFpsValues(const std::vector<FpsType>& values)
{
    m_fpsValues.insert(m_fpsValues.end(), values.begin(), values.end());
}

std::wstring MaterialElement::getFpsValuesAsString() const
{
    return joinSetTexts(m_fpsValues);
}

void MaterialElement::push_backFps(const std::wstring& text)
{
    FpsType value;
    value.setStringValue(text);
    m_fpsValues.push_back(value);
}

void MaterialElement::eraseFps(const std::wstring& text)
{
    // The text is converted first, so the overload below compares decoded values and not
    // spellings.
    FpsType value;
    value.setStringValue(text);
    eraseFps(value.getData());
}

void MaterialElement::eraseFps(NS_FPS::FpsTypeValue value)
{
    // Removes the first match only: erasing A from A, B, A leaves B, A. A value that is not in the
    // list changes nothing.
    auto found = std::find_if(m_fpsValues.begin(), m_fpsValues.end(),
                              [&](const FpsType& entry) { return entry.getData() == value; });
    if (found != m_fpsValues.end())
        m_fpsValues.erase(found);
}

void MaterialElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, orEmptyNamespace(xmlns));
    pushAttribute(L"uri", getUriAsString());
    if (!m_title.empty())
        pushAttribute(L"title", m_title.getStringValue());
    pushAttribute(L"type", getTypeAsString());
    pushCodecAttributes();
    // The whole list goes into one blank-separated attribute, the form push_backFpsValues splits
    // again on reading. It is written even when the list is empty.
    pushAttribute(L"fps", getFpsValuesAsString());
    pushTailAttributes(true);
    if (!m_status.empty())
        pushAttribute(L"status", m_status.getStringValue());
    // Without children the element is written in its empty form and the method must stop here,
    // since startElement and endElement belong to the other form.
    if (m_components.empty() && m_proxies.empty() && m_relevantInfos.empty()) {
        emptyElement(true);
        return;
    }
    startElement(true);
    // The local copy keeps the pointer from c_str valid while the children are written; they
    // receive this element's namespace, not the one passed in.
    const std::wstring ns = getXmlns();
    auto writeAll = [&](const auto& list) {
        for (const auto& child : list)
            if (child)
                child->serialize(handler, prefix, ns.c_str());
    };
    // The order of these calls fixes the order of the children in the document: components,
    // proxies, then relevant infos. Null entries are skipped.
    writeAll(m_components);
    writeAll(m_proxies);
    writeAll(m_relevantInfos);
    endElement(true);
}

bool MaterialElement::testConformity() const
{
    // A null child fails the check although serialize merely skips it. An empty list passes, so
    // the three kinds of children are optional.
    auto all = [](const auto& list) {
        return std::all_of(list.begin(), list.end(), [](const auto& child) { return child && child->testConformity(); });
    };
    // A Material must meet more than the base rules: dur, ch and at least one fps value have to be
    // set as well.
    return baseConforms() && !emptyDur() && !emptyCh() && !m_fpsValues.empty() && all(m_components) &&
           all(m_proxies) && all(m_relevantInfos);
}

} // namespace NS_MEDIAPRO
} // namespace RVXML
} // namespace OSKOCORE
