// The store step of the metadata documents: element order of the file format, UTF-8 text with tab
// indentation, blank-line removal and the namespace URIs of the version in force.
#include <NRTFileIO/XMLImpl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include <xercesc/util/XMLString.hpp>

#include <NALOKQE/AliasName.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/xstring.h>
#include <disc/alst.h>
#include <idx/idx_model.h>

#include "AliasBindings.h"

// Turns a DOM document into the bytes of a metadata file. For most types store() matches the
// elements against static order tables, moves the DOM nodes into that order, serialises them,
// drops blank lines and finally sets the namespace URIs of the chosen version. The serialiser
// records where values lie in the text, and the blank-line pass depends on those offsets, so
// nothing may alter the text between the two. Alias lists take another path: the document is read
// into a plain record, copied into a temporary index model and written by the alst library.
// Sorting works on the caller's document, which stays reordered afterwards.
#define NRTF_WIDEN2(x) L##x
#define NRTF_WIDEN(x) NRTF_WIDEN2(x)
#define NRTF_STORE_LOG_ERROR(...)                                                                                  \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_ERROR, 0, NRTF_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace OSKOCORE_XML {

namespace {

// Takes the length from the array type at compile time, so the child count in a table entry
// follows the array when rows are added.
template <std::size_t N>
constexpr std::size_t count(const elementOrder (&)[N])
{
    return N;
}

// indexFile
const elementOrder kIndexMaterial[] = {
    {L"video", 0, 0, nullptr}, {L"audio", 1, 0, nullptr}, {L"subStream", 2, 0, nullptr},
    {L"meta", 3, 0, nullptr},  {L"rtmeta", 4, 0, nullptr},
};
// An entry holds the element name, its rank among its siblings, the number of rules for its
// children and those rules. A null rule list means the content below that element is left in the
// order it has.
const elementOrder kIndexClip[] = {{L"clip", 0, count(kIndexMaterial), kIndexMaterial}};
const elementOrder kIndexEditlistItem[] = {{L"playlist", 0, 0, nullptr}, {L"meta", 1, 0, nullptr}};
const elementOrder kIndexEditlist[] = {{L"editlist", 0, count(kIndexEditlistItem), kIndexEditlistItem}};
const elementOrder kIndexComponent[] = {{L"component", 0, count(kIndexMaterial), kIndexMaterial}};
const elementOrder kIndexRootChildren[] = {
    {L"clipTable", 0, count(kIndexClip), kIndexClip},
    {L"editlistTable", 1, count(kIndexEditlist), kIndexEditlist},
    {L"componentTable", 2, count(kIndexComponent), kIndexComponent},
};
const elementOrder kIndexRoot = {L"indexFile", 0, count(kIndexRootChildren), kIndexRootChildren};

// smil: par and switch hold each other.
const elementOrder kAnimate[] = {{L"edl:animate", 0, 0, nullptr}};
// Declared ahead because each array points to the other. The length 5 is repeated in the
// declarations, in the "switch" and "par" rows and in kBody, so a new row means changing all of
// them.
extern const elementOrder kParEntries[5];
extern const elementOrder kSwitchEntries[5];
const elementOrder kParEntries[5] = {
    {L"ref", 0, count(kAnimate), kAnimate},     {L"video", 1, 0, nullptr},
    {L"audio", 2, count(kAnimate), kAnimate},   {L"metastream", 3, 0, nullptr},
    {L"switch", 4, 5, kSwitchEntries},
};
const elementOrder kSwitchEntries[5] = {
    {L"ref", 0, count(kAnimate), kAnimate},   {L"video", 1, 0, nullptr},
    {L"audio", 2, count(kAnimate), kAnimate}, {L"metastream", 3, 0, nullptr},
    {L"par", 4, 5, kParEntries},
};
const elementOrder kHeadMeta[] = {{L"ref", 0, count(kAnimate), kAnimate}};
// "meta" and "metadata" share rank 2: the stable sort puts them after the buffers but keeps their
// order among each other.
const elementOrder kHead[] = {
    {L"trackBuffer", 0, 0, nullptr},
    {L"initialBuffer", 1, 0, nullptr},
    {L"meta", 2, count(kHeadMeta), kHeadMeta},
    {L"metadata", 2, 0, nullptr},
};
const elementOrder kBody[] = {{L"par", 0, 5, kParEntries}};
const elementOrder kSmilChildren[] = {{L"head", 0, count(kHead), kHead}, {L"body", 1, count(kBody), kBody}};
const elementOrder kSmilRoot = {L"smil", 0, count(kSmilChildren), kSmilChildren};

// NonRealTimeMeta
const elementOrder kLtcChange[] = {{L"LtcChange", 0, 0, nullptr}};
const elementOrder kBasicChange[] = {{L"BodyUmidBasicChange", 0, 0, nullptr}};
const elementOrder kWhenChange[] = {{L"BodyUmidWhenChange", 0, 0, nullptr}};
const elementOrder kWhereChange[] = {{L"BodyUmidWhereChange", 0, 0, nullptr}};
const elementOrder kWhoChange[] = {{L"BodyUmidWhoChange", 0, 0, nullptr}};
const elementOrder kKlvPacket[] = {{L"KlvPacket", 0, 0, nullptr}};
const elementOrder kPullDown[] = {{L"PullDownSetting", 0, 0, nullptr}};
const elementOrder kVideoFormat[] = {
    {L"VideoRecPort", 0, 0, nullptr},
    {L"VideoFrame", 1, 0, nullptr},
    {L"VideoLayout", 2, count(kPullDown), kPullDown},
};
const elementOrder kAudioFormat[] = {{L"AudioRecPort", 0, 0, nullptr}};
const elementOrder kDeviceElement[] = {{L"Element", 0, 0, nullptr}};
const elementOrder kAlias[] = {{L"lib:Alias", 0, 0, nullptr}};
const elementOrder kItem[] = {{L"Item", 0, 0, nullptr}};
const elementOrder kAcquisition[] = {{L"Package", 0, 0, nullptr}, {L"Group", 1, count(kItem), kItem}};
const elementOrder kRelatedTo[] = {{L"RelatedTo", 0, 0, nullptr}};
const elementOrder kUserMeta[] = {{L"Meta", 0, 0, nullptr}};
// The rank decides, not the position in this list. PlanningMetadataRef stands before
// OriginalMaterial here, but with rank 26 it is stored after RelevantFiles, which has 25.
const elementOrder kNrtChildren[] = {
    {L"TargetMaterial", 0, 0, nullptr},
    {L"Duration", 1, 0, nullptr},
    {L"LtcChangeTable", 2, count(kLtcChange), kLtcChange},
    {L"CreationDate", 3, 0, nullptr},
    {L"LastUpdate", 4, 0, nullptr},
    {L"TypicalUbit", 5, 0, nullptr},
    {L"KeyFrame", 6, 0, nullptr},
    {L"BodyUmidBasicChangeTable", 7, count(kBasicChange), kBasicChange},
    {L"BodyUmidWhenChangeTable", 8, count(kWhenChange), kWhenChange},
    {L"BodyUmidWhereChangeTable", 9, count(kWhereChange), kWhereChange},
    {L"BodyUmidWhoChangeTable", 10, count(kWhoChange), kWhoChange},
    {L"KlvPacketTable", 11, count(kKlvPacket), kKlvPacket},
    {L"VideoFormat", 12, count(kVideoFormat), kVideoFormat},
    {L"AudioFormat", 13, count(kAudioFormat), kAudioFormat},
    {L"SubStream", 14, 0, nullptr},
    {L"Device", 15, count(kDeviceElement), kDeviceElement},
    {L"Camera", 16, count(kDeviceElement), kDeviceElement},
    {L"Lens", 17, count(kDeviceElement), kDeviceElement},
    {L"Creator", 18, 0, nullptr},
    {L"Title", 19, count(kAlias), kAlias},
    {L"Description", 20, 0, nullptr},
    {L"RecordingMode", 21, 0, nullptr},
    {L"AcquisitionRecord", 22, count(kAcquisition), kAcquisition},
    {L"Stereoscopic3D", 23, 0, nullptr},
    {L"PlanningMetadataRef", 26, 0, nullptr},
    {L"OriginalMaterial", 24, 0, nullptr},
    {L"RelevantFiles", 25, count(kRelatedTo), kRelatedTo},
    {L"UserDescriptiveMetadata", 27, count(kUserMeta), kUserMeta},
    {L"ExtendedContents", 28, 0, nullptr},
};
const elementOrder kNrtRoot = {L"NonRealTimeMeta", 0, count(kNrtChildren), kNrtChildren};

// DiscMeta
const elementOrder kDiscMetaChildren[] = {
    {L"KestoIdRef", 0, 0, nullptr},        {L"InitializedDate", 1, 0, nullptr},
    {L"MainTitle", 2, count(kAlias), kAlias}, {L"SubTitle", 3, count(kAlias), kAlias},
    {L"DiscKeyFrame", 4, 0, nullptr},      {L"UserSpecificDate", 5, 0, nullptr},
    {L"UserDiscId", 6, 0, nullptr},        {L"Description", 7, 0, nullptr},
};
const elementOrder kDiscMetaRoot = {L"DiscMeta", 0, count(kDiscMetaChildren), kDiscMetaChildren};

// discinfo
const elementOrder kDiscInfoItems[] = {
    {L"clip", 0, 0, nullptr}, {L"editlist", 0, 0, nullptr}, {L"sequential", 0, 0, nullptr}};
// The items below both elements all have rank 0, so clips, editlists and sequentials stay in the
// sequence the document gives them.
const elementOrder kDiscInfoChildren[] = {
    {L"history", 0, count(kDiscInfoItems), kDiscInfoItems},
    {L"lastFrameLtc", 1, count(kDiscInfoItems), kDiscInfoItems},
};
const elementOrder kDiscInfoRoot = {L"discinfo", 0, count(kDiscInfoChildren), kDiscInfoChildren};

// The two URIs of one document type; store() picks the second when its osko23 flag is set.
struct Namespaces {
    const wchar_t* normal;
    const wchar_t* osko23;
};

// Default and lib namespaces per XMLType; null where the type has none.
const Namespaces kDefaultNamespace[8] = {
    {nullptr, nullptr},
    {L"urn:schemas-merid:index:ver.2.00", L"urn:schemas-merid:index:ver.1.40"},
    {L"urn:schemas-merid:edl:ver.2.00:editList", L"urn:schemas-merid:edl:ver.1.40:editList"},
    {L"urn:schemas-merid:nonRealTimeMeta:ver.2.00", L"urn:schemas-merid:nonRealTimeMeta:ver.1.30"},
    {L"urn:schemas-merid:edl:ver.2.00:clipInfo", L"urn:schemas-merid:edl:ver.1.40:clipInfo"},
    {L"urn:schemas-merid:discMeta:ver.2.00", L"urn:schemas-merid:discMeta:ver.1.00"},
    {L"urn:schemas-merid:discinfo:ver.1.10", L"urn:schemas-merid:discinfo:ver.1.10"},
    {L"urn:schemas-merid:edl:ver.2.00:clipInfo", L"urn:schemas-merid:edl:ver.1.40:clipInfo"},
};
// Both tables are indexed by the numeric value of XMLType. A further type needs a row in each at
// the matching position, and the bound of 8 in store() has to grow with them.
const Namespaces kLibNamespace[8] = {
    {nullptr, nullptr},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {L"urn:schemas-merid:lib:ver.2.00", L"urn:schemas-merid:lib:ver.1.40"},
    {nullptr, nullptr},
    {L"urn:schemas-merid:lib:ver.2.00", L"urn:schemas-merid:lib"},
    {nullptr, nullptr},
    {nullptr, nullptr},
};

// ----- serialisation

// The serialised text and where its values lie, so that the blank-line pass leaves them whole.
struct Output {
    std::string text;
    // Half-open byte ranges into text. They are in ascending order because the text only grows
    // while they are recorded, and removeBlankLines relies on that order.
    std::vector<XMLStoreImpl::Range> values;
};

// Escapes a value so that a reader gives it back as it is: in an attribute a reader would turn a
// tab or line break into a blank and in a text a carriage return into a line feed; those are
// written as character references.
void appendEscaped(Output& out, const XMLCh* text, bool attribute)
{
    // The range covers the escaped form, since that is what later passes see: "a&b" is written as
    // "a&amp;b" and yields a range of 7 bytes.
    const std::size_t start = out.text.size();
    for (const char c : xercesc_x::x2c(text)) {
        switch (c) {
        case '&': out.text += "&amp;"; break;
        case '<': out.text += "&lt;"; break;
        case '>': out.text += "&gt;"; break;
        case '"': out.text += "&quot;"; break;
        case '\r': out.text += "&#xD;"; break;
        // A tab in the attribute value "a<tab>b" becomes "a&#x9;b", while in element text it is
        // written as it is.
        case '\t': out.text += attribute ? "&#x9;" : "\t"; break;
        case '\n': out.text += attribute ? "&#xA;" : "\n"; break;
        default: out.text += c;
        }
    }
    // An empty value adds no range, so each recorded range covers at least one byte.
    if (out.text.size() > start)
        out.values.push_back({start, out.text.size()});
}

// Null and empty text count as blank too. Only the four white space characters of XML are
// considered, so a no-break space makes a text non-blank.
bool isBlankText(const XMLCh* text)
{
    if (!text)
        return true;
    for (; *text; ++text) {
        if (*text != u' ' && *text != u'\t' && *text != u'\r' && *text != u'\n')
            return false;
    }
    return true;
}

// The colon is part of the comparison, so an attribute whose name merely begins with "xmlns" is
// not taken for a declaration.
bool isNamespaceDeclaration(const std::string& name)
{
    return name == "xmlns" || name.compare(0, 6, "xmlns:") == 0;
}

bool isText(const DOMNode* node)
{
    const auto type = node->getNodeType();
    return type == DOMNode::TEXT_NODE || type == DOMNode::CDATA_SECTION_NODE;
}

// Writes one element with its subtree, each on lines indented by depth tabs. The three closing
// forms depend on the content: self-closed when empty, on one line when it holds only text, and
// spread over several lines once it holds an element or a comment.
void writeElement(Output& output, const DOMElement* element, unsigned depth)
{
    // Bounds the recursion and so the stack use. A document nested deeper is refused as a whole
    // rather than stored in part.
    if (depth > XMLStoreImpl::kMaxDepth)
        throw ImplException(NRTFileIOResult::kNotExpressible);
    std::string& out = output.text;
    out.append(depth, '\t');
    out += '<';
    const std::string name = xercesc_x::x2c(element->getNodeName());
    out += name;

    // The document element declares its own namespace when the document was made with one; no
    // element below it gets an undeclaration.
    if (depth == 0 && element->getNamespaceURI() && *element->getNamespaceURI()) {
        const XMLCh* prefix = element->getPrefix();
        std::string declaration = "xmlns";
        if (prefix && *prefix)
            declaration += ":" + xercesc_x::x2c(prefix);
        // A parsed document usually carries the declaration as an attribute, which the loop below
        // writes. Adding it here as well would give a duplicate attribute, which is not
        // well-formed XML.
        if (!element->getAttributeNode(xercesc_x::c2x(declaration.c_str()).c_str())) {
            out += ' ' + declaration + "=\"";
            appendEscaped(output, element->getNamespaceURI(), true);
            out += '"';
        }
    }
    if (const xercesc::DOMNamedNodeMap* attributes = element->getAttributes()) {
        for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
            const DOMNode* attribute = attributes->item(i);
            const std::string attributeName = xercesc_x::x2c(attribute->getNodeName());
            const XMLCh* value = attribute->getNodeValue();
            // A namespace declaration with an empty value is left out; other empty attributes are
            // written as name="".
            if (isNamespaceDeclaration(attributeName) && (!value || !*value))
                continue;
            out += ' ' + attributeName + "=\"";
            appendEscaped(output, value, true);
            out += '"';
        }
    }

