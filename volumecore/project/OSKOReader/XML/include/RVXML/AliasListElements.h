// The alias list (ALIAS.XML) as elements: the root, the clip, edit-list and component tables and
// their entries, each tying a canonical material id to a UMID and an arbitrary name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/UMID.h>
#include <RVXML/DataTypes.h>
#include <RVXML/ElementAccessors.h>
#include <RVXML/GenericXMLElement.h>
#include <RVXML/IdOrderedMap.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_ALIAS {

// Models the alias list as a tree: the root owns up to three tables through shared pointers, and
// each table finds its entries by id or by position. Text from a file enters through the setters,
// where the value types check and convert it, and leaves again through serialize(). The three
// tables take all their behaviour from one abstract base and add nothing but their own
// constructors.
class AliasElement : public GenericXMLElement {
public:
    AliasElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(Id, IdType, m_id)
    virtual bool emptyUmid() const { return m_umid.empty(); }
    virtual void clearUmid() { m_umid.clear(); }
    virtual void setRestrictedUmid(const std::wstring& text) { m_umid.setRestrictedStringValue(text); }
    virtual void setUmid(const UmidType& umid) { m_umid = umid; }
    // Both accepted forms end up supplying the same bytes: 64 digits less the first 20 leave 44,
    // and 44 digits are 22 bytes, numbers 10 to 31. Bytes 0 to 9 are therefore not taken from the
    // text.
    virtual void setUmid(const std::wstring& text) { m_umid.setStringValue(text); }
    virtual void setUmid(const UMID& umid) { m_umid.setUmidValue(umid); }
    virtual const UmidType& getUmid() const { return m_umid; }
    virtual std::wstring getUmidAsString() const { return m_umid.getStringValue(); }
    virtual UMID getUmidAsUmid() const { return m_umid.getUmidValue(); }
    RVXML_VALUE_ACCESSORS(Value, StringType, m_value)

private:
    IdType m_id;
    // Holds a fresh UMID from construction on but counts as unset, so ask emptyUmid() and do not
    // judge by the bytes.
    UmidType m_umid;
    StringType m_value;
};

class GenericTableElement : public GenericXMLElement {
public:
    explicit GenericTableElement(const std::wstring& name);
    // Pure virtual to keep the class abstract; it still needs a definition, because the
    // destructors of the derived tables call it.
    ~GenericTableElement() override = 0;

    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    virtual std::uint64_t getNumberOfAliases() const { return m_aliases.size(); }
    virtual void clearAliases() { m_aliases.clear(); }
    // Returns a reference, not a copy. Copy the list before erasing or adding aliases in a loop
    // over it, as those calls change the ids being walked.
    virtual const std::vector<std::wstring>& getIds() const { return m_aliases.ids(); }
    virtual bool testAlias(const std::wstring& id) const { return m_aliases.contains(id); }
    // Stores the entry under its id, replacing one with that id, and writes it last.
    virtual void push_backAlias(std::shared_ptr<AliasElement> entry);
    virtual void eraseAlias(std::shared_ptr<AliasElement> entry);
    virtual void eraseAlias(const std::wstring& id);
    virtual std::shared_ptr<AliasElement> getAlias(const std::wstring& id) const { return m_aliases.get(id); }
    // The index is a position in getIds() and not a lasting key. With C0001 and C0002 stored,
    // pushing C0001 again moves it to the end, so index 0 then gives C0002.
    virtual const std::wstring& getId(std::uint64_t index) const { return elementAt(getIds(), index); }

private:
    IdOrderedMap<AliasElement> m_aliases;
};

class ClipTableElement : public GenericTableElement {
public:
    ClipTableElement();
};

class EditlistTableElement : public GenericTableElement {
public:
    EditlistTableElement();
};

class ComponentTableElement : public GenericTableElement {
public:
    ComponentTableElement();
};

class AliasListElement : public GenericXMLElement {
public:
    AliasListElement();

    // New empty clip and edit-list tables; the component table stays.
    void createChildElements() override;
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    virtual const std::wstring& getAbbreviatedXmlns() const { return m_abbreviatedXmlns; }
    virtual bool emptyKestoIdRef() const { return m_kestoIdRef.empty(); }
    virtual void clearKestoIdRef() { m_kestoIdRef.clear(); }
    // 32 digits fill the 16 bytes; a shorter text is padded, so "AB" gives the byte AB followed by
    // 15 zero bytes.
    virtual void setKestoIdRef(const std::wstring& text) { m_kestoIdRef.setStringValue(text); }
    // No length comes with the pointer, so the caller must provide 16 readable bytes.
    virtual void setKestoIdRef(const unsigned char* bytes) { m_kestoIdRef.setArray(bytes); }
    virtual void setKestoIdRef(const std::vector<unsigned char>& bytes) { m_kestoIdRef.setVectorValue(bytes); }
    virtual void setKestoIdRef(const HexBinaryType<16>& id) { m_kestoIdRef = id; }
    virtual const HexBinaryType<16>& getKestoIdRef() const { return m_kestoIdRef; }
    virtual std::wstring getKestoIdRefAsString() const { return m_kestoIdRef.getStringValue(); }
    virtual std::vector<unsigned char> getKestoIdRefAsVector() const { return m_kestoIdRef.getVectorValue(); }
    RVXML_CHILD_ACCESSORS(ClipTable, ClipTableElement, m_clipTable)
    RVXML_CHILD_ACCESSORS(EditlistTable, EditlistTableElement, m_editlistTable)
    RVXML_CHILD_ACCESSORS(ComponentTable, ComponentTableElement, m_componentTable)

private:
    std::wstring m_abbreviatedXmlns;
    HexBinaryType<16> m_kestoIdRef;
    std::shared_ptr<ClipTableElement> m_clipTable;
    std::shared_ptr<EditlistTableElement> m_editlistTable;
    // Can be null even after createChildElements(), which does not create it, so test it before
    // use.
    std::shared_ptr<ComponentTableElement> m_componentTable;
};

} // namespace NS_ALIAS
} // namespace RVXML
} // namespace OSKOCORE
