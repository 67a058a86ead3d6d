// IndexFileParser: the SAX2 events of INDEX.XML turned into index elements.
#include <RVXML/IndexFileParser.h>

#include <algorithm>
#include <iterator>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <RVXML/AttributeWalk.h>
#include <RVXML/ParserFrame.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_INDEX {

namespace {

// Builds the index element tree from SAX2 events and refuses documents that break the rules for
// nesting, attributes or required children. startElement finds the local name in kKindRules and
// calls the matching start method, which checks the nesting, marks the element open, reads and
// checks its attributes and attaches it to its parent. endElement clears the mark, after further
// checks for indexFile, clip and component. The m_open flags tell what is open now, whereas
// pointers such as m_clip stay set after their element has closed. Failures raised here are
// SDKExceptions with OSKO_ERROR_INDEX.
#define INDEX_FAIL(message) throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INDEX, std::wstring(message))

using Kind = IndexFileParser::Kind;

// One bit per kind, so that a set of kinds fits in one word: a kind numbered 2 gives 1 << 2 = 4.
// The 13 kinds fit into the 32 bits.
constexpr std::uint32_t bit(Kind kind)
{
    return std::uint32_t(1) << kind;
}

struct KindRule {
    const wchar_t* name;         // the element's local name
    const wchar_t* display;      // its name in messages
    std::uint32_t forbidden;     // kinds that must not be open, tested in kind order
};

// What video, audio, subStream and rtmeta have in common: they belong to a clip or component, so
// no part of the editlist branch may be open around them.
constexpr std::uint32_t kEssenceForbidden =
    bit(Kind::kEditlistTable) | bit(Kind::kEditlist) | bit(Kind::kPlaylist);

// Indexed by Kind, so the rows must follow the order of the enumeration, and the method table in
// startElement must follow the same order. A row leaves out its legal parent: clip does not forbid
// clipTable, for instance. It does not forbid itself either, because enter tests self-nesting
// separately.
const KindRule kKindRules[Kind::kKindCount] = {
    {L"indexFile", L"IndexFile", 0},
    {L"clipTable", L"ClipTable",
     bit(Kind::kClip) | bit(Kind::kVideo) | bit(Kind::kAudio) | bit(Kind::kSubStream) | bit(Kind::kMeta) |
         bit(Kind::kRtmeta) | bit(Kind::kEditlistTable) | bit(Kind::kEditlist) | bit(Kind::kComponentTable) |
         bit(Kind::kComponent) | bit(Kind::kPlaylist)},
    {L"clip", L"Clip",
     bit(Kind::kVideo) | bit(Kind::kAudio) | bit(Kind::kSubStream) | bit(Kind::kMeta) | bit(Kind::kRtmeta) |
         bit(Kind::kEditlistTable) | bit(Kind::kEditlist) | bit(Kind::kComponentTable) | bit(Kind::kComponent) |
         bit(Kind::kPlaylist)},
    {L"video", L"Video",
     bit(Kind::kAudio) | bit(Kind::kSubStream) | bit(Kind::kMeta) | bit(Kind::kRtmeta) | kEssenceForbidden},
    {L"audio", L"Audio",
     bit(Kind::kVideo) | bit(Kind::kSubStream) | bit(Kind::kMeta) | bit(Kind::kRtmeta) | kEssenceForbidden},
    {L"subStream", L"SubStream",
     bit(Kind::kVideo) | bit(Kind::kAudio) | bit(Kind::kMeta) | bit(Kind::kRtmeta) | kEssenceForbidden},
    {L"meta", L"Meta",
     bit(Kind::kVideo) | bit(Kind::kAudio) | bit(Kind::kSubStream) | bit(Kind::kRtmeta) | bit(Kind::kPlaylist)},
    {L"rtmeta", L"Rtmeta",
     bit(Kind::kVideo) | bit(Kind::kAudio) | bit(Kind::kSubStream) | bit(Kind::kMeta) | kEssenceForbidden},
    {L"editlistTable", L"EditlistTable",
     bit(Kind::kClipTable) | bit(Kind::kClip) | bit(Kind::kVideo) | bit(Kind::kAudio) | bit(Kind::kSubStream) |
         bit(Kind::kMeta) | bit(Kind::kRtmeta) | bit(Kind::kEditlist) | bit(Kind::kComponentTable) |
         bit(Kind::kComponent) | bit(Kind::kPlaylist)},
    {L"editlist", L"Editlist",
     bit(Kind::kClipTable) | bit(Kind::kClip) | bit(Kind::kVideo) | bit(Kind::kAudio) | bit(Kind::kSubStream) |
         bit(Kind::kMeta) | bit(Kind::kRtmeta) | bit(Kind::kComponentTable) | bit(Kind::kComponent) |
         bit(Kind::kPlaylist)},
    {L"componentTable", L"ComponentTable",
     bit(Kind::kClipTable) | bit(Kind::kClip) | bit(Kind::kVideo) | bit(Kind::kAudio) | bit(Kind::kSubStream) |
         bit(Kind::kMeta) | bit(Kind::kRtmeta) | bit(Kind::kEditlistTable) | bit(Kind::kEditlist) |
         bit(Kind::kComponent) | bit(Kind::kPlaylist)},
    {L"component", L"Component",
     bit(Kind::kClipTable) | bit(Kind::kClip) | bit(Kind::kVideo) | bit(Kind::kAudio) | bit(Kind::kSubStream) |
         bit(Kind::kMeta) | bit(Kind::kRtmeta) | bit(Kind::kEditlistTable) | bit(Kind::kEditlist) |
         bit(Kind::kPlaylist)},
    {L"playlist", L"Playlist",
     bit(Kind::kClipTable) | bit(Kind::kClip) | bit(Kind::kVideo) | bit(Kind::kAudio) | bit(Kind::kSubStream) |
         bit(Kind::kComponentTable) | bit(Kind::kComponent) | bit(Kind::kMeta)},
};

// Required attributes: the first that is missing fails with its message.
struct Required {
    bool missing;
    const wchar_t* message;
};

// The order of the list decides which message appears: a clip without umid and file reports only
// "no umid in Clip". The macro expands in this function, so the exception carries the line of this
// loop and not that of the caller.
void requireAll(std::initializer_list<Required> checks)
{
    for (const Required& check : checks)
        if (check.missing)
            INDEX_FAIL(check.message);
}

// Every attribute needs a rule; one without a rule fails the document by name. A rule whose
// attribute is absent is no error here, which is why the callers follow with requireAll.
void walkOrFail(const xercesc::Attributes& attributes, std::initializer_list<AttributeRule> rules)
{
    std::wstring unknown;
    if (!walkAttributes(attributes, rules, unknown))
        INDEX_FAIL(L"unknown attribute: " + unknown);
}

// Reads the four attributes the essence elements share, plus the one that differs: clipBegin for
// video and subStream, trackDst for audio. The setters write into e directly, so it is partly
// filled if a later attribute fails.
template <typename E>
void readEssenceAttributes(const xercesc::Attributes& attributes, E& e, const AttributeRule& extra)
{
    walkOrFail(attributes, {{L"umid", [&](const std::wstring& v) { e.setRestrictedUmid(v); }},
                            {L"file", [&](const std::wstring& v) { e.setFile(v); }},
                            {L"type", [&](const std::wstring& v) { e.setType(v); }},
                            {L"header", [&](const std::wstring& v) { e.setHeader(v); }},
                            extra});
}

template <typename E>
void requireEssence(const E& e, const wchar_t* umid, const wchar_t* file, const wchar_t* type, const wchar_t* header)
{
    requireAll({{e.emptyUmid(), umid}, {e.emptyFile(), file}, {e.emptyType(), type}, {e.emptyHeader(), header}});
}

} // namespace

