// The generated MEDIAPRO.XML of an opened volume: its index, disc meta and alias list, and the
// title and namespace of each material's non-real-time metadata.
#include <Volume/FSMUtil.h>

#include <algorithm>
#include <utility>

#include <boost/iostreams/stream.hpp>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOMXFUtil.h>
#include <OSKOCOREAPI/OSKOVersion.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/AliasListManager.h>
#include <RVXML/DiscMetaManager.h>
#include <RVXML/IndexFileManager.h>
#include <RVXML/MediaProfileManager.h>
#include <RVXML/NonRealTimeMetaManager.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {
namespace NS_FSMUTIL {

namespace {

// The title and namespace of the material's cached non-real-time metadata; a failure leaves the
// outputs as far as they got.
void getTitleAndVersion(const std::shared_ptr<VolumeMetadataCache>& cache, const std::wstring& id,
                        std::wstring& title, std::wstring& version)
{
    // The outputs are left alone here; the callers pass empty strings, so missing metadata shows
    // as an empty title and version.
    if (!cache->testNrtMeta(id))
        return;
    try {
        RVXML::NonRealTimeMetaManager meta;
        const auto entry = cache->getNrtMetaCache(id);
        if (!entry)
            return;
        meta.parse(*entry->getStream());
        // The title is assigned before the namespace is read: if getXmlns throws, the title is
        // kept, while a failed parse leaves both outputs as they were.
        title = meta.getTitle();
        version = meta.getXmlns();
    } catch (const SDKException&) {
    }
}

// The name a material's URIs are built from: its alias in naming mode 2, else its id.
std::wstring materialName(const RVXML::AliasListManager& aliasList, const std::wstring& id,
                          _OSKO_NAMING_MODE namingMode)
{
    // The alias list is asked only in this mode; in the others the id is used as it stands.
    return namingMode == OSKO_NAMING_MODE_ARBITRARY ? aliasList.getArbitraryName(id) : id;
}

// The audio types of the clip's first channels, each once, in order of first appearance. Only
// channels that have an audio entry count, whatever the channel count says.
std::vector<RVXML::AudioCodecType> distinctAudioTypes(const RVXML::IndexFileManager& index, const std::wstring& id)
{
    // The smaller of the two counts is the limit, so no entry past the audio list is asked for.
    // With 8 channels and 4 audio entries, entries 0 to 3 are read; with 2 channels and 4 entries,
    // only 0 and 1.
    const std::uint64_t channels = std::min<std::uint64_t>(index.getClipCh(id), index.getNumberOfAudio(id));
    std::vector<RVXML::AudioCodecType> types;
    for (std::uint64_t i = 0; i < channels; ++i) {
        const RVXML::AudioCodecType& type = index.getAudioType(id, static_cast<std::uint32_t>(i));
        // Types are equal when their getData values are. Channels of types A, B, A give the list
        // A, B.
        const bool seen = std::any_of(types.begin(), types.end(), [&](const RVXML::AudioCodecType& known) {
            return known.getData() == type.getData();
        });
        if (!seen)
            types.push_back(type);
    }
    return types;
}

// Whether the clip has a KLV metadata file. The cache's size table remembers the answer, absence
// as -1, so the disc is asked once per clip.
bool clipHasKlv(VolumeMetadataCache& cache, const std::wstring& id)
{
    std::int64_t size = -1;
    // True means that the table already has an answer for this clip, and the sign of the size
    // tells which: 0 or more is a file, even an empty one, and -1 is a known absence.
    if (cache.getKlvMapMetaSize(id, size))
        return size >= 0;
    // Fills size as well as answering, so the value stored next is the one just read from the
    // disc.
    if (PATH::RLAFileExists(PATH::RLAKlvMetaPath(cache.getRootPath(), id), size)) {
        cache.updateKlvMetaFileSize(id, size);
        return true;
    }
    // Absence is stored too; without it, every later question about this clip would go to the disc
    // again.
    cache.updateKlvMetaFileSize(id, -1);
    return false;
}

void pushClips(RVXML::MediaProfileManager& profile, const std::shared_ptr<VolumeMetadataCache>& cache,
               const RVXML::IndexFileManager& index, const RVXML::AliasListManager& aliasList,
               _OSKO_NAMING_MODE namingMode)
{
    if (index.getNumberOfClips() == 0)
        return;
    for (const std::wstring& id : index.getClipIds()) {
        // Such a clip gets no material in the profile, though it remains in the index.
        if (!cache->testNrtMeta(id))
            continue;
        const std::wstring name = materialName(aliasList, id, namingMode);
        const auto audioTypes = distinctAudioTypes(index, id);
        std::wstring title, version;
        getTitleAndVersion(cache, id, title, version);
        // Runs for every clip that gets this far, with an empty version when the metadata could
        // not be read.
        profile.nrtVersionCheckForOsko23mode(version);
        const bool hasKlv = clipHasKlv(*cache, id);
        // A clip recorded without proxy has no sub stream: its material has no Proxy.
        const bool hasProxy = index.testSubStream(id);
        // push_backClip needs a UMID for the proxy in any case, so a clip without a sub stream
        // passes a default one, and getSubStreamUmid is not called for it. The proxy made from
        // that placeholder is taken out again below.
        profile.push_backClip(name, index.getClipUmid(id), title, index.getClipFps(id), index.getClipDur(id),
                              index.getClipCh(id), index.getClipAspectRatio(id),
                              hasProxy ? index.getSubStreamUmid(id) : UMID(), index.getVideoType(id), audioTypes,
                              index.getVideoClipBegin(id), hasKlv);
        // The material just pushed is the last one, hence the count minus 1. This has to happen
        // before the next clip is pushed, or the index would point at another material.
        if (!hasProxy) {
            const auto contents = profile.getRoot()->getContents();
            contents->getMaterial(contents->getNumberOfMaterial() - 1)->clearProxy();
        }
    }
}

void pushEditlists(RVXML::MediaProfileManager& profile, const std::shared_ptr<VolumeMetadataCache>& cache,
                   const RVXML::IndexFileManager& index, const std::shared_ptr<RVXML::AliasListManager>& aliasList,
                   _OSKO_NAMING_MODE namingMode)
{
    if (index.getNumberOfEditlists() == 0)
        return;
    for (const std::wstring& id : index.getEditlistIds()) {
        if (!cache->testNrtMeta(id))
            continue;
        // Outside arbitrary naming the names come straight from the id: E0001 gives E0001E01.SMI
        // for the edit list and E0001M01.XML for its metadata. In arbitrary naming the file name
        // comes from a helper that takes the shared pointer, which is why aliasList is not passed
        // as a reference here.
        const std::wstring fileName = namingMode == OSKO_NAMING_MODE_ARBITRARY
                                          ? getArbitraryEditlistFileName(aliasList, id)
                                          : id + L"E01.SMI";
        const std::wstring metaName = materialName(*aliasList, id, namingMode) + L"M01.XML";
        std::wstring title, version;
        getTitleAndVersion(cache, id, title, version);
        profile.nrtVersionCheckForOsko23mode(version);
        profile.push_backEditlist(fileName, metaName, index.getEditlistUmid(id), title, index.getEditlistFps(id),
                                  index.getEditlistDur(id), index.getEditlistCh(id),
                                  index.getEditlistAspectRatio(id).getData());
    }
}

void pushComponents(RVXML::MediaProfileManager& profile, RVXML::IndexFileManager& index,
                    const RVXML::AliasListManager& aliasList, _OSKO_NAMING_MODE namingMode)
{
    for (const std::wstring& id : getComponentIds(index)) {
        // Components are pushed without a metadata test and without a title. Only audio entry 0 is
        // described, as a list of one type.
        profile.push_backComponent(materialName(aliasList, id, namingMode), {index.getAudioType(id, 0)},
                                   index.getComponentFps(id), index.getComponentDur(id), index.getComponentCh(id),
                                   index.getComponentUmid(id));
    }
}

} // namespace

std::shared_ptr<RVXML::MediaProfileManager>
createMediaProfileManager(std::shared_ptr<VolumeMetadataCache> cache, std::shared_ptr<RVXML::IndexFileManager> index,
                          std::shared_ptr<RVXML::DiscMetaManager> discMeta,
                          std::shared_ptr<RVXML::AliasListManager> aliasList, _OSKO_NAMING_MODE namingMode,
                          std::vector<char>& out, const _OSKO_TIMESTAMP& createdAt,
                          const std::wstring& softwareVersion, const std::wstring& modelName, bool compatibility)
{
    auto profile = std::make_shared<RVXML::MediaProfileManager>();
    // The child elements are created before anything is set or pushed, and the version is fixed
    // here: 1.20 in compatibility mode, else 2.00.
    profile->createChildElements(compatibility ? L"1.20" : L"2.00");
    profile->setCreatedAt(createdAt);
    profile->setSystemId(GetEUI64Address());
    profile->setSystemKind(modelName + VERSION::MediaProfileSystemKindPrefix + softwareVersion);
    profile->setMediaId(index->getKestoIdAsVector());
    // Embedding the disc meta is optional: a failure here is dropped and the materials are still
    // added.
    try {
        // Without DISCMETA.XML the model has no root and the profile embeds nothing.
        profile->push_backXMLMetadata(discMeta->getRoot(), discMeta->getAbbreviatedXmlns().c_str());
    } catch (const std::exception&) {
    }
    // Clips, then edit lists, then components, each group in the order of its id list.
    pushClips(*profile, cache, *index, *aliasList, namingMode);
    pushEditlists(*profile, cache, *index, aliasList, namingMode);
    pushComponents(*profile, *index, *aliasList, namingMode);

    // The text goes into a local vector first, so out keeps its former content if serializing
    // throws.
    std::vector<char> generated;
    {
        // The block destroys the stream, and so flushes it, before the swap; otherwise the end of
        // the text could be missing from out.
        boost::iostreams::stream<MemorySink> text(generated);
        profile->serialize(text, nullptr);
    }
    out.swap(generated);
    return profile;
}

std::shared_ptr<RVXML::MediaProfileManager>
createMediaProfileManager(std::shared_ptr<VolumeMetadataCache> cache, std::shared_ptr<RVXML::IndexFileManager> index,
                          std::shared_ptr<RVXML::DiscMetaManager> discMeta,
                          std::shared_ptr<RVXML::AliasListManager> aliasList, _OSKO_NAMING_MODE namingMode,
                          std::vector<char>& out, const std::wstring& softwareVersion,
                          const std::wstring& modelName, bool compatibility)
{
    // For callers that have no creation time of their own: the current time is used, and all else
    // is left to the overload above.
    return createMediaProfileManager(std::move(cache), std::move(index), std::move(discMeta), std::move(aliasList),
                                     namingMode, out, NS_TIMESTAMP::now(true), softwareVersion, modelName,
                                     compatibility);
}

} // namespace NS_FSMUTIL
} // namespace OSKOCORE
