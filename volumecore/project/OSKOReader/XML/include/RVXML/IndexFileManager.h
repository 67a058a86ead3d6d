// IndexFileManager: the read-only view's working copy of a volume's INDEX.XML, answering which
// clips, edit lists and components it holds and what their essence and metadata entries are.
// Every failure is SDKException: OSKO_ERROR_INTERNAL, or OSKO_ERROR_DISC_CORRUPTED from parse.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <RVXML/GenericXMLManager.h>
#include <RVXML/IndexFileElements.h>

namespace OSKOCORE {
namespace RVXML {

// Lookups run from the root to a table, then to the material with the given id, then to its
// essence or metadata entry. Getters that return a reference point into that tree, so their
// results end when the material they belong to is destroyed; copy whatever must outlast an erase,
// a clear or a new parse.
class IndexFileManager : public GenericXMLManager<NS_INDEX::IndexFileElement> {
public:
    IndexFileManager();
    ~IndexFileManager() override;

    void parse(std::istream& in) override;
    void serialize(std::ostream& out, const wchar_t* prefix) override;
    // The queries need a tree to work on: with no root in place, root() fails with "no root
    // element".
    void createRoot() override;
    void createChildElements() override;

    virtual const std::wstring& getXmlns() const;
    virtual void setKestoId(const std::wstring& text);
    virtual void setKestoId(const std::vector<unsigned char>& bytes);
    virtual std::wstring getKestoId() const;
    virtual std::vector<unsigned char> getKestoIdAsVector() const;

    virtual void setCLPRPath(const std::wstring& path);
    virtual std::wstring getCLPRPath() const;
    virtual std::uint64_t getNumberOfClips() const;
    // Refers to the id list cached in the clip table, valid until the clips change. A loop that
    // calls eraseClip should work on its own copy.
    virtual const std::vector<std::wstring>& getClipIds() const;
    virtual void clearClips();
    virtual bool testClip(const std::wstring& id) const;
    // Releases the table's pointer to the clip, so references obtained earlier from getClipFps,
    // getClipAspectRatio or getReferers for this id must not be used afterwards.
    virtual void eraseClip(const std::wstring& id);
    virtual void setEDTRPath(const std::wstring& path);
    virtual std::wstring getEDTRPath() const;
    virtual std::uint64_t getNumberOfEditlists() const;
    virtual const std::vector<std::wstring>& getEditlistIds() const;
    virtual void clearEditlists();
    virtual bool testEditlist(const std::wstring& id) const;
    virtual void eraseEditlist(const std::wstring& id);
    virtual void setCMPTRPath(const std::wstring& path);
    virtual std::wstring getCMPTRPath() const;
    virtual std::uint64_t getNumberOfComponents() const;
    virtual const std::vector<std::wstring>& getComponentIds() const;
    virtual void clearComponents();
    virtual bool testComponent(const std::wstring& id) const;
    virtual void eraseComponent(const std::wstring& id);

    virtual UMID getClipUmid(const std::wstring& id) const;
    virtual const FpsType& getClipFps(const std::wstring& id) const;
    virtual std::uint32_t getClipDur(const std::wstring& id) const;
    virtual std::uint32_t getClipCh(const std::wstring& id) const;
    virtual const AspectRatioType& getClipAspectRatio(const std::wstring& id) const;
    // Refers to the element's own set, sorted by id and free of duplicates. Components have a
    // separate call, getComponentReferers.
    virtual const std::set<std::wstring>& getReferers(const std::wstring& id) const;
    virtual bool testVideo(const std::wstring& id) const;
    virtual std::uint64_t getNumberOfAudio(const std::wstring& id) const;
    virtual bool testSubStream(const std::wstring& id) const;
    virtual std::uint64_t getNumberOfClipMeta(const std::wstring& id) const;
    virtual bool testRtmeta(const std::wstring& id) const;
    virtual UMID getEditlistUmid(const std::wstring& id) const;
    // Returns a list because an edit list can carry several frame rates, whereas a clip or
    // component has one.
    virtual const std::vector<FpsType>& getEditlistFps(const std::wstring& id) const;
    virtual std::uint32_t getEditlistDur(const std::wstring& id) const;
    virtual std::uint32_t getEditlistCh(const std::wstring& id) const;
    virtual const AspectRatioType& getEditlistAspectRatio(const std::wstring& id) const;
    virtual const std::vector<VideoCodecType>& getEditlistVideoCodecs(const std::wstring& id) const;
    // Ask this before getPlaylistFile, since an edit list need not have a playlist.
    virtual bool testPlaylist(const std::wstring& id) const;
    virtual std::uint64_t getNumberOfEditlistMeta(const std::wstring& id) const;
    virtual UMID getComponentUmid(const std::wstring& id) const;
    virtual const FpsType& getComponentFps(const std::wstring& id) const;
    virtual std::uint32_t getComponentDur(const std::wstring& id) const;
    virtual std::uint32_t getComponentCh(const std::wstring& id) const;
    virtual const AspectRatioType& getComponentAspectRatio(const std::wstring& id) const;
    virtual const std::set<std::wstring>& getComponentReferers(const std::wstring& id) const;
    virtual bool testComponentVideo(const std::wstring& id) const;
    virtual std::uint64_t getNumberOfComponentAudio(const std::wstring& id) const;
    virtual bool testComponentSubStream(const std::wstring& id) const;
    virtual std::uint64_t getNumberOfComponentMeta(const std::wstring& id) const;
    virtual bool testComponentRtmeta(const std::wstring& id) const;