IndexFileParser::IndexFileParser(xercesc::SAX2XMLReader* reader)
    : SAX2XMLFilterImpl(reader)
{
}

IndexFileParser::~IndexFileParser() = default;

std::shared_ptr<IndexFileElement> IndexFileParser::exec(std::istream& in)
{
    return execDocumentParser<IndexFileParser>(in, kIndexDocument, __FILE__, __LINE__);
}

void IndexFileParser::startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                                   const xercesc::Attributes& attributes)
{
    using Start = void (IndexFileParser::*)(const xercesc::Attributes&);
    // Entry i handles row i of kKindRules, because the call below uses the row's distance from the
    // start of that table as its index.
    static const Start starts[kKindCount] = {
        &IndexFileParser::startIndexFile, &IndexFileParser::startClipTable,     &IndexFileParser::startClip,
        &IndexFileParser::startVideo,     &IndexFileParser::startAudio,         &IndexFileParser::startSubStream,
        &IndexFileParser::startMeta,      &IndexFileParser::startRtmeta,        &IndexFileParser::startEditlistTable,
        &IndexFileParser::startEditlist,  &IndexFileParser::startComponentTable, &IndexFileParser::startComponent,
        &IndexFileParser::startPlaylist};
    // Every start event is counted, also for names without a rule, and endElement leaves once per
    // end event, so the two stay balanced.
    m_nesting.enter();
    const std::wstring name = localName(localname);
    // Matches the local name, so the namespace prefix plays no part. An unknown element is not
    // refused: it gets no start method, is still passed on, and its known children are handled as
    // usual.
    const KindRule* rule = std::find_if(std::begin(kKindRules), std::end(kKindRules),
                                        [&](const KindRule& r) { return name == r.name; });
    if (rule != std::end(kKindRules))
        (this->*starts[rule - std::begin(kKindRules)])(attributes);
    SAX2XMLFilterImpl::startElement(uri, localname, qname, attributes);
}

