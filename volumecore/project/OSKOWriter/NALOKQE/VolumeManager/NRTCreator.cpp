#include "VolumeManager/NRTCreator.h"

#include "VolumeManager/VolumeManagerImpl.h"

void NRTDestroyer::destroyAll() { m_writers.clear(); }

NRTCreator::NRTCreator(VolumeManagerImpl& manager) : m_manager(manager) {}

NRTCreator::~NRTCreator() = default;

KQE_RESULT NRTCreator::createStreamWriter(std::shared_ptr<OBase> object, WriteType, int, const std::wstring&)
{
    m_object = std::move(object);
    return 0x87000001;
}

KQE_RESULT NRTCreator::createEditlist(const std::wstring&, const std::wstring&, WriteType, int, const std::wstring&)
{
    return 0x87000001;
}

KQE_RESULT NRTCreator::flush() { return 0x87000001; }

void NRTCreator::contentsModes(WriteType, OBase::WriteMode& writeMode, OBase::FILE_TYPE& fileType)
{
    writeMode = 1;
    fileType = 2;
}
