// The stream-writer set of one volume update: the process-wide metadata file provider and the
// writers the update chose, created in a fixed order and released in creation order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/ComponentTableInfo.h>
#include <NALOKQE/KQEResult.h>
#include <NALOKQE/OContents.h>

#include "VolumeManager/FolderUtil.h"
#include "VolumeManager/WriteType.h"

class AliasStreamWriter;
class ClipInfoStreamWriter;
class ClipNRTMetaStreamWriter;
class DiscInfoStreamWriter;
class DiscMetaStreamWriter;
class EditlistNRTMetaStreamWriter;
class EditlistStreamWriter;
class GeneralMetaStreamWriter;
class IndexStreamWriter;
class NRTMetaFileProvider;
class NRTMetaStreamWriter;
class OBase;
class VolumeManagerImpl;

#include "VolumeManager/VolumeManagerResult.h"

constexpr KQE_RESULT KQE_VM_PROVIDER_EXISTS = VolumeManagerResult::PROVIDER_EXISTS;

typedef OContents<ComponentTableInfo, 99, 99, 2, 1> OComponentContents;

// An existing clip or component of a volume: its id is the target id and names its folder. An id
// that is no single folder name gives the status 0x87000002.
template <typename Contents>
class OContentsItem : public Contents {
public:
    OContentsItem(const std::wstring& volumePath, const std::wstring& id, _OSKO_NAMING_MODE namingMode,
                  OBase::WriteMode writeMode, OBase::FILE_TYPE fileType)
        : Contents(volumePath, id, namingMode, writeMode, fileType)
    {
        if (this->good() != 0)
            return;
        if (!FolderUtil::isPlainName(id)) {
            this->setStatus(VolumeManagerResult::INVALID_NAME);
            return;
        }
        this->setTargetId(id);
        this->setTargetFolderName(id);
    }
};

// The contents object of a table kind.
template <typename Table>
struct ContentsOf;
template <>
struct ContentsOf<ClipTableInfo> {
    typedef OClip type;
};
template <>
struct ContentsOf<ComponentTableInfo> {
    typedef OComponentContents type;
};

// The writers an update created, destroyed in creation order.
class NRTDestroyer {
public:
    void add(std::shared_ptr<NRTMetaStreamWriter> writer) { m_writers.push_back(std::move(writer)); }
    const std::vector<std::shared_ptr<NRTMetaStreamWriter>>& writers() const { return m_writers; }
    // destroy() on every writer, then the list is emptied.
    void destroyAll();

private:
    std::vector<std::shared_ptr<NRTMetaStreamWriter>> m_writers;
};

class NRTCreator {
public:
    explicit NRTCreator(VolumeManagerImpl& manager);
    // Releases the writers, destroys them in creation order, then the thread's provider.
    ~NRTCreator();
    NRTCreator(const NRTCreator&) = delete;
    NRTCreator& operator=(const NRTCreator&) = delete;

    // Creates the provider (0x8700000f when one exists) and the flagged writers in the order index,
    // alias, clip information, edit list, edit-list metadata, disc meta, clip metadata, disc
    // information, user metadata; the first failing attach is returned.
    KQE_RESULT createStreamWriter(std::shared_ptr<OBase> object, WriteType writeType, int flags,
                                  const std::wstring& name);
    // A clip or component object for (volume, id) in canonical naming mode, then createStreamWriter.
    template <typename T>
    KQE_RESULT create(T& table, const std::wstring& volumePath, const std::wstring& id, WriteType writeType,
                      int flags, const std::wstring& name);
    // An edit-list object for (volume, the id's standard name), then createStreamWriter.
    KQE_RESULT createEditlist(const std::wstring& volumePath, const std::wstring& editlistId, WriteType writeType,
                              int flags, const std::wstring& name);
    // Loads DISCMETA.XML into the disc-meta writer, or, where VolumeManagerImpl::discMetaToWrite
    // gives a new one in its place, takes (and stores) that: the flush writes it.
    KQE_RESULT loadDiscMeta();
    // Marks the volume dirty, then writes every stored writer to its file.
    KQE_RESULT flush();

    std::shared_ptr<OBase> getObject() const { return m_object; }
    NRTMetaFileProvider* getProvider() const { return m_provider; }
    IndexStreamWriter* getIndex() const { return m_index.get(); }
    AliasStreamWriter* getAlias() const { return m_alias.get(); }
    ClipInfoStreamWriter* getClipInfo() const { return m_clipInfo.get(); }
    EditlistStreamWriter* getEditlist() const { return m_editlist.get(); }
    EditlistNRTMetaStreamWriter* getEditlistNRTMeta() const { return m_editlistNrtMeta.get(); }
    DiscMetaStreamWriter* getDiscMeta() const { return m_discMeta.get(); }
    ClipNRTMetaStreamWriter* getClipNRTMeta() const { return m_clipNrtMeta.get(); }
    DiscInfoStreamWriter* getDiscInfo() const { return m_discInfo.get(); }
    GeneralMetaStreamWriter* getGeneralMeta() const { return m_generalMeta.get(); }

    // Write mode and file type of a clip or component object by write type.
    static void contentsModes(WriteType writeType, OBase::WriteMode& writeMode, OBase::FILE_TYPE& fileType);

private:
    friend class VolumeManagerImpl;

    template <typename W>
    KQE_RESULT attach(std::shared_ptr<W>& slot);

    NRTDestroyer m_destroyer;
    NRTMetaFileProvider* m_provider = nullptr;
    VolumeManagerImpl& m_manager;
    std::shared_ptr<OBase> m_object;
    std::shared_ptr<IndexStreamWriter> m_index;
    std::shared_ptr<ClipInfoStreamWriter> m_clipInfo;
    std::shared_ptr<AliasStreamWriter> m_alias;
    std::shared_ptr<ClipNRTMetaStreamWriter> m_clipNrtMeta;
    std::shared_ptr<EditlistStreamWriter> m_editlist;
    std::shared_ptr<EditlistNRTMetaStreamWriter> m_editlistNrtMeta;
    std::shared_ptr<DiscMetaStreamWriter> m_discMeta;
    std::shared_ptr<DiscInfoStreamWriter> m_discInfo;
    std::shared_ptr<GeneralMetaStreamWriter> m_generalMeta;
};

template <typename T>
KQE_RESULT NRTCreator::create(T& /*table*/, const std::wstring& volumePath, const std::wstring& id,
                              WriteType writeType, int flags, const std::wstring& name)
{
    OBase::WriteMode writeMode = 1;
    OBase::FILE_TYPE fileType = 2;
    contentsModes(writeType, writeMode, fileType);
    auto object = std::make_shared<OContentsItem<typename ContentsOf<T>::type>>(volumePath, id, 1, writeMode,
                                                                                 fileType);
    if (object->good() != 0)
        return object->good();
    return createStreamWriter(object, writeType, flags, name);
}
