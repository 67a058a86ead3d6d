// GenericXMLManager<T>: the base of every document manager of the read-only view, over the class
// of its root element; and the conversions of model failures into OSKOCORE::SDKException.
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/GenericXMLElement.h>
#include <RVXML/XMLException.h>

namespace OSKOCORE {
namespace RVXML {

// Writes the root as a UTF-8 document through the pretty printer: declaration, the root with the
// prefix (null: default namespace). XMLException passes through.
void writeXMLDocument(GenericXMLElement& root, std::ostream& out, const wchar_t* prefix);

// SDKException OSKO_ERROR_INTERNAL with the XMLException's message and place.
[[noreturn]] void throwAsInternal(const XMLException& e);

// Runs f; an XMLException that escapes becomes SDKException OSKO_ERROR_INTERNAL.
template <typename F>
auto modelGuard(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const XMLException& e) {
        throwAsInternal(e);
    }
}

template <typename T>
class GenericXMLManager {
public:
    GenericXMLManager() = default;
    GenericXMLManager(const GenericXMLManager&) = delete;
    GenericXMLManager& operator=(const GenericXMLManager&) = delete;
    virtual ~GenericXMLManager() = 0;

    virtual void parse(std::istream& in) = 0;
    virtual void serialize(std::ostream& out, const wchar_t* prefix) = 0;
    virtual void createRoot() = 0;
    virtual void clearRoot() { m_root.reset(); }
    virtual void setRoot(std::shared_ptr<T> root) { m_root = std::move(root); }
    virtual std::shared_ptr<T> getRoot() { return m_root; }
    virtual void createChildElements() = 0;
    virtual bool testConformity() const { return m_root && m_root->testConformity(); }

protected:
    std::shared_ptr<T> m_root;
};

template <typename T>
GenericXMLManager<T>::~GenericXMLManager() = default;

} // namespace RVXML
} // namespace OSKOCORE