// Only indexFile, clip and component have rules that need their children to be complete, so they
// have end methods, which also clear their own flag. The other known names just have their flag
// cleared, and unknown names change no flag.
void IndexFileParser::endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname)
{
    const std::wstring name = localName(localname);
    if (name == L"indexFile") {
        endIndexFile();
    } else if (name == L"clip") {
        endClip();
    } else if (name == L"component") {
        endComponent();
    } else {
        for (int kind = 0; kind < kKindCount; ++kind)
            if (name == kKindRules[kind].name)
                m_open[kind] = false;
    }
    m_nesting.leave();
    SAX2XMLFilterImpl::endElement(uri, localname, qname);
}

// Tests self-nesting first, then the forbidden set, and sets the flag only when both pass. In a
// clip with an open video, a meta element fails with "illegal parent of Meta element", because the
// video bit is in the meta row; once the video has closed, the same meta is accepted.
void IndexFileParser::enter(Kind kind)
{
    const KindRule& rule = kKindRules[kind];
    if (m_open[kind])
        INDEX_FAIL(L"nested " + std::wstring(rule.display) + L" element");
    for (int other = 0; other < kKindCount; ++other)
        if ((rule.forbidden & bit(Kind(other))) && m_open[other])
            INDEX_FAIL(L"illegal parent of " + std::wstring(rule.display) + L" element");
    m_open[kind] = true;
}

// Clip and component forbid each other in kKindRules, so at most one of them is open and the order
// of the tests does not matter. Null means that neither is open, and callers must check for it.
std::shared_ptr<EssenceMaterialElement> IndexFileParser::openEssenceParent() const
{
    if (m_open[kClip])
        return m_clip;
    if (m_open[kComponent])
        return m_component;
    return nullptr;
}

// Asks only whether a clip or component has been started at some point, since the pointers outlive
// their elements. Whether one is open now is settled later by openEssenceParent.
void IndexFileParser::requireEssenceParentSeen() const
{
    if (!m_clip && !m_component)
        INDEX_FAIL(L"element is not a child of Clip or Component");
}

