// libFuzzer harness of the sequential reader: any bytes end read() normally or with a std::exception.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include <klvmxf/MXFHandlers.h>
#include <nalo/NALOReaderImpl.h>

namespace {

// Asks for every element, so that every value is gathered.
class Taker : public MXFGCEssenceHandler {
public:
    bool wantsEssence(KLVKey const&, unsigned long long, unsigned char*&) override { return true; }
    void pictureElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void soundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void compoundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void changeBERLengthForm(unsigned char) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto stream = std::make_shared<std::istringstream>(std::string(reinterpret_cast<char const*>(data), size));
    std::shared_ptr<NALOReaderImpl> reader = createNALOReader(stream, NALOValidationMode::DEFAULT);
    reader->setGCEssenceHandler(std::make_shared<Taker>());
    try {
        reader->read();
    } catch (std::exception const&) {
    }
    return 0;
}