    // A text of blanks is a value where it stands alone; between elements it is indentation. So
    // is white space that holds a line break: what a container emptied of its elements keeps of
    // the layout it was read with, stored self-closed as before rather than as a value.
    bool hasElement = false;
    // Text may be split over several text and CDATA nodes, so the decision is made on the joined
    // content and not node by node.
    std::u16string text;
    for (const DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling()) {
        const auto type = child->getNodeType();
        if (type == DOMNode::ELEMENT_NODE || type == DOMNode::COMMENT_NODE)
            hasElement = true;
        else if (isText(child) && child->getNodeValue())
            text += child->getNodeValue();
    }
    // Two blanks alone are a value and give "<a>  </a>". A line feed followed by a tab is leftover
    // layout and gives "<a/>".
    const bool hasText =
        !text.empty() && !(isBlankText(text.c_str()) && text.find_first_of(u"\r\n") != std::u16string::npos);
    if (!hasElement && !hasText) {
        out += "/>\n";
        return;
    }
    if (!hasElement) {
        out += '>';
        for (const DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling())
            appendEscaped(output, child->getNodeValue(), false);
        out += "</" + name + ">\n";
        return;
    }
    out += ">\n";
    for (const DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling()) {
        switch (child->getNodeType()) {
        case DOMNode::ELEMENT_NODE:
            writeElement(output, static_cast<const DOMElement*>(child), depth + 1);
            break;
        case DOMNode::COMMENT_NODE:
            out.append(depth + 1, '\t');
            // Comment text is not recorded as a value, so empty lines inside a comment are removed
            // by the later pass.
            out += "<!--" + xercesc_x::x2c(child->getNodeValue()) + "-->\n";
            break;
        case DOMNode::TEXT_NODE:
        case DOMNode::CDATA_SECTION_NODE:
            // Blank text between elements is the old indentation. It is dropped because this
            // function writes its own; keeping both would add to the layout with every store.
            if (!isBlankText(child->getNodeValue())) {
                out.append(depth + 1, '\t');
                // CDATA content goes out as escaped text as well, so the section itself is not
                // kept but its characters are.
                appendEscaped(output, child->getNodeValue(), false);
                out += '\n';
            }
            break;
        default:
            break;
        }
    }
    out.append(depth, '\t');
    out += "</" + name + ">\n";
}

} // namespace

