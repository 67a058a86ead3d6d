// Standard-library streams as Xerces-C byte streams.
#include <OSKOCOREAPI/StdStreams.h>

#include <xercesc/util/PlatformUtils.hpp>

namespace xercesc_x {

// Adapts standard streams to the byte-stream interfaces of Xerces-C, for output, input and as a
// parser's input source. The adapters hold references, so the wrapped stream must outlive them.
StdOutputStream::StdOutputStream(std::ostream& stream)
    : m_stream(stream)
{
}

StdOutputStream::~StdOutputStream() = default;

XMLFilePos StdOutputStream::curPos() const
{
    return static_cast<XMLFilePos>(static_cast<std::streamoff>(m_stream.tellp()));
}

void StdOutputStream::writeBytes(const XMLByte* bytes, XMLSize_t count)
{
    m_stream.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    // Flushed after each block, so the bytes do not wait in the stream's own buffer.
    m_stream.flush();
}

StdInputStream::StdInputStream(std::istream& stream)
    : m_stream(stream)
{
}

StdInputStream::~StdInputStream() = default;

XMLFilePos StdInputStream::curPos() const
{
    return static_cast<XMLFilePos>(static_cast<std::streamoff>(m_stream.tellg()));
}

XMLSize_t StdInputStream::readBytes(XMLByte* buffer, XMLSize_t max)
{
    m_stream.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(max));
    // The last block may be shorter than max; at the end of the data the count is 0, which
    // Xerces-C takes as the end of input.
    return static_cast<XMLSize_t>(m_stream.gcount());
}

const XMLCh* StdInputStream::getContentType() const
{
    return nullptr;
}

StdInputSource::StdInputSource(std::istream& stream)
    : xercesc::InputSource(xercesc::XMLPlatformUtils::fgMemoryManager)
    , m_stream(stream)
{
}

StdInputSource::~StdInputSource() = default;

xercesc::BinInputStream* StdInputSource::makeStream() const
{
    // The caller owns the new object. A second call wraps the same istream and so goes on where
    // the first one stopped reading.
    return new (xercesc::XMLPlatformUtils::fgMemoryManager) StdInputStream(m_stream);
}

} // namespace xercesc_x