    // Clip ids (C...) are looked up among the clips, every other id among the components; audio
    // positions are 0-based and fail at or past the count with "no audio element".
    virtual UMID getVideoUmid(const std::wstring& id) const;
    // An edit-list id is not rejected by its letter: an id such as E... does not start with C, so
    // it is searched for among the components.
    virtual std::wstring getVideoFile(const std::wstring& id) const;
    virtual const VideoCodecType& getVideoType(const std::wstring& id) const;
    virtual std::int64_t getVideoHeader(const std::wstring& id) const;
    virtual std::uint32_t getVideoClipBegin(const std::wstring& id) const;
    // Take the bound from getNumberOfAudio for a clip and from getNumberOfComponentAudio for a
    // component. With four entries, index 3 is the last one and 4 fails.
    virtual UMID getAudioUmid(const std::wstring& id, std::uint32_t index) const;
    virtual std::wstring getAudioFile(const std::wstring& id, std::uint32_t index) const;
    // The reference belongs to the audio element, so it ends with that entry, while the file and
    // UMID getters hand out values.
    virtual const AudioCodecType& getAudioType(const std::wstring& id, std::uint32_t index) const;
    virtual std::int64_t getAudioHeader(const std::wstring& id, std::uint32_t index) const;
    virtual const TrackType& getAudioTrackDst(const std::wstring& id, std::uint32_t index) const;
    virtual UMID getSubStreamUmid(const std::wstring& id) const;
    virtual std::wstring getSubStreamFile(const std::wstring& id) const;
    virtual const SubStreamCodecType& getSubStreamType(const std::wstring& id) const;
    virtual std::int64_t getSubStreamHeader(const std::wstring& id) const;
    virtual std::uint32_t getSubStreamClipBegin(const std::wstring& id) const;
    // Clip ids, edit-list ids (E...), else components; positions fail with "no meta element".
    virtual std::uint64_t getNumberOfMeta(const std::wstring& id) const;
    // getNumberOfMeta(id) gives the bound for any of the three material kinds, so the caller need
    // not pick the count call by kind. With two entries, 0 and 1 are valid and 2 fails.
    virtual std::wstring getMetaFile(const std::wstring& id, std::uint32_t index) const;
    virtual const MetaKindType& getMetaType(const std::wstring& id, std::uint32_t index) const;
    // Edit lists hold no rtmeta entry, so this is for clip and component ids; testRtmeta and
    // testComponentRtmeta tell whether there is one.
    virtual std::wstring getRtmetaFile(const std::wstring& id) const;
    virtual const RtMetaKindType& getRtmetaType(const std::wstring& id) const;
    virtual std::int64_t getRtmetaHeader(const std::wstring& id) const;
    // RtmetaElement stores a file, a type and a header but no size, so this value is not a plain
    // read of a field as in the getters around it.
    virtual std::uint64_t getRtmetaS436MDataSize(const std::wstring& id) const;
    // Takes an edit-list id, as clips and components have no playlist entry.
    virtual std::wstring getPlaylistFile(const std::wstring& id) const;

private:
    // The root, or "no root element".
    NS_INDEX::IndexFileElement& root() const;
};

} // namespace RVXML
} // namespace OSKOCORE
