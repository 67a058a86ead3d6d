// AliasListManager: the read-only view's model of a volume's ALIAS.XML; translates canonical
// material ids to the names shown and back, and edits the entries in memory.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <klvmxf/UMID.h>
#include <RVXML/AliasListElements.h>
#include <RVXML/GenericXMLManager.h>

namespace OSKOCORE {
namespace RVXML {

class AliasListManager : public GenericXMLManager<NS_ALIAS::AliasListElement> {
public:
    AliasListManager();
    ~AliasListManager() override;

    void parse(std::istream& in) override;
    void serialize(std::ostream& out, const wchar_t* prefix) override;
    void createRoot() override;
    void createChildElements() override;

    virtual std::wstring getXmlns() const;
    virtual std::wstring getAbbreviatedXmlns() const;
    virtual void setKestoIdRef(const std::wstring& text);
    virtual void setKestoIdRef(const std::vector<unsigned char>& bytes);
    virtual std::wstring getKestoIdRefAsString() const;
    virtual std::vector<unsigned char> getKestoIdRefAsVector() const;
    virtual std::size_t getNumberOfAliases() const;
    virtual std::size_t getNumberOfClipAliases() const;
    virtual std::size_t getNumberOfEditlistAliases() const;
    // A list without component table fails with "no componentTable element" and code 0.
    virtual std::size_t getNumberOfComponentAliases() const;
    virtual void clearAliases();
    virtual void clearClipAliases();
    virtual void clearEditlistAliases();
    virtual void clearComponentAliases();
    virtual bool testAlias(const std::wstring& id) const;
    virtual void eraseAlias(const std::wstring& id);
    virtual void overwriteAlias(const std::wstring& id, const UMID& umid, const std::wstring& value);
    virtual void overwriteUmid(const std::wstring& id, const UMID& umid);
    virtual void overwriteValue(const std::wstring& id, const std::wstring& value);
    virtual void push_backAlias(const std::wstring& id, const UMID& umid, const std::wstring& value);
    virtual std::wstring getUmid(const std::wstring& id) const;
    virtual UMID getUmidAsUmid(const std::wstring& id) const;
    virtual std::wstring getValue(const std::wstring& id) const;
    // The alias of the id, or the id itself without one.
    virtual std::wstring getArbitraryName(const std::wstring& id) const;
    // The id of a file name of the virtual tree: type 12 or 20 clips, 14 edit lists, 22 components.
    virtual std::wstring getCanonicalName(const std::wstring& name, int type) const;

private:
    NS_ALIAS::AliasListElement& root() const;
};

} // namespace RVXML
} // namespace OSKOCORE
