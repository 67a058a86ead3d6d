// IndexFileManager: walks from the root to one element and asks it.
#include <RVXML/IndexFileManager.h>

#include <OSKOCOREAPI/PATH.h>
#include <RVXML/IndexFileParser.h>

namespace OSKOCORE {
namespace RVXML {

namespace index_walk {

using namespace NS_INDEX;

// A macro rather than a function, so that __FILE__ and __LINE__ name the walk step that failed and
// not one shared helper. It expands to a single throw without a semicolon, so the caller adds it,
// and it fits under an if without braces. Macros ignore namespaces, so the IndexFileManager
// methods further down use it as well.
#define INDEX_WALK_FAIL(message) throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string(message))

using Root = std::shared_ptr<IndexFileElement>;

// Start of every walk below. The walks pass the shared pointer itself down to here, so a manager
// without a root ends in an exception at this one test instead of a null dereference in each table
// step.
IndexFileElement& rootOf(const Root& root)
{
    if (!root)
        INDEX_WALK_FAIL("no root_ element");
    return *root;
}

// Despite its name this returns a reference, never null: a missing root or table throws. The
// reference owns nothing and is good only while the element tree keeps the table, so callers use
// it at once and do not store it.
ClipTableElement& getClipTablePointer(const Root& root)
{
    auto table = rootOf(root).getClipTable();
    if (!table)
        INDEX_WALK_FAIL("no clipTable element");
    return *table;
}

// Same pattern for the edit list table. Each table has its own message, so the error text tells
// which level of the walk was absent.
EditlistTableElement& getEditlistTablePointer(const Root& root)
{
    auto table = rootOf(root).getEditlistTable();
    if (!table)
        INDEX_WALK_FAIL("no editlistTable element");
    return *table;
}

ComponentTableElement& getComponentTablePointer(const Root& root)
{
    auto table = rootOf(root).getComponentTable();
    if (!table)
        INDEX_WALK_FAIL("no componentTable element");
    return *table;
}

// The id is looked up as given; its kind is not tested here. An id that is not in the table
// throws, so code that only wants to know whether a clip exists should go through testClip, which
// stops at the table.
ClipElement& getClipPointer(const Root& root, const std::wstring& id)
{
    auto clip = getClipTablePointer(root).getClip(id);
    if (!clip)
        INDEX_WALK_FAIL("no clip element");
    return *clip;
}

// Three things can fail here, each with its own message: no root, no edit list table, or no entry
// for the id.
EditlistElement& getEditlistPointer(const Root& root, const std::wstring& id)
{
    auto editlist = getEditlistTablePointer(root).getEditlist(id);
    if (!editlist)
        INDEX_WALK_FAIL("no editlist element");
    return *editlist;
}

// Also the last resort for ids that the dispatching walks below do not recognise, so its message
// can appear for an id that was never meant as a component.
ComponentElement& getComponentPointer(const Root& root, const std::wstring& id)
{
    auto component = getComponentTablePointer(root).getComponent(id);
    if (!component)
        INDEX_WALK_FAIL("no Component element");
    return *component;
}

// A clip for a clip id, else a component.
EssenceMaterialElement& getEssenceMaterial(const Root& root, const std::wstring& id)
{
    // Only the clip form is tested. An edit list id therefore goes on to the component table and
    // normally ends in "no Component element". Walks that must accept edit lists use
    // getAnyMaterial instead.
    if (PATH::isClipId(id))
        return getClipPointer(root, id);
    return getComponentPointer(root, id);
}

// Works for clips and components alike, because both are reached through their common base. The
// material may exist and still have no video, which is a separate failure from an unknown id.
VideoElement& getVideoPointer(const Root& root, const std::wstring& id)
{
    auto video = getEssenceMaterial(root, id).getVideo();
    if (!video)
        INDEX_WALK_FAIL("no video element");
    return *video;
}

AudioElement& getAudioPointer(const Root& root, const std::wstring& id, std::uint32_t index)
{
    // Keeping the reference lets the count, the null test and the final fetch share one walk; the
    // table lookup is not repeated for each of them.
    EssenceMaterialElement& material = getEssenceMaterial(root, id);
    // The order matters: the range test comes first and short-circuits, so getAudio is not called
    // with an index past the end. With 2 audio elements, index 2 throws at once, while index 1
    // goes on to the null test. With none, even index 0 throws.
    if (index >= material.getNumberOfAudio() || !material.getAudio(index))
        INDEX_WALK_FAIL("no audio element");
    // Fetched a second time instead of being kept from the test above, so this relies on getAudio
    // giving the same element for the same index.
    return *material.getAudio(index);
}

SubStreamElement& getSubStreamPointer(const Root& root, const std::wstring& id)
{
    auto subStream = getEssenceMaterial(root, id).getSubStream();
    if (!subStream)
        INDEX_WALK_FAIL("no subStream element");
    return *subStream;
}

// An element without rtmeta throws here; testRtmeta and testComponentRtmeta ask the clip or
// component itself and so do not pass through this step.
RtmetaElement& getRtmetaPointer(const Root& root, const std::wstring& id)
{
    auto rtmeta = getEssenceMaterial(root, id).getRtmeta();
    if (!rtmeta)
        INDEX_WALK_FAIL("no rtmeta element");
    return *rtmeta;
}

// The clip, edit list or component of the id.
GenericMaterialElement& getAnyMaterial(const Root& root, const std::wstring& id)
{
    // Unlike getEssenceMaterial, this tells three kinds apart. Both tests look at the id alone,
    // not at the tables, so a clip id missing from the clip table throws and is not tried
    // elsewhere.
    if (PATH::isClipId(id))
        return getClipPointer(root, id);
    if (PATH::isEditlistId(id))
        return getEditlistPointer(root, id);
    // Whatever is neither a clip id nor an edit list id is taken for a component id, including
    // empty or malformed text if the two tests turn it down.
    return getComponentPointer(root, id);
}

MetaElement& getMetaPointer(const Root& root, const std::wstring& id, std::uint32_t index)
{
    GenericMaterialElement& material = getAnyMaterial(root, id);
    // Same guard as for audio, with the range test before the fetch: for 3 meta elements, indexes
    // 0 to 2 pass and 3 throws. The material here may also be an edit list.
    if (index >= material.getNumberOfMeta() || !material.getMeta(index))
        INDEX_WALK_FAIL("no meta element");
    return *material.getMeta(index);
}

} // namespace index_walk

IndexFileManager::IndexFileManager() = default;

IndexFileManager::~IndexFileManager() = default;

// A const method that still hands out a mutable element, since constness of the manager does not
// reach through the pointer. Its message differs from the one in rootOf, which shows whether a
// failure came from here or from a walk.
NS_INDEX::IndexFileElement& IndexFileManager::root() const
{
    using namespace index_walk;
    if (!m_root)
        INDEX_WALK_FAIL("no root element");
    return *m_root;
}

void IndexFileManager::parse(std::istream& in)
{
    using namespace index_walk;
    // The new tree stays in a local until parsing has returned. If an exception leaves this line,
    // setRoot is not reached and the manager keeps the tree it had.
    auto root = modelGuard([&] { return IndexFileParser::exec(in); });
    setRoot(root);
}

void IndexFileManager::serialize(std::ostream& out, const wchar_t* prefix)
{
    using namespace index_walk;
    // Fetched before the guard and before any output, so with no root the exception is thrown
    // directly and nothing has been written to the stream.
    IndexFileElement& element = root();
    modelGuard([&] { writeXMLDocument(element, out, prefix); });
}

void IndexFileManager::createRoot()
{
    using namespace index_walk;
    // Starts from a new element without looking at a tree already held. References taken from the
    // earlier tree must not be used after this.
    setRoot(std::make_shared<IndexFileElement>());
}

void IndexFileManager::createChildElements()
{
    using namespace index_walk;
    // Makes the call usable on a manager with no root, yet keeps an existing one. The line after
    // dereferences m_root unchecked and so depends on this step.
    if (!m_root)
        createRoot();
    m_root->createChildElements();
}

// Passes on the element's own reference, with no copy made here. Copy the string if it must
// outlast the current root.
const std::wstring& IndexFileManager::getXmlns() const
{
    using namespace index_walk;
    return root().getXmlns();
}

// Text form of the setter; the overload below takes raw bytes. Both forward to the element's
// method of the same name, where the argument type picks the overload. Neither creates a root, so
// one must exist first.
void IndexFileManager::setKestoId(const std::wstring& text)
{
    using namespace index_walk;
    IndexFileElement& element = root();
    modelGuard([&] { element.setKestoId(text); });
}

void IndexFileManager::setKestoId(const std::vector<unsigned char>& bytes)
{
    using namespace index_walk;
    IndexFileElement& element = root();
    modelGuard([&] { element.setKestoId(bytes); });
}

std::wstring IndexFileManager::getKestoId() const
{
    using namespace index_walk;
    const IndexFileElement& element = root();
    return modelGuard([&] { return element.getKestoIdAsString(); });
}

// Byte counterpart of getKestoId, returned by value so the result does not depend on the tree
// afterwards.
std::vector<unsigned char> IndexFileManager::getKestoIdAsVector() const
{
    using namespace index_walk;
    const IndexFileElement& element = root();
    return modelGuard([&] { return element.getKestoIdAsVector(); });
}

// Table operations: one per table, named after the table's folder.
#define INDEX_TABLE_OPERATIONS(Folder, Kind, TablePointer)                                                     \
    void IndexFileManager::set##Folder##Path(const std::wstring& path)                                         \
    {                                                                                                          \
        modelGuard([&] { TablePointer(m_root).setPath(path); });                                               \
    }                                                                                                          \
    std::wstring IndexFileManager::get##Folder##Path() const                                                   \
    {                                                                                                          \
        return modelGuard([&] { return TablePointer(m_root).getPath(); });                                     \
    }                                                                                                          \
    std::uint64_t IndexFileManager::getNumberOf##Kind##s() const                                              \
    {                                                                                                          \
        return modelGuard([&] { return TablePointer(m_root).getNumberOf##Kind##s(); });                        \
    }                                                                                                          \
    const std::vector<std::wstring>& IndexFileManager::get##Kind##Ids() const                                 \
    {                                                                                                          \
        return modelGuard([&]() -> const std::vector<std::wstring>& { return TablePointer(m_root).get##Kind##Ids(); }); \
    }                                                                                                          \
    void IndexFileManager::clear##Kind##s()                                                                    \
    {                                                                                                          \
        modelGuard([&] { TablePointer(m_root).clear##Kind##s(); });                                            \
    }                                                                                                          \
    bool IndexFileManager::test##Kind(const std::wstring& id) const                                           \
    {                                                                                                          \
        return modelGuard([&] { return TablePointer(m_root).test##Kind(id); });                                \
    }                                                                                                          \
    void IndexFileManager::erase##Kind(const std::wstring& id)                                                 \
    {                                                                                                          \
        modelGuard([&] { TablePointer(m_root).erase##Kind(id); });                                             \
    }

// The first argument names only the path methods, the second all the others: this line yields
// setCLPRPath and getCLPRPath, but getClipIds, clearClips and eraseClip. The walk is qualified
// because the generated bodies have no using directive. In the ids getter the lambda spells out
// its reference type; a deduced one would copy the vector and leave the method returning a
// reference to a temporary.
INDEX_TABLE_OPERATIONS(CLPR, Clip, index_walk::getClipTablePointer)
INDEX_TABLE_OPERATIONS(EDTR, Editlist, index_walk::getEditlistTablePointer)
INDEX_TABLE_OPERATIONS(CMPTR, Component, index_walk::getComponentTablePointer)

#undef INDEX_TABLE_OPERATIONS

// A query: the walk, then one call on the element reached.
#define INDEX_QUERY(Result, Name, Params, Walk, Call)                     \
    Result IndexFileManager::Name Params const                            \
    {                                                                     \
        return modelGuard([&]() -> Result { using namespace index_walk; return Walk.Call; });        \
    }

INDEX_QUERY(UMID, getClipUmid, (const std::wstring& id), getClipPointer(m_root, id), getUmidAsUmid())
INDEX_QUERY(const FpsType&, getClipFps, (const std::wstring& id), getClipPointer(m_root, id), getFps())
INDEX_QUERY(std::uint32_t, getClipDur, (const std::wstring& id), getClipPointer(m_root, id), getDur().getIntegerValue())
INDEX_QUERY(std::uint32_t, getClipCh, (const std::wstring& id), getClipPointer(m_root, id), getCh().getIntegerValue())
INDEX_QUERY(const AspectRatioType&, getClipAspectRatio, (const std::wstring& id), getClipPointer(m_root, id),
            getAspectRatio())
INDEX_QUERY(const std::set<std::wstring>&, getReferers, (const std::wstring& id), getClipPointer(m_root, id),
            getReferers())
INDEX_QUERY(bool, testVideo, (const std::wstring& id), getClipPointer(m_root, id), testVideo())
INDEX_QUERY(std::uint64_t, getNumberOfAudio, (const std::wstring& id), getClipPointer(m_root, id), getNumberOfAudio())
INDEX_QUERY(bool, testSubStream, (const std::wstring& id), getClipPointer(m_root, id), testSubStream())
INDEX_QUERY(std::uint64_t, getNumberOfClipMeta, (const std::wstring& id), getClipPointer(m_root, id),
            getNumberOfMeta())
INDEX_QUERY(bool, testRtmeta, (const std::wstring& id), getClipPointer(m_root, id), testRtmeta())

INDEX_QUERY(UMID, getEditlistUmid, (const std::wstring& id), getEditlistPointer(m_root, id), getUmidAsUmid())
INDEX_QUERY(const std::vector<FpsType>&, getEditlistFps, (const std::wstring& id), getEditlistPointer(m_root, id),
            getFpsValues())
INDEX_QUERY(std::uint32_t, getEditlistDur, (const std::wstring& id), getEditlistPointer(m_root, id),
            getDur().getIntegerValue())
INDEX_QUERY(std::uint32_t, getEditlistCh, (const std::wstring& id), getEditlistPointer(m_root, id),
            getCh().getIntegerValue())
INDEX_QUERY(const AspectRatioType&, getEditlistAspectRatio, (const std::wstring& id), getEditlistPointer(m_root, id),
            getAspectRatio())
INDEX_QUERY(const std::vector<VideoCodecType>&, getEditlistVideoCodecs, (const std::wstring& id),
            getEditlistPointer(m_root, id), getVideoCodecs())
INDEX_QUERY(bool, testPlaylist, (const std::wstring& id), getEditlistPointer(m_root, id), testPlaylist())
INDEX_QUERY(std::uint64_t, getNumberOfEditlistMeta, (const std::wstring& id), getEditlistPointer(m_root, id),
            getNumberOfMeta())

INDEX_QUERY(UMID, getComponentUmid, (const std::wstring& id), getComponentPointer(m_root, id), getUmidAsUmid())
INDEX_QUERY(const FpsType&, getComponentFps, (const std::wstring& id), getComponentPointer(m_root, id), getFps())
INDEX_QUERY(std::uint32_t, getComponentDur, (const std::wstring& id), getComponentPointer(m_root, id),
            getDur().getIntegerValue())
INDEX_QUERY(std::uint32_t, getComponentCh, (const std::wstring& id), getComponentPointer(m_root, id),
            getCh().getIntegerValue())
INDEX_QUERY(const AspectRatioType&, getComponentAspectRatio, (const std::wstring& id),
            getComponentPointer(m_root, id), getAspectRatio())
INDEX_QUERY(const std::set<std::wstring>&, getComponentReferers, (const std::wstring& id),
            getComponentPointer(m_root, id), getReferers())
INDEX_QUERY(bool, testComponentVideo, (const std::wstring& id), getComponentPointer(m_root, id), testVideo())
INDEX_QUERY(std::uint64_t, getNumberOfComponentAudio, (const std::wstring& id), getComponentPointer(m_root, id),
            getNumberOfAudio())
INDEX_QUERY(bool, testComponentSubStream, (const std::wstring& id), getComponentPointer(m_root, id), testSubStream())
INDEX_QUERY(std::uint64_t, getNumberOfComponentMeta, (const std::wstring& id), getComponentPointer(m_root, id),
            getNumberOfMeta())
INDEX_QUERY(bool, testComponentRtmeta, (const std::wstring& id), getComponentPointer(m_root, id), testRtmeta())

INDEX_QUERY(UMID, getVideoUmid, (const std::wstring& id), getVideoPointer(m_root, id), getUmidAsUmid())
INDEX_QUERY(std::wstring, getVideoFile, (const std::wstring& id), getVideoPointer(m_root, id), getFileAsString())
INDEX_QUERY(const VideoCodecType&, getVideoType, (const std::wstring& id), getVideoPointer(m_root, id), getType())
INDEX_QUERY(std::int64_t, getVideoHeader, (const std::wstring& id), getVideoPointer(m_root, id),
            getHeader().getIntegerValue())
INDEX_QUERY(UMID, getAudioUmid, (const std::wstring& id, std::uint32_t index), getAudioPointer(m_root, id, index),
            getUmidAsUmid())
INDEX_QUERY(std::wstring, getAudioFile, (const std::wstring& id, std::uint32_t index),
            getAudioPointer(m_root, id, index), getFileAsString())
INDEX_QUERY(const AudioCodecType&, getAudioType, (const std::wstring& id, std::uint32_t index),
            getAudioPointer(m_root, id, index), getType())
INDEX_QUERY(std::int64_t, getAudioHeader, (const std::wstring& id, std::uint32_t index),
            getAudioPointer(m_root, id, index), getHeader().getIntegerValue())
INDEX_QUERY(const TrackType&, getAudioTrackDst, (const std::wstring& id, std::uint32_t index),
            getAudioPointer(m_root, id, index), getTrackDst())
INDEX_QUERY(UMID, getSubStreamUmid, (const std::wstring& id), getSubStreamPointer(m_root, id), getUmidAsUmid())
INDEX_QUERY(std::wstring, getSubStreamFile, (const std::wstring& id), getSubStreamPointer(m_root, id),
            getFileAsString())
INDEX_QUERY(const SubStreamCodecType&, getSubStreamType, (const std::wstring& id), getSubStreamPointer(m_root, id),
            getType())
INDEX_QUERY(std::int64_t, getSubStreamHeader, (const std::wstring& id), getSubStreamPointer(m_root, id),
            getHeader().getIntegerValue())
INDEX_QUERY(std::uint32_t, getSubStreamClipBegin, (const std::wstring& id), getSubStreamPointer(m_root, id),
            getClipBegin().getIntegerValue())
INDEX_QUERY(std::uint64_t, getNumberOfMeta, (const std::wstring& id), getAnyMaterial(m_root, id), getNumberOfMeta())
INDEX_QUERY(std::wstring, getMetaFile, (const std::wstring& id, std::uint32_t index),
            getMetaPointer(m_root, id, index), getFileAsString())
INDEX_QUERY(const MetaKindType&, getMetaType, (const std::wstring& id, std::uint32_t index),
            getMetaPointer(m_root, id, index), getType())
INDEX_QUERY(std::wstring, getRtmetaFile, (const std::wstring& id), getRtmetaPointer(m_root, id), getFileAsString())
INDEX_QUERY(const RtMetaKindType&, getRtmetaType, (const std::wstring& id), getRtmetaPointer(m_root, id), getType())
INDEX_QUERY(std::int64_t, getRtmetaHeader, (const std::wstring& id), getRtmetaPointer(m_root, id),
            getHeader().getIntegerValue())
INDEX_QUERY(std::uint64_t, getRtmetaS436MDataSize, (const std::wstring& id), getRtmetaPointer(m_root, id),
            getType().getS436MDataSize())

#undef INDEX_QUERY

std::uint32_t IndexFileManager::getVideoClipBegin(const std::wstring& id) const
{
    using namespace index_walk;
    // Written by hand because INDEX_QUERY allows one call chain on the element reached, and here
    // the element is asked twice. The explicit return type turns both branches below into the same
    // unsigned type.
    return modelGuard([&]() -> std::uint32_t {
        const VideoElement& video = getVideoPointer(m_root, id);
        // An absent clip begin counts as 0, and getClipBegin is not called then. A stored 150
        // comes back as 150, but a stored 0 and an absent value look the same to the caller. A
        // missing video still throws in the walk. getSubStreamClipBegin has no such default.
        return video.emptyClipBegin() ? 0 : video.getClipBegin().getIntegerValue();
    });
}

std::wstring IndexFileManager::getPlaylistFile(const std::wstring& id) const
{
    using namespace index_walk;
    return modelGuard([&] {
        // Goes straight to the edit list table without testing the kind of id, so a clip id fails
        // as an unknown edit list.
        auto playlist = getEditlistPointer(m_root, id).getPlaylist();
        if (!playlist)
            INDEX_WALK_FAIL("no playlist element");
        // Returned by value, so the caller's string stays valid when the tree changes later.
        return playlist->getFileAsString();
    });
}

} // namespace RVXML
} // namespace OSKOCORE