// Unlike the other elements, the root ignores attributes it does not know, so further namespace
// declarations do not fail the document.
void IndexFileParser::startIndexFile(const xercesc::Attributes& attributes)
{
    enter(kIndexFile);
    m_root = std::make_shared<IndexFileElement>();
    static const std::wstring prefix = L"urn:schemas-merid:index";
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        const std::wstring qname = xercesc_x::x2w(attributes.getQName(i));
        if (qname == L"xmlns") {
            const std::wstring value = xercesc_x::x2w(attributes.getValue(i));
            // Only the start of the value is compared, so "urn:schemas-merid:index:ver.1.40"
            // passes, as would another ending. The value is not stored: the root keeps the
            // namespace its constructor gave it.
            if (value.compare(0, prefix.size(), prefix) != 0)
                INDEX_FAIL(L"unknown xmlns attribute value: " + value);
        } else if (qname == L"kestoId") {
            m_root->setKestoId(xercesc_x::x2w(attributes.getValue(i)));
        }
    }
    requireAll({{m_root->emptyKestoId(), L"no kestoId in IndexFile"}});
}

void IndexFileParser::startClipTable(const xercesc::Attributes& attributes)
{
    // An open indexFile flag also guarantees that m_root exists, since startIndexFile sets both;
    // setClipTable below relies on that.
    if (!m_open[kIndexFile])
        INDEX_FAIL(L"ClipTable element is not a child of IndexFile");
    enter(kClipTable);
    m_clipTable = std::make_shared<ClipTableElement>();
    // Remembers the table beyond its closing, because endIndexFile has to know that it occurred
    // when its open flag is long cleared.
    m_clipTableSeen = true;
    walkOrFail(attributes, {{L"path", [this](const std::wstring& v) { m_clipTable->setPath(v); }}});
    requireAll({{m_clipTable->emptyPath(), L"no path in ClipTable"}});
    m_root->setClipTable(m_clipTable);
}

void IndexFileParser::startEditlistTable(const xercesc::Attributes& attributes)
{
    if (!m_open[kIndexFile])
        INDEX_FAIL(L"EditlistTable element is not a child of IndexFile");
    enter(kEditlistTable);
    m_editlistTable = std::make_shared<EditlistTableElement>();
    // As with the clip table, this flag outlasts the element and is read by endIndexFile.
    m_editlistTableSeen = true;
    walkOrFail(attributes, {{L"path", [this](const std::wstring& v) { m_editlistTable->setPath(v); }}});
    requireAll({{m_editlistTable->emptyPath(), L"no path in EditlistTable"}});
    m_root->setEditlistTable(m_editlistTable);
}

void IndexFileParser::startComponentTable(const xercesc::Attributes& attributes)
{
    // No seen flag is kept for this table, because a document may do without components.
    if (!m_open[kIndexFile])
        INDEX_FAIL(L"ComponentTable element is not a child of IndexFile");
    enter(kComponentTable);
    m_componentTable = std::make_shared<ComponentTableElement>();
    walkOrFail(attributes, {{L"path", [this](const std::wstring& v) { m_componentTable->setPath(v); }}});
    requireAll({{m_componentTable->emptyPath(), L"no path in ComponentTable"}});
    m_root->setComponentTable(m_componentTable);
}

namespace {

// A material has at most eight audio channels. The bound comes after every other rule of the
// element, so that it only refuses what those rules let through.
constexpr std::uint32_t kIndexMostChannels = 8;

// Tests the declared ch value, not the number of audio elements: a value of 8 passes and 9 fails
// with "ch = 9".
template <typename M>
void requireChannelBound(const M& m)
{
    const std::uint32_t ch = m.getCh().getIntegerValue();
    if (ch > kIndexMostChannels)
        INDEX_FAIL(L"ch = " + std::to_wstring(ch));
}

// Shared by clip and component, which differ only in the name of the id attribute. An absent
// attribute never reaches its setter, so the field keeps its earlier value and the caller must
// test for empty fields afterwards.
template <typename M>
void readEssenceMaterial(const xercesc::Attributes& attributes, M& m, const wchar_t* idName)
{
    walkOrFail(attributes, {{idName, [&](const std::wstring& v) { m.setId(v); }},
                            {L"umid", [&](const std::wstring& v) { m.setRestrictedUmid(v); }},
                            {L"file", [&](const std::wstring& v) { m.setFile(v); }},
                            {L"fps", [&](const std::wstring& v) { m.setFps(v); }},
                            {L"dur", [&](const std::wstring& v) { m.setDur(v); }},
                            {L"ch", [&](const std::wstring& v) { m.setCh(v); }},
                            {L"aspectRatio", [&](const std::wstring& v) { m.setAspectRatio(v); }},
                            {L"referer", [&](const std::wstring& v) { m.insertReferers(v); }},
                            {L"playable", [&](const std::wstring& v) { m.setPlayable(v); }}});
}

} // namespace

