// The checker interface and the factory exported by libvantrel.
#pragma once

#include <vantrel/CheckTypes.h>

namespace tamo {
namespace vantrel {

// The order of the operations is the binary contract with callers compiled apart from the library:
// checkFile, setCallback, setLanguage, then the destructor.
class Vantrel {
public:
    // Checks one MXF file (UTF-8 path) and returns the worst level reported.
    virtual CheckResult::Enum checkFile(const char* path, const CheckOptions& options) = 0;
    // The callback is not owned; it must outlive the checks.
    virtual void setCallback(CheckCallback* callback) = 0;
    // Locale name such as "en_US" or "ja_JP"; chooses the language of the texts.
    virtual void setLanguage(const char* localeName) = 0;
    virtual ~Vantrel() = default;
};

} // namespace vantrel
} // namespace tamo

extern "C" {
tamo::vantrel::Vantrel* createTamoVantrel(const char* options);
void destroyTamoVantrel(tamo::vantrel::Vantrel* checker);
}
