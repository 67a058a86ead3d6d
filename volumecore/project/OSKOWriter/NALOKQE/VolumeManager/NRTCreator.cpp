/*
 * Sets up the stream writers of one update over a single provider and takes them down in a fixed
 * order. createStreamWriter obtains the provider for an object and creates the writers picked by
 * flags; callers then load or parse, change and store through them, and flush sends the outcome
 * through the provider. A creator serves one update: once it has a provider, a further
 * createStreamWriter is refused.
 */
#include "VolumeManager/NRTCreator.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <NALOKQE/EditListTableInfo.h>
#include <NALOKQE/OEditList.h>
#include <NRTFileIO/AliasStreamWriter.h>
#include <NRTFileIO/ClipInfoStreamWriter.h>
#include <NRTFileIO/ClipNRTMetaStreamWriter.h>
#include <NRTFileIO/DiscInfoStreamWriter.h>
#include <NRTFileIO/DiscMetaStreamWriter.h>
#include <NRTFileIO/EditlistNRTMetaStreamWriter.h>
#include <NRTFileIO/EditlistStreamWriter.h>
#include <NRTFileIO/GeneralMetaStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>

#include "VolumeManager/VolumeManagerImpl.h"

void NRTDestroyer::destroyAll()
{
    for (const std::shared_ptr<NRTMetaStreamWriter>& writer : m_writers)
        writer->destroy();
    // With the list emptied, a second call finds nothing to destroy.
    m_writers.clear();
}

NRTCreator::NRTCreator(VolumeManagerImpl& manager) : m_manager(manager) {}

NRTCreator::~NRTCreator()
{
    // These slots share their writers with m_destroyer, so the resets end no writer: each lives on
    // until destroyAll has called its destroy().
    m_index.reset();
    m_clipInfo.reset();
    m_alias.reset();
    m_clipNrtMeta.reset();
    m_editlist.reset();
    m_editlistNrtMeta.reset();
    m_discMeta.reset();
    m_discInfo.reset();
    m_generalMeta.reset();
    // destroy() records its errors with the provider, so the provider goes last.
    m_destroyer.destroyAll();
    // The call names no provider, so a creator that obtained none must not make it.
    if (m_provider != nullptr)
        destroyNRTMetaFileProvider();
}

template <typename W>
KQE_RESULT NRTCreator::attach(std::shared_ptr<W>& slot)
{
    auto writer = std::make_shared<W>();
    const KQE_RESULT result = writer->create(*m_provider);
    // Registered before the result is looked at, so a writer whose create() failed is still
    // destroyed with the others.
    m_destroyer.add(writer);
    slot = writer;
    return result;
}

KQE_RESULT NRTCreator::createStreamWriter(std::shared_ptr<OBase> object, WriteType writeType, int flags,
                                          const std::wstring& name)
{
    m_object = std::move(object);
    if (m_provider != nullptr)
        return KQE_VM_PROVIDER_EXISTS;
    // No update starts over an unsettled one.
    if (const KQE_RESULT unsettled =
            VolumeManagerImpl::unsettledUpdate(m_manager.volumePath(), writeType == WRITE_TYPE_ALIAS))
        return unsettled;
    NRTMetaFileProviderParameter parameter;
    // A raw pointer: m_object holds the share that keeps the object alive until the destructor has
    // ended the provider.
    parameter.base = m_object.get();
    parameter.writeType = static_cast<unsigned int>(writeType);
    // At most five characters and the terminator.
    name.copy(parameter.targetId, std::min<std::size_t>(name.size(), 5));
    m_provider = createNRTMetaFileProvider(parameter);
    if (m_provider == nullptr)
        return KQE_VM_PROVIDER_EXISTS;

    // The order of creation is the order of destruction.
    const std::pair<int, std::function<KQE_RESULT()>> writers[] = {
        {NRT_WRITER_INDEX, [this] { return attach(m_index); }},
        {NRT_WRITER_ALIAS, [this] { return attach(m_alias); }},
        {NRT_WRITER_CLIP_INFO, [this] { return attach(m_clipInfo); }},
        {NRT_WRITER_EDITLIST, [this] { return attach(m_editlist); }},
        {NRT_WRITER_EDITLIST_NRT_META, [this] { return attach(m_editlistNrtMeta); }},
        {NRT_WRITER_DISC_META, [this] { return attach(m_discMeta); }},
        {NRT_WRITER_CLIP_NRT_META, [this] { return attach(m_clipNrtMeta); }},
        {NRT_WRITER_DISC_INFO, [this] { return attach(m_discInfo); }},
        {NRT_WRITER_GENERAL_META, [this] { return attach(m_generalMeta); }},
    };
    for (const auto& writer : writers) {
        // The table sets the order, not the caller: NRT_WRITER_GENERAL_META | NRT_WRITER_INDEX
        // creates the index writer first, then the general one. Slots of writers not asked for
        // stay empty.
        if ((flags & writer.first) == 0)
            continue;
        // The first failure ends the setup; writers already attached wait for the destructor.
        if (const KQE_RESULT result = writer.second())
            return result;
    }
    return 0;
}

