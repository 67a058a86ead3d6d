// The nesting and namespace-declaration limits of every parse of a volume document.
#include <OSKOCOREAPI/XMLLimits.h>

#include <memory>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>

#include <OSKOCOREAPI/StdStreams.h>

namespace OSKOCORE {

// Bounds what a document can make the parser do, by element depth and by number of namespace
// declarations. The guard counts open elements, while the input source wraps the real byte stream
// in one that counts declarations before the parser sees the bytes. Both report an excess as an
// SDKException with the code given by their creator.
void NestingGuard::enter()
{
    // Tested before counting, so a refused element leaves the depth unchanged; a depth of exactly
    // kMaxElementDepth is still allowed.
    if (m_depth >= kMaxElementDepth)
        throw SDKException(__FILE__, __LINE__, m_code,
                           "elements nested deeper than " + std::to_string(kMaxElementDepth));
    ++m_depth;
}

namespace {

// Counts "xmlns" in the bytes read from the stream it owns; SDKException past the limit.
class DeclarationCountingStream : public xercesc::BinInputStream {
public:
    DeclarationCountingStream(xercesc::BinInputStream* stream, long code)
        : m_stream(stream)
        , m_code(code)
    {
    }

    XMLFilePos curPos() const override { return m_stream->curPos(); }
    const XMLCh* getContentType() const override { return m_stream->getContentType(); }

    XMLSize_t readBytes(XMLByte* buffer, XMLSize_t max) override
    {
        static const char word[] = "xmlns";
        // The reader takes its first bytes while it is being constructed, when an exception would
        // leak it: they are too few to pass the limit.
        const XMLSize_t count = m_stream->readBytes(buffer, m_reads++ == 0 && max > kFirstRead ? kFirstRead : max);
        for (XMLSize_t i = 0; i < count; ++i) {
            const XMLByte byte = buffer[i];
            // Skipping zero bytes lets the same match work on UTF-16 text, where each of these
            // letters comes with a zero byte.
            if (byte == 0)
                continue;
            // The match position is a member, so a word split between two reads is still counted.
            // The word counts wherever it occurs, in text or comments too.
            if (byte == XMLByte(word[m_matched])) {
                if (++m_matched < sizeof word - 1)
                    continue;
                m_matched = 0;
                if (++m_declarations > DeclarationLimitedInputSource::kMaxDeclarations)
                    throw SDKException(__FILE__, __LINE__, m_code,
                                       "more than " + std::to_string(DeclarationLimitedInputSource::kMaxDeclarations) +
                                           " namespace declarations");
            } else {
                // The failing byte may itself begin a word: in "xxmlns" the second x restarts the
                // match at 1.
                m_matched = byte == XMLByte(word[0]) ? 1 : 0;
            }
        }
        return count;
    }

private:
    // A word takes five bytes, so a first read of this many bytes cannot hold more words than the
    // limit.
    static constexpr XMLSize_t kFirstRead = DeclarationLimitedInputSource::kMaxDeclarations;

    std::unique_ptr<xercesc::BinInputStream> m_stream;
    long m_code;
    unsigned long m_reads = 0;
    std::size_t m_matched = 0;
    unsigned m_declarations = 0;
};

} // namespace

DeclarationLimitedInputSource::DeclarationLimitedInputSource(std::istream& stream, long code)
    : xercesc::InputSource(xercesc::XMLPlatformUtils::fgMemoryManager)
    , m_stream(&stream)
    , m_code(code)
{
}

DeclarationLimitedInputSource::DeclarationLimitedInputSource(const xercesc::InputSource& source, long code)
    : xercesc::InputSource(source.getSystemId(), xercesc::XMLPlatformUtils::fgMemoryManager)
    , m_source(&source)
    , m_code(code)
{
    // The wrapper must carry the encoding over, or the parser would not learn of one set on the
    // source.
    if (source.getEncoding())
        setEncoding(source.getEncoding());
}

DeclarationLimitedInputSource::~DeclarationLimitedInputSource() = default;

xercesc::BinInputStream* DeclarationLimitedInputSource::makeStream() const
{
    xercesc::BinInputStream* stream =
        m_source ? m_source->makeStream() : new xercesc_x::StdInputStream(*m_stream);
    // The counting stream takes ownership and starts its count at zero; a source that yields no
    // stream is passed on as null.
    return stream ? new DeclarationCountingStream(stream, m_code) : nullptr;
}

} // namespace OSKOCORE
