// The disc meta (DISCMETA.XML) as elements: the volume's kesto id reference, initialisation date,
// titles, key frame, user dates, user disc id (the volume label) and description.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <OSKOCOREAPI/OSKOTimeStamp.h>
#include <RVXML/DataTypes.h>
#include <RVXML/ElementAccessors.h>
#include <RVXML/GenericXMLElement.h>

// push_backX, getX(index), getNumberOfX, clearX, insertX, eraseX (one, range), getXArray over a
// vector of shared children; positions are checked ("index out of range").
#define RVXML_LIST_ACCESSORS(Name, Type, member)                                                            \
    virtual void push_back##Name(std::shared_ptr<Type> child) { member.push_back(std::move(child)); }      \
    virtual std::shared_ptr<Type> get##Name(std::size_t index) const { return elementAt(member, index); }  \
    virtual std::size_t getNumberOf##Name() const { return member.size(); }                                \
    virtual void clear##Name() { member.clear(); }                                                         \
    virtual void insert##Name(std::size_t index, std::shared_ptr<Type> child)                              \
    {                                                                                                       \
        insertAt(member, index, std::move(child));                                                         \
    }                                                                                                       \
    virtual void erase##Name(std::size_t index) { eraseAt(member, index, std::uint64_t(index) + 1); }      \
    virtual void erase##Name(std::size_t first, std::size_t last) { eraseAt(member, first, last); }        \
    virtual const std::vector<std::shared_ptr<Type>>& get##Name##Array() const { return member; }

// The value family over a string member whose text reads as empty while unset.
#define RVXML_OPTIONAL_TEXT_ACCESSORS(Name, member)                                              \
    virtual bool empty##Name() const { return member.empty(); }                                 \
    virtual void clear##Name() { member.clear(); }                                              \
    virtual void set##Name(const StringType& value) { member = value; }                         \
    virtual void set##Name(const std::wstring& text) { member.setStringValue(text); }           \
    virtual const StringType& get##Name() const { return member; }                              \
    virtual std::wstring get##Name##AsString() const { return member.empty() ? std::wstring() : member.getStringValue(); }