// The parent test comes before enter, so a clip outside a clipTable is reported as misplaced and
// m_clipTable is known to exist when the clip is added.
void IndexFileParser::startClip(const xercesc::Attributes& attributes)
{
    if (!m_open[kClipTable])
        INDEX_FAIL(L"Clip element is not a child of ClipTable");
    enter(kClip);
    m_clip = std::make_shared<ClipElement>();
    // Values a new element starts with at 0 are required as written in the document.
    m_clip->clearDur();
    m_clip->clearCh();
    readEssenceMaterial(attributes, *m_clip, L"clipId");
    requireAll({{m_clip->emptyId(), L"no id in Clip"},
                {m_clip->emptyUmid(), L"no umid in Clip"},
                {m_clip->emptyFile(), L"no file in Clip"},
                {m_clip->emptyFps(), L"no fps in Clip"},
                {m_clip->emptyDur(), L"no dur in Clip"},
                {m_clip->emptyCh(), L"no ch in Clip"}});
    // The clip joins the table as soon as its attributes are complete. Its video, audio and other
    // children arrive in later events and are attached through m_clip, so the checks on them must
    // wait for endClip.
    m_clipTable->push_backClip(m_clip);
}

void IndexFileParser::startComponent(const xercesc::Attributes& attributes)
{
    if (!m_open[kComponentTable])
        INDEX_FAIL(L"Component element is not a child of ComponentTable");
    enter(kComponent);
    m_component = std::make_shared<ComponentElement>();
    // Only the duration is cleared here. A component may omit ch, which then keeps the value a new
    // element has, and the list of required attributes below does not name it.
    m_component->clearDur();
    readEssenceMaterial(attributes, *m_component, L"componentId");
    requireAll({{m_component->emptyId(), L"no id in Component"},
                {m_component->emptyUmid(), L"no umid in Component"},
                {m_component->emptyFile(), L"no file in Component"},
                {m_component->emptyFps(), L"no fps in Component"},
                {m_component->emptyDur(), L"no dur in Component"}});
    m_componentTable->push_backComponent(m_component);
}

// Follows the pattern of startClip, but fps and videoCodec hold lists: each is split at white
// space, and at least one word of each is required.
void IndexFileParser::startEditlist(const xercesc::Attributes& attributes)
{
    if (!m_open[kEditlistTable])
        INDEX_FAIL(L"Editlist element is not a child of EditlistTable");
    enter(kEditlist);
    m_editlist = std::make_shared<EditlistElement>();
    EditlistElement& e = *m_editlist;
    e.clearDur();
    e.clearCh();
    walkOrFail(attributes, {{L"editlistId", [&](const std::wstring& v) { e.setId(v); }},
                            {L"umid", [&](const std::wstring& v) { e.setRestrictedUmid(v); }},
                            {L"file", [&](const std::wstring& v) { e.setFile(v); }},
                            {L"fps", [&](const std::wstring& v) { e.push_backFpsValues(v); }},
                            {L"dur", [&](const std::wstring& v) { e.setDur(v); }},
                            {L"ch", [&](const std::wstring& v) { e.setCh(v); }},
                            {L"aspectRatio", [&](const std::wstring& v) { e.setAspectRatio(v); }},
                            {L"videoCodec", [&](const std::wstring& v) { e.push_backVideoCodecs(v); }}});
    requireAll({{e.emptyId(), L"no id in Editlist"},
                {e.emptyUmid(), L"no umid in Editlist"},
                {e.emptyFile(), L"no file in Editlist"},
                {e.getNumberOfFpsValues() == 0, L"no fps values in Editlist"},
                {e.emptyDur(), L"no dur in Editlist"},
                {e.emptyCh(), L"no ch in Editlist"},
                {e.getNumberOfVideoCodecs() == 0, L"no video codec values in Editlist"}});
    // This can be tested at once because an editlist has no end method with further rules; for
    // clip and component the same test waits for the end tag.
    requireChannelBound(e);
    m_editlistTable->push_backEditlist(m_editlist);
}