// A table without an entry equals no name, which spares the callers a separate null test.
bool XMLStoreImpl::elementTable::operator==(const std::wstring& name) const
{
    return entry && name == entry->name;
}

// Edit lists, clip infos and component infos are all smil documents and share one rule tree. A
// null result makes store() skip the sorting and write the elements in document order.
const elementOrder* XMLStoreImpl::rootOrder(XMLType type)
{
    switch (type) {
    case INDEX: return &kIndexRoot;
    case EDIT_LIST:
    case CLIP_INFO:
    case COMPONENT_INFO: return &kSmilRoot;
    case NRT_META: return &kNrtRoot;
    case DISC_META: return &kDiscMetaRoot;
    case DISC_INFO: return &kDiscInfoRoot;
    default: return nullptr;
    }
}

void XMLStoreImpl::getRoot(DOMElement* root, elementTable& table)
{
    if (!root || !table.entry)
        return;
    // With a root of another name the table gets no node, and store() takes that as the sign not
    // to sort.
    if (table == xercesc_x::x2w(root->getNodeName()))
        getElement(root, table);
}

namespace {

void collect(DOMNode* node, XMLStoreImpl::elementTable& table, unsigned depth);

} // namespace

void XMLStoreImpl::getElement(DOMNode* node, elementTable& table)
{
    collect(node, table, 0);
}

