// libFuzzer harness of the atom reader: the input is read as a whole file of top-level atoms, with
// a warning handler set. A read ends in the tree or in util::assertion_failure; anything else, a
// crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include <klvmxf/ErrorHandler.h>
#include <movapi/QTRootAtomFactory.h>
#include <util/assertion.h>

namespace {

class QuietHandler : public ErrorHandler {
public:
    void setLocator(const Locator&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(const util::uuid&, const std::string&) override {}
    void error(const util::uuid&, const std::string&) override {}
    void fatalError(const util::uuid&, const std::string&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto stream = std::make_shared<std::istringstream>(
        std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    movapi::QTRootAtomFactory root;
    root.setErrorHandler(std::make_shared<QuietHandler>());
    try {
        while (stream->peek() != std::char_traits<char>::eof())
            root.readAtom(stream);
    } catch (const util::assertion_failure&) {
    }
    return 0;
}