// A misplaced video can fail at three points. Before the first clip or component it fails in
// requireEssenceParentSeen, and inside a forbidden element such as audio it fails in enter.
// Directly in a clipTable, after a clip has closed, it passes both and is caught by the null
// parent below.
void IndexFileParser::startVideo(const xercesc::Attributes& attributes)
{
    requireEssenceParentSeen();
    enter(kVideo);
    m_video = std::make_shared<VideoElement>();
    VideoElement& e = *m_video;
    // Cleared so that the check below demands a header written in the document and is not
    // satisfied by a value the new element brought along.
    e.clearHeader();
    readEssenceAttributes(attributes, e, {L"clipBegin", [&](const std::wstring& v) { e.setClipBegin(v); }});
    requireEssence(e, L"no umid in Video", L"no file in Video", L"no type in Video", L"no header in Video");
    auto parent = openEssenceParent();
    if (!parent)
        INDEX_FAIL(L"illegal parent of video_element");
    parent->setVideo(m_video);
}

void IndexFileParser::startAudio(const xercesc::Attributes& attributes)
{
    requireEssenceParentSeen();
    enter(kAudio);
    m_audio = std::make_shared<AudioElement>();
    AudioElement& e = *m_audio;
    e.clearHeader();
    readEssenceAttributes(attributes, e, {L"trackDst", [&](const std::wstring& v) { e.setTrackDst(v); }});
    requireEssence(e, L"no umid in Audio", L"no file in Audio", L"no type in Audio", L"no header in Audio");
    // Tested apart from the shared four, so a missing trackDst is reported only when those are
    // present.
    requireAll({{e.emptyTrackDst(), L"no trackDst in Audio"}});
    auto parent = openEssenceParent();
    if (!parent)
        INDEX_FAIL(L"illegal parent of Audio_element");
    // Audio entries are appended and not replaced, as a clip can have several; how many are
    // allowed is decided at the end tag, when the count is final.
    parent->push_backAudio(m_audio);
}

void IndexFileParser::startSubStream(const xercesc::Attributes& attributes)
{
    requireEssenceParentSeen();
    enter(kSubStream);
    m_subStream = std::make_shared<SubStreamElement>();
    SubStreamElement& e = *m_subStream;
    e.clearHeader();
    readEssenceAttributes(attributes, e, {L"clipBegin", [&](const std::wstring& v) { e.setClipBegin(v); }});
    requireEssence(e, L"no umid in SubStream", L"no file in SubStream", L"no type in SubStream",
                   L"no header in SubStream");
    // Looked up only after the attributes, so a subStream with a bad attribute in a wrong place
    // reports the attribute.
    auto parent = openEssenceParent();
    if (!parent)
        INDEX_FAIL(L"illegal parent of SubStream_element");
    parent->setSubStream(m_subStream);
}

void IndexFileParser::startRtmeta(const xercesc::Attributes& attributes)
{
    requireEssenceParentSeen();
    enter(kRtmeta);
    m_rtmeta = std::make_shared<RtmetaElement>();
    RtmetaElement& e = *m_rtmeta;
    // Does not use readEssenceAttributes, because an rtmeta has no umid: here that attribute would
    // fail as unknown.
    walkOrFail(attributes, {{L"file", [&](const std::wstring& v) { e.setFile(v); }},
                            {L"type", [&](const std::wstring& v) { e.setType(v); }},
                            {L"header", [&](const std::wstring& v) { e.setHeader(v); }}});
    requireAll({{e.emptyFile(), L"no file in Rtmeta"},
                {e.emptyType(), L"no type in Rtmeta"},
                {e.emptyHeader(), L"no header in Rtmeta"}});
    auto parent = openEssenceParent();
    if (!parent)
        INDEX_FAIL(L"illegal parent of Rtmeta_element");
    parent->setRtmeta(m_rtmeta);
}