namespace {

// getElement, bounded: below kMaxDepth children are recorded without their own entries.
void collect(DOMNode* node, XMLStoreImpl::elementTable& table, unsigned depth)
{
    table.children.clear();
    // This node is the parent in which sort() later rearranges the children, so it has to be set
    // even when no child element follows.
    table.node = node;
    for (DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
        // Text and comments are not recorded, and sort() therefore does not move them.
        if (child->getNodeType() != DOMNode::ELEMENT_NODE)
            continue;
        const std::wstring name = xercesc_x::x2w(child->getNodeName());
        XMLStoreImpl::elementTable childTable;
        childTable.node = child;
        // Looks the name up among the rules of the parent, so the same name can have different
        // rules in different places. "meta" has child rules in a smil head but none in an index
        // clip.
        for (std::size_t i = 0; table.entry && depth < XMLStoreImpl::kMaxDepth && i < table.entry->childCount; ++i) {
            if (name != table.entry->children[i].name)
                continue;
            childTable.entry = &table.entry->children[i];
            // Only children with a rule are descended into. An unknown element is recorded with a
            // null entry, and its subtree keeps its order.
            collect(child, childTable, depth + 1);
            break;
        }
        table.children.push_back(std::move(childTable));
    }
}

} // namespace

bool XMLStoreImpl::sort_func(const elementTable& a, const elementTable& b)
{
    // Elements without a rule go behind all those with one. Two of them compare as equal in both
    // directions, which keeps this a valid ordering for the sort and leaves them in document
    // order.
    if (!a.entry)
        return false;
    if (!b.entry)
        return true;
    return a.entry->order < b.entry->order;
}

