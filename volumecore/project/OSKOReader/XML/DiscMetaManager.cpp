// DiscMetaManager: typed operations over the disc meta elements.
#include <RVXML/DiscMetaManager.h>

#include <RVXML/DiscMetaParser.h>

namespace OSKOCORE {
namespace RVXML {

using namespace NS_DISCMETA;

namespace {

// Offers the disc meta tree as simple get, set, add and clear calls, so that callers need not
// handle the element objects. Everything works on m_root, which parse, createRoot or
// createChildElements has to provide first; without it most calls throw. The two required children
// must also exist before their values are used, while setters for optional children create them on
// demand. Getters of optional texts return m_empty when the element is absent, but key frame
// getters and indexed getters throw. Most operations that read or change element values run inside
// modelGuard.
#define DISCMETA_INTERNAL(message) throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string(message))

// The optional child of the root through its getter, created and attached first when absent.
template <typename Element>
std::shared_ptr<Element> attachedChild(DiscMetaElement& root, std::shared_ptr<Element> (DiscMetaElement::*get)() const,
                                       void (DiscMetaElement::*set)(std::shared_ptr<Element>))
{
    // An existing child is kept, so other values it holds, such as the alias of a title, survive a
    // new call.
    if (!(root.*get)())
        (root.*set)(std::make_shared<Element>());
    return (root.*get)();
}

// A new entry, complete before it is appended.
template <typename Date>
void appendDate(DiscMetaElement& root, const std::wstring& type, const Date& date)
{
    // The entry joins the list last, so a type or date refused by its setter leaves the list as it
    // was.
    auto entry = std::make_shared<UserSpecificDateElement>();
    entry->setType(type);
    entry->setValue(date);
    root.push_backUserSpecificDate(entry);
}

// The key frame, attached before its values are set.
template <typename Count>
void setKeyFrame(DiscMetaElement& root, const std::wstring& clipId, const Count& frameCount)
{
    // An existing frame is reused and both of its values are overwritten.
    auto frame = attachedChild(root, &DiscMetaElement::getDiscKeyFrame, &DiscMetaElement::setDiscKeyFrame);
    frame->setClipId(clipId);
    frame->setFrameCount(frameCount);
}

} // namespace

DiscMetaManager::DiscMetaManager() = default;

DiscMetaManager::~DiscMetaManager() = default;

// Turns a missing tree into an exception, so the callers can use the reference without a test of
// their own. It is const but gives access to a tree that can be changed.
DiscMetaElement& DiscMetaManager::root() const
{
    if (!m_root)
        DISCMETA_INTERNAL("no root element");
    return *m_root;
}

// Does not create the element: createChildElements or parse has to come first. The root keeps
// ownership, so the reference should not be held once the child or the root may be replaced.
KestoIdRefElement& DiscMetaManager::kestoIdRef() const
{
    auto element = root().getKestoIdRef();
    if (!element)
        DISCMETA_INTERNAL("no kestoIdRef element");
    return *element;
}

InitializedDateElement& DiscMetaManager::initializedDate() const
{
    auto element = root().getInitializedDate();
    if (!element)
        DISCMETA_INTERNAL("no initializedDate element");
    return *element;
}

// The key frame is optional, so callers can ask testDiscKeyFrame first to avoid this exception.
DiscKeyFrameElement& DiscMetaManager::discKeyFrame() const
{
    auto element = root().getDiscKeyFrame();
    if (!element)
        DISCMETA_INTERNAL("no discKeyFrame element");
    return *element;
}

// Valid indexes run from 0 to one below the count. With two sub titles, index 2 is refused and the
// message ends in "index = 2/2".
std::shared_ptr<SubTitleElement> DiscMetaManager::subTitle(std::size_t index) const
{
    const DiscMetaElement& r = root();
    if (index >= r.getNumberOfSubTitle())
        DISCMETA_INTERNAL("sub title index = " + std::to_string(index) + "/" + std::to_string(r.getNumberOfSubTitle()));
    auto entry = r.getSubTitle(index);
    if (!entry)
        DISCMETA_INTERNAL("no subTitle element");
    return entry;
}

// Follows the same rule as subTitle: the index is checked against the count first, then the entry
// against null.
std::shared_ptr<UserSpecificDateElement> DiscMetaManager::userSpecificDate(std::size_t index) const
{
    const DiscMetaElement& r = root();
    if (index >= r.getNumberOfUserSpecificDate())
        DISCMETA_INTERNAL("user specific date index = " + std::to_string(index) + "/" +
                          std::to_string(r.getNumberOfUserSpecificDate()));
    auto entry = r.getUserSpecificDate(index);
    if (!entry)
        DISCMETA_INTERNAL("no userSpecificDate element");
    return entry;
}

void DiscMetaManager::parse(std::istream& in)
{
    // The new root is set only after the parser has returned, so a document that makes it throw
    // leaves the present tree in place.
    modelGuard([&] { setRoot(DiscMetaParser::exec(in)); });
}

void DiscMetaManager::serialize(std::ostream& out, const wchar_t* prefix)
{
    // root() is called inside the guard, so a missing tree is reported the same way as a failure
    // while writing.
    modelGuard([&] { writeXMLDocument(root(), out, prefix); });
}

// Replaces the whole tree, and the values of the old one go with it.
void DiscMetaManager::createRoot()
{
    m_root = std::make_shared<DiscMetaElement>();
}

// Can be the first call on a new manager, since it makes the root when needed. On an existing tree
// it puts new KestoIdRef and InitializedDate elements in place of the old ones and leaves the
// optional children alone.
void DiscMetaManager::createChildElements()
{
    if (!m_root)
        createRoot();
    m_root->createChildElements();
}

const std::wstring& DiscMetaManager::getXmlns() const
{
    return root().getXmlns();
}

const std::wstring& DiscMetaManager::getAbbreviatedXmlns() const
{
    return root().getAbbreviatedXmlns();
}

const std::wstring& DiscMetaManager::getXmlnsLib() const
{
    return root().getXmlnsLib();
}

// The element must already exist; unlike the setters for optional children, this one does not
// create it.
void DiscMetaManager::setKestoIdRef(const std::wstring& text)
{
    modelGuard([&] { kestoIdRef().setValue(text); });
}

void DiscMetaManager::setKestoIdRef(const std::vector<unsigned char>& bytes)
{
    modelGuard([&] { kestoIdRef().setValue(bytes); });
}

std::wstring DiscMetaManager::getKestoIdRef() const
{
    return modelGuard([&] { return kestoIdRef().getValueAsString(); });
}

std::vector<unsigned char> DiscMetaManager::getKestoIdRefAsVector() const
{
    return modelGuard([&] { return kestoIdRef().getValueAsVector(); });
}

void DiscMetaManager::setInitializedDate(const std::wstring& text)
{
    modelGuard([&] { initializedDate().setValue(text); });
}

void DiscMetaManager::setInitializedDate(const _OSKO_TIMESTAMP& date)
{
    modelGuard([&] { initializedDate().setValue(date); });
}

std::wstring DiscMetaManager::getInitializedDate() const
{
    return modelGuard([&] { return initializedDate().getValueAsString(); });
}

_OSKO_TIMESTAMP DiscMetaManager::getInitializedDateAsTimeStamp() const
{
    return modelGuard([&] { return initializedDate().getValueAsTimeStamp(); });
}

bool DiscMetaManager::testMainTitle() const
{
    return root().testMainTitle();
}

// Needs a root, in contrast to clearSubTitle and clearUserSpecificDate, which do nothing without
// one.
void DiscMetaManager::clearMainTitle()
{
    root().clearMainTitle();
}

// Changes only the ASCII text; an alias already set on the title stays.
void DiscMetaManager::setMainTitle(const std::wstring& text)
{
    modelGuard([&] {
        attachedChild(root(), &DiscMetaElement::getMainTitle, &DiscMetaElement::setMainTitle)->setUsAscii(text);
    });
}

std::wstring DiscMetaManager::getMainTitle() const
{
    return modelGuard([&] {
        // A missing title is a normal case and gives m_empty, but a missing root still throws.
        // testMainTitle can be used to ask about the title first.
        auto title = root().getMainTitle();
        return title ? title->getUsAsciiAsString() : m_empty;
    });
}

// Creates the title and the alias as needed. It does not set the ASCII text, which the title needs
// in order to conform, so setMainTitle has to be called as well, before or after.
void DiscMetaManager::setMainTitleAlias(const std::wstring& alias, const std::wstring& xmlLang)
{
    modelGuard([&] {
        auto title = attachedChild(root(), &DiscMetaElement::getMainTitle, &DiscMetaElement::setMainTitle);
        if (!title->getAlias())
            title->setAlias(std::make_shared<AliasElement>());
        auto element = title->getAlias();
        element->setXmlLang(xmlLang);
        element->setValue(alias);
    });
}

std::wstring DiscMetaManager::getMainTitleAlias() const
{
    return modelGuard([&] {
        auto title = root().getMainTitle();
        // Either level may be absent: without a title the alias pointer is null too, and both
        // cases end in m_empty.
        auto alias = title ? title->getAlias() : nullptr;
        return alias ? alias->getValueAsString() : m_empty;
    });
}

std::wstring DiscMetaManager::getMainTitleAliasXmlLang() const
{
    return modelGuard([&] {
        auto title = root().getMainTitle();
        auto alias = title ? title->getAlias() : nullptr;
        return alias ? alias->getXmlLangAsString() : m_empty;
    });
}

std::size_t DiscMetaManager::getNumberOfSubTitle() const
{
    return root().getNumberOfSubTitle();
}

// Without a root there is nothing to clear, so this call is allowed before the tree exists.
void DiscMetaManager::clearSubTitle()
{
    if (m_root)
        m_root->clearSubTitle();
}

void DiscMetaManager::push_backSubTitle(const std::wstring& text)
{
    modelGuard([&] {
        // Fetched first, so that a missing root is reported before any element is built.
        DiscMetaElement& r = root();
        auto title = std::make_shared<SubTitleElement>();
        title->setUsAscii(text);
        r.push_backSubTitle(title);
    });
}

void DiscMetaManager::push_backSubTitle(const std::wstring& text, const std::wstring& alias, const std::wstring& xmlLang)
{
    modelGuard([&] {
        DiscMetaElement& r = root();
        // Alias and title are both complete before the title is appended, so a value refused by a
        // setter adds no half-filled entry.
        auto element = std::make_shared<AliasElement>();
        element->setXmlLang(xmlLang);
        element->setValue(alias);
        auto title = std::make_shared<SubTitleElement>();
        title->setUsAscii(text);
        title->setAlias(element);
        r.push_backSubTitle(title);
    });
}

// An index outside the list throws, and so does every call on an empty list.
std::wstring DiscMetaManager::getSubTitle(std::size_t index) const
{
    return modelGuard([&] { return subTitle(index)->getUsAsciiAsString(); });
}

// A wrong index throws, but a sub title without an alias is a normal case and gives m_empty.
std::wstring DiscMetaManager::getSubTitleAlias(std::size_t index) const
{
    return modelGuard([&] {
        auto alias = subTitle(index)->getAlias();
        return alias ? alias->getValueAsString() : m_empty;
    });
}

std::wstring DiscMetaManager::getSubTitleAliasXmlLang(std::size_t index) const
{
    return modelGuard([&] {
        auto alias = subTitle(index)->getAlias();
        return alias ? alias->getXmlLangAsString() : m_empty;
    });
}

bool DiscMetaManager::testDiscKeyFrame() const
{
    return root().testDiscKeyFrame();
}

void DiscMetaManager::clearDiscKeyFrame()
{
    root().clearDiscKeyFrame();
}

// Creates the key frame when absent, so it needs only a root. Clip id and frame count are always
// set together.
void DiscMetaManager::setDiscKeyFrame(const std::wstring& clipId, const std::wstring& frameCount)
{
    modelGuard([&] { setKeyFrame(root(), clipId, frameCount); });
}

void DiscMetaManager::setDiscKeyFrame(const std::wstring& clipId, unsigned int frameCount)
{
    // The number is wrapped in IntegerType so that setKeyFrame can pass it to setFrameCount just
    // as it does the text form.
    modelGuard([&] { setKeyFrame(root(), clipId, IntegerType<unsigned int>(frameCount)); });
}

std::wstring DiscMetaManager::getDiscKeyFrameClipId() const
{
    return modelGuard([&] { return discKeyFrame().getClipIdAsString(); });
}

// Throws when there is no key frame, so that a missing one cannot be mistaken for a frame count of
// 0.
unsigned int DiscMetaManager::getDiscKeyFrameFrameCount() const
{
    return modelGuard([&] { return discKeyFrame().getFrameCount().getIntegerValue(); });
}

std::wstring DiscMetaManager::getDiscKeyFrameFrameCountAsString() const
{
    return modelGuard([&] { return discKeyFrame().getFrameCountAsString(); });
}

std::size_t DiscMetaManager::getNumberOfUserSpecificDate() const
{
    return root().getNumberOfUserSpecificDate();
}

// Like clearSubTitle, this is allowed before the tree exists.
void DiscMetaManager::clearUserSpecificDate()
{
    if (m_root)
        m_root->clearUserSpecificDate();
}

// Each call adds an entry; one with the same type is neither looked for nor replaced.
void DiscMetaManager::push_backUserSpecificDate(const std::wstring& type, const std::wstring& date)
{
    modelGuard([&] { appendDate(root(), type, date); });
}

// Shares appendDate with the text form; the type of the date selects the setValue overload.
void DiscMetaManager::push_backUserSpecificDate(const std::wstring& type, const _OSKO_TIMESTAMP& date)
{
    modelGuard([&] { appendDate(root(), type, date); });
}

std::wstring DiscMetaManager::getUserSpecificDateType(std::size_t index) const
{
    return modelGuard([&] { return userSpecificDate(index)->getTypeAsString(); });
}

std::wstring DiscMetaManager::getUserSpecificDate(std::size_t index) const
{
    return modelGuard([&] { return userSpecificDate(index)->getValueAsString(); });
}

// Checks the index as the text getter does, then returns the same entry's value as a time stamp.
_OSKO_TIMESTAMP DiscMetaManager::getUserSpecificDateAsTimeStamp(std::size_t index) const
{
    return modelGuard([&] { return userSpecificDate(index)->getValueAsTimeStamp(); });
}

bool DiscMetaManager::testUserDiscId() const
{
    return root().testUserDiscId();
}

void DiscMetaManager::clearUserDiscId()
{
    root().clearUserDiscId();
}

// Creates the element on first use and later overwrites its value, so there is at most one disc
// id.
void DiscMetaManager::setUserDiscId(const std::wstring& text)
{
    modelGuard([&] {
        attachedChild(root(), &DiscMetaElement::getUserDiscId, &DiscMetaElement::setUserDiscId)->setValue(text);
    });
}

std::wstring DiscMetaManager::getUserDiscId() const
{
    return modelGuard([&] {
        auto id = root().getUserDiscId();
        return id ? id->getValueAsString() : m_empty;
    });
}

bool DiscMetaManager::testDescription() const
{
    return root().testDescription();
}

void DiscMetaManager::clearDescription()
{
    root().clearDescription();
}

// The description is likewise created when absent and overwritten when present. To remove the
// element itself, use clearDescription.
void DiscMetaManager::setDescription(const std::wstring& text)
{
    modelGuard([&] {
        attachedChild(root(), &DiscMetaElement::getDescription, &DiscMetaElement::setDescription)->setValue(text);
    });
}

std::wstring DiscMetaManager::getDescription() const
{
    return modelGuard([&] {
        auto description = root().getDescription();
        // A missing description gives m_empty; testDescription tells whether the element is there.
        return description ? description->getValueAsString() : m_empty;
    });
}

} // namespace RVXML
} // namespace OSKOCORE
