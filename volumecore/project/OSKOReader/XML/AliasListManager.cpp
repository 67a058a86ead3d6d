// AliasListManager: table look-ups by id kind and the name translations.
#include <RVXML/AliasListManager.h>

#include <OSKOCOREAPI/PATH.h>
#include <RVXML/AliasListParser.h>

namespace OSKOCORE {
namespace RVXML {

namespace alias_walk {

using namespace NS_ALIAS;

// Takes the code as well, because callers tell failures apart by it. The message may be a narrow
// or a wide string.
#define ALIAS_WALK_FAIL(code, message) throw SDKException(__FILE__, __LINE__, code, message)

using Root = std::shared_ptr<AliasListElement>;

// File types of the virtual tree that name materials.
constexpr int kClipFile = 12;
constexpr int kEditlistFile = 14;
// Shares the clip table with kClipFile, but its names carry a suffix that has to be cut off before
// the look-up.
constexpr int kClipKlvFile = 20;
constexpr int kComponentFile = 22;

AliasListElement& rootOf(const Root& root)
{
    if (!root)
        ALIAS_WALK_FAIL(OSKO_ERROR_INTERNAL, std::string("no root_ element"));
    return *root;
}

// The local pointer ends with the call, but the root also owns the table. The reference is good
// until the root or its clip table is replaced, so it should not be kept across parse() or
// createChildElements().
GenericTableElement& getClipTablePointer(const Root& root)
{
    auto table = rootOf(root).getClipTable();
    if (!table)
        ALIAS_WALK_FAIL(OSKO_ERROR_INTERNAL, std::string("no clipTable element"));
    return *table;
}

GenericTableElement& getEditlistTablePointer(const Root& root)
{
    auto table = rootOf(root).getEditlistTable();
    if (!table)
        ALIAS_WALK_FAIL(OSKO_ERROR_INTERNAL, std::string("no editlistTable element"));
    return *table;
}

// Code 0 tells a list without component table apart from the other failures.
GenericTableElement& getComponentTablePointer(const Root& root)
{
    auto table = rootOf(root).getComponentTable();
    if (!table)
        ALIAS_WALK_FAIL(OSKO_ERROR_NONE, std::string("no componentTable element"));
    return *table;
}

// Picks the table from the id: C0001 goes to the clips, E0001 to the edit lists, and any other
// canonical id, such as P0001, to the components. A name that is not canonical throws before a
// table is touched, so an alias like MyClip cannot be looked up here.
GenericTableElement& getTablePointer(const Root& root, const std::wstring& id)
{
    if (!PATH::isCanonical(id))
        ALIAS_WALK_FAIL(OSKO_ERROR_INTERNAL, L"id = " + id);
    if (PATH::isClipId(id))
        return getClipTablePointer(root);
    if (PATH::isEditlistId(id))
        return getEditlistTablePointer(root);
    return getComponentTablePointer(root);
}

// Throws when the id has no entry, so callers that allow for a missing one must ask testAlias()
// first.
AliasElement& getAliasPointer(const Root& root, const std::wstring& id)
{
    auto entry = getTablePointer(root, id).getAlias(id);
    if (!entry)
        ALIAS_WALK_FAIL(OSKO_ERROR_INTERNAL, std::string("no alias element"));
    return *entry;
}

std::wstring quotedName(const std::wstring& name)
{
    return L"\"" + name + L"\"";
}

} // namespace alias_walk

AliasListManager::AliasListManager() = default;

AliasListManager::~AliasListManager() = default;

NS_ALIAS::AliasListElement& AliasListManager::root() const
{
    using namespace alias_walk;
    if (!m_root)
        ALIAS_WALK_FAIL(OSKO_ERROR_INTERNAL, std::string("no root element"));
    return *m_root;
}

// The new list is installed only after it has been parsed completely. If the document is refused,
// the exception leaves the former list in place.
void AliasListManager::parse(std::istream& in)
{
    using namespace alias_walk;
    auto root = modelGuard([&] { return AliasListParser::exec(in); });
    setRoot(root);
}

void AliasListManager::serialize(std::ostream& out, const wchar_t* prefix)
{
    using namespace alias_walk;
    // Taken before modelGuard and before anything is written, so a missing root is reported while
    // the stream is still untouched.
    AliasListElement& element = root();
    modelGuard([&] { writeXMLDocument(element, out, prefix); });
}

// The new root has no tables, so the look-ups throw until createChildElements() or a parsed
// document supplies them.
void AliasListManager::createRoot()
{
    using namespace alias_walk;
    setRoot(std::make_shared<AliasListElement>());
}

// An existing root keeps its kestoIdRef, but its clip and edit-list tables are replaced by empty
// ones. No component table is made, so component ids stay unavailable after this.
void AliasListManager::createChildElements()
{
    using namespace alias_walk;
    if (!m_root)
        createRoot();
    m_root->createChildElements();
}

std::wstring AliasListManager::getXmlns() const
{
    using namespace alias_walk;
    return root().getXmlns();
}

std::wstring AliasListManager::getAbbreviatedXmlns() const
{
    using namespace alias_walk;
    return root().getAbbreviatedXmlns();
}

void AliasListManager::setKestoIdRef(const std::wstring& text)
{
    using namespace alias_walk;
    AliasListElement& element = root();
    modelGuard([&] { element.setKestoIdRef(text); });
}

void AliasListManager::setKestoIdRef(const std::vector<unsigned char>& bytes)
{
    using namespace alias_walk;
    AliasListElement& element = root();
    modelGuard([&] { element.setKestoIdRef(bytes); });
}

std::wstring AliasListManager::getKestoIdRefAsString() const
{
    using namespace alias_walk;
    const AliasListElement& element = root();
    return modelGuard([&] { return element.getKestoIdRefAsString(); });
}

std::vector<unsigned char> AliasListManager::getKestoIdRefAsVector() const
{
    using namespace alias_walk;
    const AliasListElement& element = root();
    return modelGuard([&] { return element.getKestoIdRefAsVector(); });
}

std::size_t AliasListManager::getNumberOfAliases() const
{
    using namespace alias_walk;
    // Counted in separate statements because the operands of + have no fixed order. This way a
    // missing clip table is reported before a missing edit-list table. Two clips, one edit list
    // and one component give 4.
    const std::size_t clips = getNumberOfClipAliases();
    const std::size_t editlists = getNumberOfEditlistAliases();
    return clips + editlists + getNumberOfComponentAliases();
}

std::size_t AliasListManager::getNumberOfClipAliases() const
{
    using namespace alias_walk;
    return getClipTablePointer(m_root).getNumberOfAliases();
}

std::size_t AliasListManager::getNumberOfEditlistAliases() const
{
    using namespace alias_walk;
    return getEditlistTablePointer(m_root).getNumberOfAliases();
}

std::size_t AliasListManager::getNumberOfComponentAliases() const
{
    using namespace alias_walk;
    return getComponentTablePointer(m_root).getNumberOfAliases();
}

// Clears in a fixed order with the optional table last. Without a component table the last call
// throws code 0, at which point the other two are already empty.
void AliasListManager::clearAliases()
{
    using namespace alias_walk;
    clearClipAliases();
    clearEditlistAliases();
    clearComponentAliases();
}

void AliasListManager::clearClipAliases()
{
    using namespace alias_walk;
    getClipTablePointer(m_root).clearAliases();
}

void AliasListManager::clearEditlistAliases()
{
    using namespace alias_walk;
    getEditlistTablePointer(m_root).clearAliases();
}

void AliasListManager::clearComponentAliases()
{
    using namespace alias_walk;
    getComponentTablePointer(m_root).clearAliases();
}

// Answers false for an id without an entry, and for a component id in a list that has no component
// table. A name that is not canonical, a missing root or a missing required table still throws.
bool AliasListManager::testAlias(const std::wstring& id) const
{
    using namespace alias_walk;
    try {
        return modelGuard([&] { return getTablePointer(m_root, id).testAlias(id); });
    } catch (const SDKException& e) {
        // Code 0 comes from getComponentTablePointer and means that the optional table is absent,
        // so P0001 simply has no alias.
        if (e.error() == OSKO_ERROR_NONE)
            return false;
        throw;
    }
}

void AliasListManager::eraseAlias(const std::wstring& id)
{
    using namespace alias_walk;
    modelGuard([&] { getTablePointer(m_root, id).eraseAlias(id); });
}

// Changes an existing entry and throws if there is none; push_backAlias is the call that adds one.
// The UMID is written first.
void AliasListManager::overwriteAlias(const std::wstring& id, const UMID& umid, const std::wstring& value)
{
    using namespace alias_walk;
    overwriteUmid(id, umid);
    overwriteValue(id, value);
}

void AliasListManager::overwriteUmid(const std::wstring& id, const UMID& umid)
{
    using namespace alias_walk;
    modelGuard([&] { getAliasPointer(m_root, id).setUmid(umid); });
}

void AliasListManager::overwriteValue(const std::wstring& id, const std::wstring& value)
{
    using namespace alias_walk;
    modelGuard([&] { getAliasPointer(m_root, id).setValue(value); });
}

void AliasListManager::push_backAlias(const std::wstring& id, const UMID& umid, const std::wstring& value)
{
    using namespace alias_walk;
    modelGuard([&] {
        GenericTableElement& table = getTablePointer(m_root, id);
        // Removes an earlier entry with this id, so adding an alias twice leaves one entry that
        // holds the newer values.
        table.eraseAlias(id);
        auto entry = std::make_shared<AliasElement>();
        entry->createChildElements();
        entry->setId(id);
        entry->setUmid(umid);
        entry->setValue(value);
        // Added last, because the table takes its key from the entry's id, which has to be set by
        // then.
        table.push_backAlias(entry);
    });
}

std::wstring AliasListManager::getUmid(const std::wstring& id) const
{
    using namespace alias_walk;
    return modelGuard([&] { return getAliasPointer(m_root, id).getUmidAsString(); });
}

UMID AliasListManager::getUmidAsUmid(const std::wstring& id) const
{
    using namespace alias_walk;
    return modelGuard([&] { return getAliasPointer(m_root, id).getUmidAsUmid(); });
}

std::wstring AliasListManager::getValue(const std::wstring& id) const
{
    using namespace alias_walk;
    return modelGuard([&] { return getAliasPointer(m_root, id).getValueAsString(); });
}

// Gives the display name of an id: MyClip if C0001 has that alias, otherwise C0001 itself. The id
// must be canonical, as testAlias() throws for other names.
std::wstring AliasListManager::getArbitraryName(const std::wstring& id) const
{
    using namespace alias_walk;
    return testAlias(id) ? getValue(id) : id;
}

// The way back from a file name to an id. The alias values are searched first and the form of the
// name is tried second. If C0001 has the alias C0002, the name C0002.MXF therefore yields C0001.
std::wstring AliasListManager::getCanonicalName(const std::wstring& name, int type) const
{
    using namespace alias_walk;
    return modelGuard([&]() -> std::wstring {
        // Stays null for a component file in a list without component table; the search is then
        // skipped and the name must be an id itself.
        const GenericTableElement* table = nullptr;
        switch (type) {
        case kClipFile:
        case kClipKlvFile:
            table = &getClipTablePointer(m_root);
            break;
        case kEditlistFile:
            table = &getEditlistTablePointer(m_root);
            break;
        case kComponentFile:
            try {
                table = &getComponentTablePointer(m_root);
            } catch (const SDKException& e) {
                // Only the absent optional table is tolerated. Other failures, such as a missing
                // root, go on to the caller.
                if (e.error() != OSKO_ERROR_NONE)
                    throw;
            }
            break;
        default:
            ALIAS_WALK_FAIL(OSKO_ERROR_INTERNAL, L"unexpected filename " + quotedName(name));
        }
        // Only the last part of a path counts, so /Clip/MyClip.MXF and MyClip.MXF give the same
        // answer.
        const std::wstring base = PATH::removePath(name);
        std::wstring stem;
        if (type == kClipKlvFile) {
            static const std::wstring suffix = L"M02.KLV";
            // The length is tested first, since the unsigned difference would wrap round for a
            // shorter name and compare() would throw. MyClipM02.KLV has 13 characters and the
            // suffix 7, which leaves the 6 of MyClip.
            const bool hasSuffix =
                base.size() >= suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0;
            stem = hasSuffix ? base.substr(0, base.size() - suffix.size()) : PATH::removeExtension(base);
        } else {
            stem = PATH::removeExtension(base);
        }
        if (table) {
            // Goes through the table entry by entry, as it is keyed by id and not by value. The
            // comparison is exact, including case, and if two ids share a value the first one in
            // the order of getIds() wins.
            for (const std::wstring& id : table->getIds()) {
                auto entry = table->getAlias(id);
                if (entry && !entry->emptyValue() && entry->getValueAsString() == stem)
                    return id;
            }
        }
        // No alias matched, so the name may itself be built on an id, as in C0001.MXF. The full
        // base name is examined here, not the shortened stem.
        const std::wstring id = PATH::getIDFromCanonicalPath(base);
        if (!id.empty())
            return id;
        ALIAS_WALK_FAIL(OSKO_ERROR_INTERNAL, L"no alias entry for non-canonical filename " + quotedName(name));
    });
}

} // namespace RVXML
} // namespace OSKOCORE