namespace OSKOCORE {
namespace RVXML {

// Writes a start tag, the text and the end tag directly after it: the pretty printer's indentation
// is off for the end tag. Any other handler: SDKException OSKO_ERROR_INTERNAL "invalid XML printer".
void writeTextElement(GenericXMLElement& element, xercesc::ContentHandler* handler, const std::wstring& text);

namespace NS_DISCMETA {

// Keeps the reference as 16 bytes, not as text, so whatever form a setter receives, the string
// getter formats it anew from the bytes.
class KestoIdRefElement : public GenericXMLElement {
public:
    KestoIdRefElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    virtual bool emptyValue() const { return m_value.empty(); }
    virtual void clearValue() { m_value.clear(); }
    virtual void setValue(const HexBinaryType<16>& value) { m_value = value; }
    // An odd digit count is completed on the right: "ABC" is read as "ABC0" and gives the bytes AB
    // and C0, then 14 zero bytes. After a rejected character the earlier value is still there.
    virtual void setValue(const std::wstring& text) { m_value.setStringValue(text); }
    // Needs 16 readable bytes at the pointer, as the size is fixed by the type and cannot be
    // checked here.
    virtual void setValue(const unsigned char* bytes) { m_value.setArray(bytes); }
    virtual void setValue(const std::vector<unsigned char>& bytes) { m_value.setVectorValue(bytes); }
    // Hands out the stored value itself, not const: a change made through the reference changes
    // this element at once.
    virtual HexBinaryType<16>& getValue() { return m_value; }
    virtual std::wstring getValueAsString() const { return m_value.getStringValue(); }
    virtual std::vector<unsigned char> getValueAsVector() const { return m_value.getVectorValue(); }

private:
    HexBinaryType<16> m_value;
};

class InitializedDateElement : public GenericXMLElement {
public:
    InitializedDateElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    virtual bool emptyValue() const { return m_value.empty(); }
    virtual void clearValue() { m_value.clear(); }
    // The text must name a zone. A failed parse throws and leaves the date unset, so the date held
    // before is lost; parse into a separate DateTimeType first if it has to survive.
    virtual void setValue(const std::wstring& text) { m_value.setStringValue(text); }
    virtual void setValue(const DateTimeType& value) { m_value = value; }
    virtual void setValue(const _OSKO_TIMESTAMP& timestamp) { m_value.setTimeStampValue(timestamp); }
    virtual const DateTimeType& getValue() const { return m_value; }
    // The fraction is not written: a date read with the time 10:00:00.250 comes back here as
    // 10:00:00, so setting this text again loses the milliseconds.
    virtual std::wstring getValueAsString() const { return m_value.getStringValue(); }
    // Throws while no date is set, which is the state createChildElements() of the root leaves
    // behind; ask emptyValue() first.
    virtual _OSKO_TIMESTAMP getValueAsTimeStamp() const { return m_value.getTimeStampValue(); }

private:
    DateTimeType m_value;
};

class AliasElement : public GenericXMLElement {
public:
    AliasElement();
    // Written as lib:Alias, only with a value; a text element.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_OPTIONAL_TEXT_ACCESSORS(XmlLang, m_xmlLang)
    RVXML_OPTIONAL_TEXT_ACCESSORS(Value, m_value)

private:
    StringType m_xmlLang;
    // Unset and empty text differ, although getValueAsString() gives an empty string for both.
    // After setValue(L"") the value counts as set and emptyValue() is false; only clearValue()
    // makes it unset again.
    StringType m_value;
};

// Common part of the main title and the subtitles, which differ in their constructors alone. The
// plain title is a value of this element, while the alias is a child with its own text and
// language.
class GenericTitleElement : public GenericXMLElement {
public:
    explicit GenericTitleElement(const std::wstring& name);
    // Makes the class abstract, yet must be defined, since destroying a main title or subtitle
    // runs it.
    ~GenericTitleElement() override = 0;
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(UsAscii, StringType, m_usAscii)
    RVXML_CHILD_ACCESSORS(Alias, AliasElement, m_alias)

private:
    StringType m_usAscii;
    std::shared_ptr<AliasElement> m_alias;
};

class MainTitleElement : public GenericTitleElement {
public:
    MainTitleElement();
};

class SubTitleElement : public GenericTitleElement {
public:
    SubTitleElement();
};

class DiscKeyFrameElement : public GenericXMLElement {
public:
    DiscKeyFrameElement();
    // clipId, frameCount; the umid is never written.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(ClipId, IdType, m_clipId)
    virtual bool emptyFrameCount() const { return m_frameCount.empty(); }
    virtual void clearFrameCount() { m_frameCount.clear(); }
    // Parsing follows stream extraction: "12abc" gives 12 and "abc" gives 0 without an error. "-1"
    // and "4294967296" do not fit an unsigned 32-bit count; they throw and the earlier count
    // stays.
    virtual void setFrameCount(const std::wstring& text) { m_frameCount.setStringValue(text); }
    virtual void setFrameCount(IntegerType<unsigned int> value) { m_frameCount = value; }
    virtual const IntegerType<unsigned int>& getFrameCount() const { return m_frameCount; }
    virtual std::wstring getFrameCountAsString() const { return m_frameCount.getStringValue(); }
    virtual void setUmid(const std::wstring& text) { m_umid.setStringValue(text); }
    // The file's uri is kept as the clip id.
    virtual void setUri(const std::wstring& text) { m_clipId.setStringValue(text); }

private:
    // Written by the clip id setters and by setUri() alike, so the later call wins. Both pass the
    // id check: "C0001" is accepted, "C0000" is refused because its digits are all 0.
    IdType m_clipId;
    IntegerType<unsigned int> m_frameCount;
    // Taken from the file but offered by no getter. The text is still parsed, so a malformed one
    // throws even though the value is not written back.
    UmidType m_umid;
};

// Pairs a date with a type of free text. The root keeps these in a list that does not compare
// types, so two entries of the same type can stand side by side.
class UserSpecificDateElement : public GenericXMLElement {
public:
    UserSpecificDateElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(Type, StringType, m_type)
    virtual bool emptyValue() const { return m_value.empty(); }
    virtual void clearValue() { m_value.clear(); }
    virtual void setValue(const DateTimeType& value) { m_value = value; }
    virtual void setValue(const std::wstring& text) { m_value.setStringValue(text); }
    // Takes the time stamp without any text parsing, so milliseconds in it are kept in memory even
    // though the written form drops them.
    virtual void setValue(const _OSKO_TIMESTAMP& timestamp) { m_value.setTimeStampValue(timestamp); }
    virtual const DateTimeType& getValue() const { return m_value; }
    virtual std::wstring getValueAsString() const { return m_value.getStringValue(); }
    virtual _OSKO_TIMESTAMP getValueAsTimeStamp() const { return m_value.getTimeStampValue(); }

private:
    StringType m_type;
    DateTimeType m_value;
};

class UserDiscIdElement : public GenericXMLElement {
public:
    UserDiscIdElement();
    // Only with a value.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(Value, StringType, m_value)

private:
    // Not covered by the accessors that read an unset text as empty, unlike the description, so
    // check that a value is set before asking for its text.
    StringType m_value;
};

class DescriptionElement : public GenericXMLElement {
public:
    DescriptionElement();
    // Only with a value; a text element.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_OPTIONAL_TEXT_ACCESSORS(Value, m_value)

private:
    StringType m_value;
};

// Root of the disc meta tree. Single children are shared pointers and may be null, as
// createChildElements() makes only two of them; subtitles and user dates are vectors that keep the
// order of insertion. The two created children start without values, so fill them before writing
// the document.
class DiscMetaElement : public GenericXMLElement {
public:
    DiscMetaElement();
    DiscMetaElement(const std::wstring& xmlns, const std::wstring& xmlnsLib);

