// PicturePointerProcessor: the picture table of a long-GOP clip.
#include <Reader/PicturePointer.h>

namespace OSKOCORE {
namespace NS_ClipReader {

PicturePointerProcessor::~PicturePointerProcessor() = default;

std::shared_ptr<PicturePointerProcessor> PicturePointerProcessor::create(std::shared_ptr<std::istream> stream)
{
    std::shared_ptr<PicturePointerProcessor> processor(new PicturePointerProcessor);
    processor->parseElements(std::move(stream));
    return processor;
}

std::uint32_t PicturePointerProcessor::getMaxGop() const
{
    return static_cast<std::uint32_t>(m_maxGop);
}
std::uint32_t PicturePointerProcessor::getBPictureCount() const
{
    return static_cast<std::uint32_t>(m_bPictureCount);
}
std::uint32_t PicturePointerProcessor::getNumberOfFrames() const
{
    return static_cast<std::uint32_t>(m_pictureTable.size());
}
const PictureTableElement& PicturePointerProcessor::getPictureTable(unsigned int index) const
{
    return m_pictureTable[index];
}
const std::vector<PictureTableElement>& PicturePointerProcessor::getPictureTableArray() const
{
    return m_pictureTable;
}
void PicturePointerProcessor::parseElements(std::shared_ptr<std::istream>) { }

} // namespace NS_ClipReader
} // namespace OSKOCORE