void XMLStoreImpl::sort(elementTable& table)
{
    // Children are sorted through references into the vector before their own table is rearranged,
    // so each subtree is finished before its entry moves.
    for (elementTable& child : table.children)
        sort(child);
    const std::size_t n = table.children.size();
    if (n < 2)
        return;
    // Stability matters: repeated elements such as several "clip" entries have the same rank and
    // must keep their sequence.
    std::stable_sort(table.children.begin(), table.children.end(), sort_func);
    // insertBefore moves a node that is already in the tree. The last element stays put and the
    // others are placed before their successor, from back to front. With three children the body
    // runs for index 1 and then 0, so the successor is in its final place each time.
    for (std::size_t i = n - 1; i-- > 0;)
        table.node->insertBefore(table.children[i].node, table.children[i + 1].node);
}

std::string XMLStoreImpl::serialize(xercesc::DOMDocument* doc, std::vector<Range>* values)
{
    Output out;
    out.text.reserve(1023);
    // The declaration is a fixed text and not taken from the document, since the output is UTF-8
    // whatever encoding was read.
    out.text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The document level can hold comments beside the root element. Other nodes found there, such
    // as a document type, are not written.
    for (const DOMNode* child = doc->getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE)
            writeElement(out, static_cast<const DOMElement*>(child), 0);
        else if (child->getNodeType() == DOMNode::COMMENT_NODE)
            out.text += "<!--" + xercesc_x::x2c(child->getNodeValue()) + "-->\n";
    }
    if (values)
        *values = std::move(out.values);
    return std::move(out.text);
}

