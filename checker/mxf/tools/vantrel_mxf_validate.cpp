// vantrel_mxf_validate [-f family] FILE...
//
// Runs the MXF file validator over each file and prints every report as the check's detailed log
// line, then "END" when the run finished or "EXCEPTION <what>" when an exception ended it. The
// family is an essence-format family number (0 when not given). Exits 0 whatever the files hold;
// 2 for a bad command line.
#include <charconv>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <messages/ValidatorHandler.h>
#include <messages/VantrelCallBack.h>

#include "mxf/MXFFileValidator.h"

namespace {

// Every report becomes its detailed line on standard output: no summaries, nothing de-duplicated.
class LinePrinter : public tamo::vantrel::ValidatorHandler {
public:
    LinePrinter() : ValidatorHandler(std::make_shared<tamo::vantrel::VantrelCallBack>(), nullptr, {}, 0) {}

    void report(util::uuid const& code, int level, std::string const& text) override
    {
        ErrorLogger::report(code, level, text);
        std::cout << tamo::vantrel::formatDetailedLine(*this, code, level, text) << '\n';
    }
};

int usage()
{
    std::cerr << "usage: vantrel_mxf_validate [-f family] FILE...\n";
    return 2;
}

void validate(std::string const& path, int family)
{
    try {
        MXFFileValidator validator{std::string()};
        validator.validate(path, family, std::make_shared<LinePrinter>());
        std::cout << "END\n";
    } catch (std::exception const& exception) {
        std::cout << "EXCEPTION " << exception.what() << '\n';
    } catch (...) {
        std::cout << "EXCEPTION unknown exception\n";
    }
    std::cout.flush();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> const arguments(argv + 1, argv + argc);
    int family = 0;
    std::size_t first = 0;
    if (!arguments.empty() && arguments[0] == "-f") {
        if (arguments.size() < 2)
            return usage();
        std::string const& value = arguments[1];
        auto const [end, error] = std::from_chars(value.data(), value.data() + value.size(), family);
        if (error != std::errc() || end != value.data() + value.size())
            return usage();
        first = 2;
    }
    if (first >= arguments.size())
        return usage();
    for (std::size_t i = first; i < arguments.size(); ++i)
        validate(arguments[i], family);
    return 0;
}