// Each branch sets both outputs, so the caller's earlier values do not matter.
void NRTCreator::contentsModes(WriteType writeType, OBase::WriteMode& writeMode, OBase::FILE_TYPE& fileType)
{
    switch (writeType) {
    case WRITE_TYPE_DELETE_CLIP:
        writeMode = 2;
        fileType = 2;
        break;
    case WRITE_TYPE_CLIP_NRT_META:
        writeMode = 3;
        fileType = 3;
        break;
    default:
        writeMode = 1;
        fileType = 2;
        break;
    }
}

KQE_RESULT NRTCreator::createEditlist(const std::wstring& volumePath, const std::wstring& editlistId,
                                      WriteType writeType, int flags, const std::wstring& name)
{
    // Holds for every write type but the deletion and renaming of an edit list, which are told
    // apart below.
    OBase::WriteMode writeMode = 3;
    if (writeType == WRITE_TYPE_DELETE_EDITLIST)
        writeMode = 2;
    else if (writeType == WRITE_TYPE_RENAME_EDITLIST)
        writeMode = 1;
    const EditListTableInfo::NameChecker names(false);
    auto object = std::make_shared<OEditList>(volumePath, names.getStandardEditListNamefromEditlistID(editlistId), 1,
                                              writeMode, 4);
    // An object that did not open is answered with its own code before a provider is asked for, so
    // the creator can still be used.
    if (object->good() != 0)
        return object->good();
    return createStreamWriter(object, writeType, flags, name);
}

// Needs createStreamWriter to have run with NRT_WRITER_DISC_META, as the writer is used without a
// check.
KQE_RESULT NRTCreator::loadDiscMeta()
{
    // A DISCMETA.XML that does not load (or none) is not read: a new one for the index takes its
    // place, written with the update's files.
    const std::string fresh = VolumeManagerImpl::discMetaToWrite(m_manager.volumePath());
    // An empty text means no replacement is due, and the file that stands is loaded.
    if (fresh.empty())
        return m_discMeta->load();
    const unsigned long length = static_cast<unsigned long>(fresh.size());
    const KQE_RESULT result = m_discMeta->parse(reinterpret_cast<const unsigned char*>(fresh.data()), length);
    // Stored at once when it parses, so the replacement does not depend on a later change by the
    // caller.
    return result != 0 ? result : m_discMeta->store();
}

KQE_RESULT NRTCreator::flush()
{
    // Without a provider and an object there is nothing to write through, and the volume is left
    // unmarked.
    if (m_provider == nullptr || !m_object)
        return KQE_VM_PROVIDER_EXISTS;
    // Set ahead of both steps below, so a failure in marking or in a half-done flush finds the
    // repair already asked for.
    m_manager.m_repairOnFailure = true;
    // The volume is marked before the provider writes; if that fails, the flush is not begun.
    if (const KQE_RESULT result = m_manager.markVolumeDirty(m_object->getRvfsCtrlVolume()))
        return result;
    return m_provider->flush();
}