std::string XMLStoreImpl::removeBlankLines(const std::string& text, const std::vector<Range>& values)
{
    std::string out;
    out.reserve(text.size());
    // Offset in out, not in text, at which the current line begins. It is the point to cut back to
    // when the line turns out to be blank.
    std::size_t lineStart = 0;
    bool blank = true;
    auto value = values.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // One forward pass is enough because the ranges are in ascending order. A range is left
        // once its exclusive end is reached.
        while (value != values.end() && value->end <= i)
            ++value;
        // A value is kept as it is, line breaks included, and its line is not blank.
        if (value != values.end() && value->begin <= i) {
            out += c;
            blank = false;
            continue;
        }
        const bool lineBreak = c == '\r' || c == '\n';
        if (lineBreak && blank) {
            // Takes back the indentation already copied for this line and drops the break as well.
            // For "a\n\t\nb" the line start is 2; the tab makes out 3 long, the next break cuts it
            // to 2, and the result is "a\nb".
            out.resize(lineStart);
            continue;
        }
        out += c;
        // Blanks and tabs are copied but leave the flag alone, so a line of indentation still
        // counts as blank at its end.
        if (c == ' ' || c == '\t')
            continue;
        if (lineBreak) {
            lineStart = out.size();
            blank = true;
            continue;
        }
        blank = false;
    }
    // The text may end without a line break. Trailing indentation is then cut off, and if nothing
    // followed the last break this changes nothing.
    if (blank)
        out.resize(lineStart);
    return out;
}

void XMLStoreImpl::rewriteNamespace(std::string& text, const char* attribute, const std::wstring& uri)
{
    // The search text includes the opening quote, so "xmlns=\"" does not match a prefixed
    // declaration. It cannot occur inside a value either, as quotes are escaped there. Only the
    // first occurrence is changed, and a text without one stays as it is: no declaration is added.
    const std::size_t found = text.find(attribute);
    if (found == std::string::npos)
        return;
    const std::size_t start = found + std::strlen(attribute);
    // The next quote ends the URI, since a quote within the value would have been written as
    // &quot;.
    const std::size_t end = text.find('"', start);
    if (end == std::string::npos)
        return;
    text.replace(start, end - start, xercesc_x::w2c(uri.c_str()));
}

