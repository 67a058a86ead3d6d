// IndexFileParser: reads INDEX.XML into the index elements, checking nesting, attributes and the
// counts of each clip and component.
#pragma once

#include <array>
#include <istream>
#include <memory>
#include <string>

#include <xercesc/parsers/SAX2XMLFilterImpl.hpp>

#include <RVXML/IndexFileElements.h>
#include <RVXML/ParserFrame.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_INDEX {

class IndexFileParser : public xercesc::SAX2XMLFilterImpl {
public:
    explicit IndexFileParser(xercesc::SAX2XMLReader* reader);
    ~IndexFileParser() override;

    // The root of the document; SDKException OSKO_ERROR_DISC_CORRUPTED for every failure.
    static std::shared_ptr<IndexFileElement> exec(std::istream& in);

    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname) override;

    void clearRoot() { m_root.reset(); }
    std::shared_ptr<IndexFileElement> getRootElement() const { return m_root; }

    // Element kinds, in the order of the open flags.
    enum Kind {
        kIndexFile, kClipTable, kClip, kVideo, kAudio, kSubStream, kMeta, kRtmeta, kEditlistTable, kEditlist,
        kComponentTable, kComponent, kPlaylist, kKindCount
    };

private:
    void startIndexFile(const xercesc::Attributes& attributes);
    void startClipTable(const xercesc::Attributes& attributes);
    void startClip(const xercesc::Attributes& attributes);
    void startVideo(const xercesc::Attributes& attributes);
    void startAudio(const xercesc::Attributes& attributes);
    void startSubStream(const xercesc::Attributes& attributes);
    void startMeta(const xercesc::Attributes& attributes);
    void startRtmeta(const xercesc::Attributes& attributes);
    void startEditlistTable(const xercesc::Attributes& attributes);
    void startEditlist(const xercesc::Attributes& attributes);
    void startComponentTable(const xercesc::Attributes& attributes);
    void startComponent(const xercesc::Attributes& attributes);
    void startPlaylist(const xercesc::Attributes& attributes);
    void endIndexFile();
    void endClip();
    void endComponent();

    // Nesting and illegal-parent tests, then the open flag.
    void enter(Kind kind);
    // The clip, else the component whose flag is open, for an essence entry; null for none.
    std::shared_ptr<EssenceMaterialElement> openEssenceParent() const;
    // "element is not a child of Clip or Component" while no clip or component has started.
    void requireEssenceParentSeen() const;

    NestingGuard m_nesting{OSKO_ERROR_INDEX};
    std::array<bool, kKindCount> m_open{};
    bool m_clipTableSeen = false;
    bool m_editlistTableSeen = false;
    std::shared_ptr<IndexFileElement> m_root;
    std::shared_ptr<ClipTableElement> m_clipTable;
    std::shared_ptr<ClipElement> m_clip;
    std::shared_ptr<VideoElement> m_video;
    std::shared_ptr<AudioElement> m_audio;
    std::shared_ptr<SubStreamElement> m_subStream;
    std::shared_ptr<MetaElement> m_meta;
    std::shared_ptr<RtmetaElement> m_rtmeta;
    std::shared_ptr<EditlistTableElement> m_editlistTable;
    std::shared_ptr<EditlistElement> m_editlist;
    std::shared_ptr<ComponentTableElement> m_componentTable;
    std::shared_ptr<ComponentElement> m_component;
    std::shared_ptr<PlaylistElement> m_playlist;
};

} // namespace NS_INDEX
} // namespace RVXML
} // namespace OSKOCORE
