// Standard-library streams as Xerces-C byte streams and input sources.
#pragma once

#include <istream>
#include <ostream>

#include <xercesc/framework/BinOutputStream.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>

namespace xercesc_x {

class StdOutputStream : public xercesc::BinOutputStream {
public:
    explicit StdOutputStream(std::ostream& stream);
    ~StdOutputStream() override;
    // tellp; XMLFilePos(-1) once the stream has failed.
    XMLFilePos curPos() const override;
    // Writes and flushes, every call; the stream's state is not checked.
    void writeBytes(const XMLByte* bytes, XMLSize_t count) override;

private:
    std::ostream& m_stream;
};

class StdInputStream : public xercesc::BinInputStream {
public:
    explicit StdInputStream(std::istream& stream);
    ~StdInputStream() override;
    // tellg; XMLFilePos(-1) once the stream has failed (as after reading past its end).
    XMLFilePos curPos() const override;
    // The number of bytes read, 0 at the end.
    XMLSize_t readBytes(XMLByte* buffer, XMLSize_t max) override;
    const XMLCh* getContentType() const override; // none

private:
    std::istream& m_stream;
};

class StdInputSource : public xercesc::InputSource {
public:
    explicit StdInputSource(std::istream& stream);
    ~StdInputSource() override;
    // A new StdInputStream over the same stream, not rewound, owned by the caller (the parser).
    xercesc::BinInputStream* makeStream() const override;

private:
    std::istream& m_stream;
};

} // namespace xercesc_x
