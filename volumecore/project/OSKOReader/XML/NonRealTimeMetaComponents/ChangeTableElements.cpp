// Change tables of the non-real-time metadata.
#include <RVXML/ChangeTableElements.h>

#include <algorithm>

#include "FrameLookup.h"

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

// The members of both templates are defined in this source file, so other sources can link only
// against the value and status pairs instantiated explicitly further down.
template <typename V, typename S>
GenericChangeElement<V, S>::GenericChangeElement(const std::wstring& name)
    : GenericXMLElement(name)
{
}

template <typename V, typename S>
GenericChangeElement<V, S>::~GenericChangeElement() = default;

// Frame count and status are pushed even when unset, so an incomplete change still produces an
// element; testConformity is what tells such a change apart. The value is the one attribute that
// is left out when empty. All attributes go in before emptyElement, which closes the element
// without content.
template <typename V, typename S>
void GenericChangeElement<V, S>::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix,
                                           const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"frameCount", getFrameCountAsString());
    if (!m_value.empty())
        pushAttribute(L"value", m_value.getStringValue());
    pushAttribute(L"status", m_status.getStringValue());
    emptyElement(true);
}

// The value is not required at this level, since a change may be written without one.
// LtcChangeElement narrows the rule for its own kind.
template <typename V, typename S>
bool GenericChangeElement<V, S>::testConformity() const
{
    return !m_frameCount.empty() && !m_status.empty();
}

template <typename V, typename S>
GenericChangeTableElement<V, S>::GenericChangeTableElement(const std::wstring& name)
    : GenericXMLElement(name)
{
}

template <typename V, typename S>
GenericChangeTableElement<V, S>::~GenericChangeTableElement() = default;

// Suits tables that carry no attributes of their own, because serializeChanges opens the start tag
// at once. A table with attributes has to push them between beginChildOutput and startElement, as
// LtcChangeTableElement does in its override.
template <typename V, typename S>
void GenericChangeTableElement<V, S>::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix,
                                                const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    serializeChanges(handler, prefix, xmlns);
}

template <typename V, typename S>
void GenericChangeTableElement<V, S>::serializeChanges(xercesc::ContentHandler* handler, const wchar_t* prefix,
                                                       const wchar_t* xmlns)
{
    startElement(true);
    // Empty slots are skipped here without an error, while testConformity rejects a table that
    // holds one.
    for (const auto& change : m_changes)
        if (change)
            change->serialize(handler, prefix, xmlns);
    endElement(true);
}

template <typename V, typename S>
bool GenericChangeTableElement<V, S>::testConformity() const
{
    // std::all_of yields true for an empty range, so a table without changes has to be refused
    // explicitly.
    if (m_changes.empty())
        return false;
    return std::all_of(m_changes.begin(), m_changes.end(),
                       [](const std::shared_ptr<Change>& change) { return change && change->testConformity(); });
}

// Returns an index into the changes, or their number when every change lies before the frame. The
// bisection relies on the changes being in ascending frame order; nothing here sorts them. With
// changes at frames 0, 100 and 250, frame 100 gives 1, frame 101 gives 2 and frame 300 gives 3.
template <typename V, typename S>
std::size_t GenericChangeTableElement<V, S>::lower_bound(std::uint32_t frame) const
{
    return frameLowerBound(m_changes, frame);
}

// With changes at frames 0, 100 and 250, frame 100 gives 2, one past the change at that frame. The
// change in force at a frame is therefore the one at the result minus 1, and a result of 0 means
// that no change has begun yet, so test for it before subtracting.
template <typename V, typename S>
std::size_t GenericChangeTableElement<V, S>::upper_bound(std::uint32_t frame) const
{
    return frameUpperBound(m_changes, frame);
}

// Each pair needs a line for the change and another for its table. A new pair used elsewhere
// without them compiles but fails at link time, because the member bodies are not visible outside
// this source.
template class GenericChangeElement<HexBinaryType<4>, LtcChangeStatusType>;
template class GenericChangeElement<UmidType, BodyUmidChangeStatusType>;
template class GenericChangeElement<HexBinaryType<8>, BodyUmidWhenChangeStatusType>;
template class GenericChangeElement<HexBinaryType<12>, BodyUmidChangeStatusType>;
template class GenericChangeTableElement<HexBinaryType<4>, LtcChangeStatusType>;
template class GenericChangeTableElement<UmidType, BodyUmidChangeStatusType>;
template class GenericChangeTableElement<HexBinaryType<8>, BodyUmidWhenChangeStatusType>;
template class GenericChangeTableElement<HexBinaryType<12>, BodyUmidChangeStatusType>;

// --- change points

LtcChangeElement::LtcChangeElement()
    : LtcChangeBase(L"LtcChange")
{
}

// An LTC change needs its value as well: LtcChangeManager::create builds the start timecode from
// it, whatever the status.
bool LtcChangeElement::testConformity() const
{
    return LtcChangeBase::testConformity() && !m_value.empty();
}

BodyUmidBasicChangeElement::BodyUmidBasicChangeElement()
    : BodyUmidBasicChangeBase(L"BodyUmidBasicChange")
{
}

BodyUmidWhenChangeElement::BodyUmidWhenChangeElement()
    : BodyUmidWhenChangeBase(L"BodyUmidWhenChange")
{
}

// Takes the element name from the derived class, so the where and who changes share one value type
// and one output path and differ here only in their name.
BodyUmidPartChangeElement::BodyUmidPartChangeElement(const std::wstring& name)
    : BodyUmidPartChangeBase(name)
{
}

BodyUmidPartChangeElement::~BodyUmidPartChangeElement() = default;

BodyUmidWhereChangeElement::BodyUmidWhereChangeElement()
    : BodyUmidPartChangeElement(L"BodyUmidWhereChange")
{
}

BodyUmidWhoChangeElement::BodyUmidWhoChangeElement()
    : BodyUmidPartChangeElement(L"BodyUmidWhoChange")
{
}

// --- tables

LtcChangeTableElement::LtcChangeTableElement()
    : GenericChangeTableElement(L"LtcChangeTable")
{
}

// Repeats the steps of the generic table instead of calling it, because tcFps and halfStep must be
// pushed before startElement. An empty halfStep is omitted, whereas tcFps is pushed in any case
// and checked by testConformity.
void LtcChangeTableElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"tcFps", m_tcFps.getStringValue());
    if (!m_halfStep.empty())
        pushAttribute(L"halfStep", m_halfStep.getStringValue());
    startElement(true);
    for (std::size_t i = 0; i < getNumberOfLtcChange(); ++i)
        if (const auto change = getLtcChange(i))
            change->serialize(handler, prefix, xmlns);
    endElement(true);
}

// Adds tcFps to the generic rule of at least one change, all of them conforming. halfStep stays
// optional and is not looked at.
bool LtcChangeTableElement::testConformity() const
{
    return !m_tcFps.empty() && GenericChangeTableElement::testConformity();
}

BodyUmidWhenChangeTableElement::BodyUmidWhenChangeTableElement()
    : GenericChangeTableElement(L"BodyUmidWhenChangeTable")
{
}

BodyUmidBasicChangeTableElement::BodyUmidBasicChangeTableElement()
    : GenericChangeTableElement(L"BodyUmidBasicChangeTable")
{
}

BodyUmidWhereChangeTableElement::BodyUmidWhereChangeTableElement()
    : GenericChangeTableElement(L"BodyUmidWhereChangeTable")
{
}

BodyUmidWhoChangeTableElement::BodyUmidWhoChangeTableElement()
    : GenericChangeTableElement(L"BodyUmidWhoChangeTable")
{
}

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