// Meta is the one entry that clips, components and editlists all accept, so it does its own parent
// search in place of openEssenceParent, which does not know editlists.
void IndexFileParser::startMeta(const xercesc::Attributes& attributes)
{
    if (!m_clip && !m_editlist && !m_component)
        INDEX_FAIL(L"no clip or editlist or Component element");
    enter(kMeta);
    m_meta = std::make_shared<MetaElement>();
    MetaElement& e = *m_meta;
    walkOrFail(attributes, {{L"file", [&](const std::wstring& v) { e.setFile(v); }},
                            {L"type", [&](const std::wstring& v) { e.setType(v); }}});
    requireAll({{e.emptyFile(), L"no file in Meta"}, {e.emptyType(), L"no type in Meta"}});
    // The three parents exclude each other in kKindRules, so the order of the branches does not
    // matter. The last branch catches a meta placed directly in a table, for example after its
    // clip has closed.
    if (m_open[kClip])
        m_clip->push_backMeta(m_meta);
    else if (m_open[kEditlist])
        m_editlist->push_backMeta(m_meta);
    else if (m_open[kComponent])
        m_component->push_backMeta(m_meta);
    else
        INDEX_FAIL(L"illegal parent of Meta_element");
}

void IndexFileParser::startPlaylist(const xercesc::Attributes& attributes)
{
    // Tests the flag and not m_editlist, which still points to the previous editlist after that
    // has closed.
    if (!m_open[kEditlist])
        INDEX_FAIL(L"Playlist element is not a child of Editlist");
    enter(kPlaylist);
    m_playlist = std::make_shared<PlaylistElement>();
    walkOrFail(attributes, {{L"file", [this](const std::wstring& v) { m_playlist->setFile(v); }}});
    requireAll({{m_playlist->emptyFile(), L"no file in Playlist"}});
    m_editlist->setPlaylist(m_playlist);
}

// The tables are checked here because their order in the document is free, so only the end tag
// shows that one is missing. An empty clipTable or editlistTable is enough.
void IndexFileParser::endIndexFile()
{
    if (!m_clipTableSeen)
        INDEX_FAIL(L"ClipTable element non-existent");
    if (!m_editlistTableSeen)
        INDEX_FAIL(L"EditlistTable element non-existent");
    m_open[kIndexFile] = false;
}

// Checks what only the finished clip can show: one to eight audio entries, a video and an rtmeta.
// A clip without audio fails with "audio channel = 0". The flag is cleared only after all checks
// have passed.
void IndexFileParser::endClip()
{
    if (m_clip) {
        const std::uint64_t audio = m_clip->getNumberOfAudio();
        if (audio == 0 || audio > 8)
            INDEX_FAIL(L"audio channel = " + std::to_wstring(audio));
        if (!m_clip->testVideo())
            INDEX_FAIL(L"no video in Clip");
        if (!m_clip->testRtmeta())
            INDEX_FAIL(L"no rtmeta in Clip");
        // Kept last so that a clip that breaks another rule as well is reported for that rule.
        requireChannelBound(*m_clip);
    }
    m_open[kClip] = false;
}

void IndexFileParser::endComponent()
{
    if (m_component) {
        const std::uint64_t audio = m_component->getNumberOfAudio();
        // A component carries exactly one audio entry, in contrast to the one to eight of a clip,
        // and needs neither video nor rtmeta.
        if (audio != 1)
            INDEX_FAIL(L"audio channel = " + std::to_wstring(audio));
        requireChannelBound(*m_component);
    }
    m_open[kComponent] = false;
}

} // namespace NS_INDEX
} // namespace RVXML
} // namespace OSKOCORE
