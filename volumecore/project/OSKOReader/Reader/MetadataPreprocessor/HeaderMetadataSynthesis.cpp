// Instance UIDs and the master-metadata source of the synthesised header
// metadata: stub.
#include <Reader/HeaderMetadataSynthesis.h>

#include <RVXML/IndexFileManager.h>

namespace OSKOCORE {
namespace NS_ClipReader {

InstanceUIDGenerator::InstanceUIDGenerator(const MXFUID& base)
    : m_base(base)
{
}
InstanceUIDGenerator::~InstanceUIDGenerator() = default;
MXFUID InstanceUIDGenerator::get(unsigned long) const
{
    return m_base;
}
void InstanceUIDGenerator::setBase(const MXFUID& base)
{
    m_base = base;
}
const MXFUID& InstanceUIDGenerator::getBase() const
{
    return m_base;
}

std::uint32_t maxInstanceUIDChannels(bool wide)
{
    return wide ? 8 : 4;
}

CommonMetadataSource::CommonMetadataSource(const std::wstring&, std::shared_ptr<RVXML::IndexFileManager>, bool) { }

} // namespace NS_ClipReader
} // namespace OSKOCORE
