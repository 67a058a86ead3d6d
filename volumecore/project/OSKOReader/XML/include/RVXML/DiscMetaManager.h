// DiscMetaManager: the read-only view's model of a volume's DISCMETA.XML with typed access to every
// item; its UserDiscId is the volume label.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <OSKOCOREAPI/OSKOTimeStamp.h>
#include <RVXML/DiscMetaElements.h>
#include <RVXML/GenericXMLManager.h>

namespace OSKOCORE {
namespace RVXML {

// Gives flat access to one DISCMETA document through texts, byte vectors, counts and time stamps,
// so that callers need not walk the element tree themselves. The tree hangs on the m_root pointer
// inherited from GenericXMLManager, which starts out null, so a tree has to be put in place by
// parse, createRoot or setRoot before there are items to work on. While there is no root, the
// inherited testConformity returns false. Single items follow a test, clear, set and get pattern,
// and lists are appended to with push_back and read by index.
class DiscMetaManager : public GenericXMLManager<NS_DISCMETA::DiscMetaElement> {
public:
    DiscMetaManager();
    ~DiscMetaManager() override;

    // A failed parse keeps the previous root.
    void parse(std::istream& in) override;
    // A null prefix stands for the default namespace, the same convention as in
    // GenericXMLElement::serialize.
    void serialize(std::ostream& out, const wchar_t* prefix) override;
    void createRoot() override;
    void createChildElements() override;

    // Returned by reference, so copy the text if it has to outlive the current root.
    virtual const std::wstring& getXmlns() const;
    virtual const std::wstring& getAbbreviatedXmlns() const;
    virtual const std::wstring& getXmlnsLib() const;
    virtual void setKestoIdRef(const std::wstring& text);
    virtual void setKestoIdRef(const std::vector<unsigned char>& bytes);
    virtual std::wstring getKestoIdRef() const;
    virtual std::vector<unsigned char> getKestoIdRefAsVector() const;
    virtual void setInitializedDate(const std::wstring& text);
    virtual void setInitializedDate(const _OSKO_TIMESTAMP& date);
    virtual std::wstring getInitializedDate() const;
    virtual _OSKO_TIMESTAMP getInitializedDateAsTimeStamp() const;
    virtual bool testMainTitle() const;
    virtual void clearMainTitle();
    virtual void setMainTitle(const std::wstring& text);
    virtual std::wstring getMainTitle() const;
    virtual void setMainTitleAlias(const std::wstring& alias, const std::wstring& xmlLang);
    virtual std::wstring getMainTitleAlias() const;
    virtual std::wstring getMainTitleAliasXmlLang() const;
    virtual std::size_t getNumberOfSubTitle() const;
    virtual void clearSubTitle();
    virtual void push_backSubTitle(const std::wstring& text);
    virtual void push_backSubTitle(const std::wstring& text, const std::wstring& alias, const std::wstring& xmlLang);
    // Positions count from 0 and must stay below getNumberOfSubTitle(): with two subtitles, 0 and
    // 1 are valid and 2 is not.
    virtual std::wstring getSubTitle(std::size_t index) const;
    virtual std::wstring getSubTitleAlias(std::size_t index) const;
    virtual std::wstring getSubTitleAliasXmlLang(std::size_t index) const;
    virtual bool testDiscKeyFrame() const;
    virtual void clearDiscKeyFrame();
    virtual void setDiscKeyFrame(const std::wstring& clipId, const std::wstring& frameCount);
    virtual void setDiscKeyFrame(const std::wstring& clipId, unsigned int frameCount);
    virtual std::wstring getDiscKeyFrameClipId() const;
    virtual unsigned int getDiscKeyFrameFrameCount() const;
    virtual std::wstring getDiscKeyFrameFrameCountAsString() const;
    virtual std::size_t getNumberOfUserSpecificDate() const;
    virtual void clearUserSpecificDate();
    virtual void push_backUserSpecificDate(const std::wstring& type, const std::wstring& date);
    virtual void push_backUserSpecificDate(const std::wstring& type, const _OSKO_TIMESTAMP& date);
    virtual std::wstring getUserSpecificDateType(std::size_t index) const;
    virtual std::wstring getUserSpecificDate(std::size_t index) const;
    virtual _OSKO_TIMESTAMP getUserSpecificDateAsTimeStamp(std::size_t index) const;
    virtual bool testUserDiscId() const;
    virtual void clearUserDiscId();
    virtual void setUserDiscId(const std::wstring& text);
    virtual std::wstring getUserDiscId() const;
    virtual bool testDescription() const;
    virtual void clearDescription();
    virtual void setDescription(const std::wstring& text);
    virtual std::wstring getDescription() const;

private:
    // Gives a modifiable element even from a const method, because constness of a shared_ptr does
    // not extend to what it points to. The reference owns nothing: do not keep it across parse,
    // setRoot or clearRoot, which can destroy the element.
    NS_DISCMETA::DiscMetaElement& root() const;
    NS_DISCMETA::KestoIdRefElement& kestoIdRef() const;
    NS_DISCMETA::InitializedDateElement& initializedDate() const;
    NS_DISCMETA::DiscKeyFrameElement& discKeyFrame() const;
    // The checked entry of a list.
    std::shared_ptr<NS_DISCMETA::SubTitleElement> subTitle(std::size_t index) const;
    // Returned as a shared_ptr, so the entry stays alive for the caller even if the list is
    // cleared meanwhile.
    std::shared_ptr<NS_DISCMETA::UserSpecificDateElement> userSpecificDate(std::size_t index) const;

    // Lives as long as the manager, so a method returning a const reference can hand it out
    // without dangling.
    const std::wstring m_empty;
};

} // namespace RVXML
} // namespace OSKOCORE
