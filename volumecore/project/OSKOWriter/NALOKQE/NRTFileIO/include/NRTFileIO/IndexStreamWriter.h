// The volume index INDEX.XML as the writer side keeps it: loaded from a volume folder, its clip,
// edit-list and component tables changed in memory, read back into Index::IndexData, stored into
// the writer's file buffer, and checked against a volume's recording parameters. Without a volume
// path (the simulated ingest) load(), addClip and store() succeed without acting.
#pragma once

#include <cstdint>
#include <string>

#include <NRTFileIO/EditlistMasterMetadata.h>
#include <NRTFileIO/IndexData.h>
#include <NRTFileIO/MasterMetadataSnapshot.h>
#include <OSKOWriter/ClipParam.h>

#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/StreamWriterFacade.h>
#include <NRTFileIO/XMLImpl.h>

class IndexFile;

namespace MasterMetadata {
class NALOKQEMasterMetadataEx;
}
class ComponentMasterMetadataEx;

class IndexStreamWriterImpl : public NRTMetaStreamWriterImpl, public XMLImpl {
public:
    IndexStreamWriterImpl();
    ~IndexStreamWriterImpl() override;

    virtual KQE_RESULT store();
    virtual void destroy(unsigned int& code);

    // Parses the index bytes as the document ("INDEX.XML").
    [[nodiscard]] KQE_RESULT load(const IndexFile* file);
    // The index bytes through the index library and the recording rules; builds no document.
    // `osko23` is the compatibility mode; clipLimit the most clips the index may list (0: the limit
    // the process has set).
    [[nodiscard]] KQE_RESULT loadAndCheck(const IndexFile* file, const Volume_Param& param, bool osko23,
                                          bool& hasComponents, std::string& kestoId, std::int32_t clipLimit = 0);

    [[nodiscard]] KQE_RESULT addClip(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata);
    [[nodiscard]] KQE_RESULT addClip(const StructNALOKQEMasterMetadataEx& snapshot);
    [[nodiscard]] KQE_RESULT updateClip(const wchar_t* clipId, const Index::Clip& clip);
    [[nodiscard]] KQE_RESULT deleteClip(const wchar_t* clipId);
    // The entry's file and meta file are made from the edit list's id.
    [[nodiscard]] KQE_RESULT addEditlist(const Editlist::EditlistMasterMetadata& editlist);
    [[nodiscard]] KQE_RESULT updateEditlist(const wchar_t* editlistId, const Index::Editlist& editlist);
    [[nodiscard]] KQE_RESULT deleteEditlist(const wchar_t* editlistId);
    // A missing componentTable is created (path "/KESTO/CMPTR/").
    [[nodiscard]] KQE_RESULT addComponent(const ComponentMasterMetadataEx& component);
    [[nodiscard]] KQE_RESULT addComponent(const StructComponentMasterMetadataExIndex& snapshot);
    [[nodiscard]] KQE_RESULT updateComponent(const wchar_t* componentId, const Index::Component& component);
    // The componentTable goes with its last component.
    [[nodiscard]] KQE_RESULT deleteComponent(const wchar_t* componentId);
    // The whole document read again; null (code in `result`) without a document or on a binding error.
    Index::IndexData* getIndexData(unsigned int& result);

private:
    Index::IndexData m_indexData{};
};

class IndexStreamWriter : public StreamWriterFacade<IndexStreamWriterImpl, STREAM_WRITER_INDEX> {
public:
    // On a volume: serialises the document into the file buffer. Otherwise returns 0 without acting.
    KQE_RESULT store() override;

    // On a volume: the provider's INDEX.XML, else INDEX.BUP. Otherwise returns 0 without acting.
    [[nodiscard]] KQE_RESULT load();
    // The index of the volume whose KESTO folder is `kestoPath` (INDEX.XML, else INDEX.BUP);
    // 0x83000001 when neither can be read. A null or empty path names no volume: 0x83000001, and
    // no file is touched.
    [[nodiscard]] KQE_RESULT load(const wchar_t* kestoPath);
    // The folder's index checked by the index library and the mixed-recording rules (the
    // compatibility mode is that of the folder's volume); `kestoId` is the index's when the library
    // read it; clipLimit as for the implementation's.
    [[nodiscard]] KQE_RESULT loadAndCheck(const wchar_t* kestoPath, const Volume_Param& param, bool& hasComponents,
                                          std::string& kestoId, std::int32_t clipLimit = 0);
    // On a volume: appends the clip's entry. Otherwise returns 0 without acting.
    [[nodiscard]] KQE_RESULT addClip(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata);
    [[nodiscard]] KQE_RESULT updateClip(const wchar_t* clipId, const Index::Clip& clip);
    [[nodiscard]] KQE_RESULT deleteClip(const wchar_t* clipId);
    [[nodiscard]] KQE_RESULT addEditlist(const Editlist::EditlistMasterMetadata& editlist);
    [[nodiscard]] KQE_RESULT updateEditlist(const wchar_t* editlistId, const Index::Editlist& editlist);
    [[nodiscard]] KQE_RESULT deleteEditlist(const wchar_t* editlistId);
    [[nodiscard]] KQE_RESULT addComponent(const ComponentMasterMetadataEx& component);
    [[nodiscard]] KQE_RESULT updateComponent(const wchar_t* componentId, const Index::Component& component);
    [[nodiscard]] KQE_RESULT deleteComponent(const wchar_t* componentId);
    Index::IndexData* getIndexData();

private:
    // A provider with a volume path.
    bool onVolume() const;
};