    // New KestoIdRef and InitializedDate without values; other children stay.
    void createChildElements() override;
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;
    // Forwards to the base, which holds this namespace; the abbreviated and the library namespace
    // are members of this class.
    const std::wstring& getXmlns() const override { return GenericXMLElement::getXmlns(); }

    // Not const, so unlike getXmlnsLib() it cannot be called through a const reference to the
    // root.
    virtual const std::wstring& getAbbreviatedXmlns() { return m_abbreviatedXmlns; }
    virtual const std::wstring& getXmlnsLib() const { return m_xmlnsLib; }
    RVXML_CHILD_ACCESSORS(KestoIdRef, KestoIdRefElement, m_kestoIdRef)
    RVXML_CHILD_ACCESSORS(InitializedDate, InitializedDateElement, m_initializedDate)
    RVXML_CHILD_ACCESSORS(MainTitle, MainTitleElement, m_mainTitle)
    RVXML_LIST_ACCESSORS(SubTitle, SubTitleElement, m_subTitles)
    RVXML_CHILD_ACCESSORS(DiscKeyFrame, DiscKeyFrameElement, m_discKeyFrame)
    RVXML_LIST_ACCESSORS(UserSpecificDate, UserSpecificDateElement, m_userSpecificDates)
    RVXML_CHILD_ACCESSORS(UserDiscId, UserDiscIdElement, m_userDiscId)
    RVXML_CHILD_ACCESSORS(Description, DescriptionElement, m_description)

private:
    std::wstring m_abbreviatedXmlns;
    std::wstring m_xmlnsLib;
    std::shared_ptr<KestoIdRefElement> m_kestoIdRef;
    std::shared_ptr<InitializedDateElement> m_initializedDate;
    std::shared_ptr<MainTitleElement> m_mainTitle;
    // Ranges are half open: eraseSubTitle(1, 3) removes positions 1 and 2. The single erase passes
    // index + 1 as its end, computed in 64 bits so that the largest 32-bit index does not wrap to
    // 0. The getter returns the shared child, so editing it edits the list's entry.
    std::vector<std::shared_ptr<SubTitleElement>> m_subTitles;
    std::shared_ptr<DiscKeyFrameElement> m_discKeyFrame;
    // Adding does not test the pointer, so a null one is stored and counted; check what
    // getUserSpecificDate() returns. The array getter refers to this vector, so inserting or
    // erasing invalidates iterators taken from it.
    std::vector<std::shared_ptr<UserSpecificDateElement>> m_userSpecificDates;
    std::shared_ptr<UserDiscIdElement> m_userDiscId;
    std::shared_ptr<DescriptionElement> m_description;
};

} // namespace NS_DISCMETA
} // namespace RVXML
} // namespace OSKOCORE