namespace {

// The UTF-8 form of `text`, cut on a character boundary to at most `limit` bytes.
std::string aliasUtf8(const wchar_t* text, std::size_t limit)
{
    std::string out = xercesc_x::w2c(text);
    if (out.size() > limit) {
        std::size_t cut = limit;
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the start of
        // that character. With a limit of 5, "abcdé" takes 6 bytes, byte 5 is a continuation, and
        // the cut at 4 leaves "abcd".
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

// One alias into the fields of a temporary index entry: the id followed by the file suffix, and
// the alias in the form the list stores it, terminated within its field. An alias whose stored
// form does not fit is never cut: the list is not stored (0x8400000c).
template <class Record, std::size_t N>
void setAliasFields(char (&file)[IDX_FILE_SIZE], char (&alias)[IDX_ALIAS_SIZE], const Record& record,
                    wchar_t (Record::*id)[N], const char* suffix)
{
    // The id contributes at most 5 bytes: "C0001" with the clip suffix becomes "C0001M01.XML".
    std::snprintf(file, sizeof file, "%s%s", aliasUtf8(record.*id, 5).c_str(), suffix);
    const std::string value = alstStoredAlias(record.value);
    // One byte of the field is reserved for the terminator, so a stored form that fills the whole
    // field is already too long.
    if (value.size() > IDX_ALIAS_SIZE - 1) {
        NRTF_STORE_LOG_ERROR(L"alias of %ls takes %u bytes stored", record.*id, static_cast<unsigned>(value.size()));
        throw ImplException(NRTFileIOResult::kLibraryRead);
    }
    // Clearing the field first supplies the terminator and leaves no old bytes behind the alias.
    std::memset(alias, 0, sizeof alias);
    std::memcpy(alias, value.data(), value.size());
}

// Appends the clip or component entries, each numbered 1; false when the pool is exhausted.
template <class Record, std::size_t N>
bool appendAliasItems(_IdxIndexFile& model, bool component, const std::vector<Record>& entries,
                      wchar_t (Record::*id)[N], const char* suffix)
{
    // Passed to the allocation as the predecessor, so that the entries are chained in list order;
    // null marks the first one.
    _SmiEditItem* prev = nullptr;
    for (const Record& entry : entries) {
        _SmiEditItem* item = nullptr;
        const int32_t result = component ? _idxAllocateComponent(&model, prev, &item, 0, 0, 0, 0, 0, 0)
                                         : _idxAllocateClip(&model, prev, &item, 0, 0, 0, 0, 0, 0);
        // The item also needs its clip part, because the file name, alias and id are written
        // there. Items allocated so far belong to the model and are freed with it by aliasStore.
        if (result != META_OK || !item || !item->clip)
            return false;
        std::memcpy(item->umid, entry.umid, IDX_UMID_SIZE);
        setAliasFields(item->clip->file, item->clip->alias, entry, id, suffix);
        item->clip->id = 1;
        ++(component ? model.cmpt_alias_num : model.clip_alias_num);
        prev = item;
    }
    return true;
}

// The record's entries as a temporary index model; false when the pool is exhausted.
bool fillAliasModel(_IdxIndexFile& model, const Alias::AliasData& data)
{
    for (std::size_t i = 0; i < sizeof data.kestoIdRef; ++i) {
        char digits[3];
        // Each byte gives two upper-case digits, 0x0A becoming "0A". Only these two are copied;
        // the terminator of the whole id is set once after the loop.
        SPRINTF(digits, "%02X", data.kestoIdRef[i]);
        std::memcpy(model.kesto_id + 2 * i, digits, 2);
    }
    model.kesto_id[32] = '\0';

    if (!appendAliasItems(model, false, data.clipTable.alias, &Alias::ClipAlias::clipId, "M01.XML"))
        return false;
    // Editlists have their own record type and allocation function, hence this separate loop with
    // the same steps as appendAliasItems.
    _IdxEditList* prev = nullptr;
    for (const Alias::EditlistAlias& entry : data.editlistTable.alias) {
        _IdxEditList* editlist = nullptr;
        if (idxAllocateEditList(&model, prev, &editlist, 0) != META_OK || !editlist)
            return false;
        std::memcpy(editlist->umid, entry.umid, IDX_UMID_SIZE);
        setAliasFields(editlist->file, editlist->alias, entry, &Alias::EditlistAlias::EditlistId, "E01.SMI");
        ++model.edl_alias_num;
        prev = editlist;
    }
    return appendAliasItems(model, true, data.componentTable.alias, &Alias::ComponentAlias::ComponentId, "C01.SMI");
}

// Serialises the model into `buffer`, doubling the scratch size while it is too small, up to a
// size that holds every entry at its longest.
KQE_RESULT serializeAliasModel(const _IdxIndexFile& model, std::size_t entries, FileBuffer& buffer)
{
    constexpr std::size_t kLongestEntry = 1024;  // an alias line with every character escaped
    // The extra entry leaves room for the text around the entries, also when there are none.
    // INT_MAX caps it because the library takes the size as an int.
    const std::size_t limit = std::min<std::size_t>((entries + 1) * kLongestEntry, INT_MAX);
    // Starts from a moderate guess. Ten entries begin at 1856 bytes with a limit of 11264, so the
    // sizes tried are 1856, 3712, 7424 and 11264.
    std::size_t size = std::min<std::size_t>(entries * 160 + 256, limit);
    FileBuffer scratch;
    for (;;) {
        scratch.setSize(size);
        int length = 0;
        const _MetaResult result =
            alstSrlzAliasList(reinterpret_cast<char*>(scratch.getBuffer()), static_cast<int>(size), &model, &length);
        // Only a lack of space is worth another attempt. At the limit the same code falls through
        // to the error below, which ends the loop.
        if (result == META_OUTOFMEMORY && size < limit) {
            size = std::min(size * 2, limit);
            continue;
        }
        if (result != META_OK || length < 0 || static_cast<std::size_t>(length) >= size) {
            NRTF_STORE_LOG_ERROR(L"alstSrlzAliasList error:%d", result);
            return NRTFileIOResult::kLibraryConvert;
        }
        // The caller's buffer is written only after success, so a failed attempt leaves its
        // content as it was.
        buffer.store(scratch.getBuffer(), static_cast<std::size_t>(length));
        return 0;
    }
}

} // namespace

void XMLStoreImpl::aliasStore(FileBuffer& buffer, xercesc::DOMDocument* doc)
{
    Alias::AliasData data{};
    // A null document is passed on as a null element, so the decision about a missing root lies
    // with getList.
    getList(AliasBinding::root(), doc ? doc->getDocumentElement() : nullptr, data);

    _IdxIndexFile* model = nullptr;
    if (idxAllocateIndex(&model) != META_OK || !model)
        throw ImplException(NRTFileIOResult::kLibraryConvert);
    // Preset for the case that fillAliasModel returns false; otherwise the result of the
    // serialisation replaces it.
    KQE_RESULT error = NRTFileIOResult::kLibraryConvert;
    try {
        if (fillAliasModel(*model, data)) {
            const std::size_t entries =
                data.clipTable.alias.size() + data.editlistTable.alias.size() + data.componentTable.alias.size();
            error = serializeAliasModel(*model, entries, buffer);
        }
    } catch (...) {
        // The model is a raw pointer, and setAliasFields throws when an alias is too long. It is
        // freed here and the exception passed on unchanged, so the caller still sees the original
        // code.
        idxFreeIndex(model);
        throw;
    }
    idxFreeIndex(model);
    if (error != 0)
        throw ImplException(error);
}

void XMLStoreImpl::store(FileBuffer& buffer, xercesc::DOMDocument* doc, XMLType type, bool osko23)
{
    // The alias list needs neither the order tables nor the namespace step, and the osko23 flag
    // has no effect on it.
    if (type == ALIAS_LIST) {
        aliasStore(buffer, doc);
        return;
    }
    elementTable table;
    table.entry = rootOrder(type);
    getRoot(doc->getDocumentElement(), table);
    // The node is set only if the type has an order table and the root name matches it.
    if (table.node)
        sort(table);

    std::vector<Range> values;
    const std::string serialized = serialize(doc, &values);
    // Has to run on the serialised text exactly as written. Rewriting a URI first could change its
    // length and shift the recorded offsets, and blank lines inside values would then be lost.
    std::string text = removeBlankLines(serialized, values);
    // The type serves as an array index below, so a value outside the tables is skipped and its
    // namespaces stay as they are in the document.
    if (type >= 0 && type < 8) {
        if (const wchar_t* uri = osko23 ? kDefaultNamespace[type].osko23 : kDefaultNamespace[type].normal)
            rewriteNamespace(text, "xmlns=\"", uri);
        if (const wchar_t* uri = osko23 ? kLibNamespace[type].osko23 : kLibNamespace[type].normal)
            rewriteNamespace(text, "xmlns:lib=\"", uri);
    }
    // The buffer is filled last, so an exception from the steps above leaves it untouched.
    buffer.store(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

} // namespace OSKOCORE_XML
