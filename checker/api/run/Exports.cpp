// The two functions libvantrel exports.
#include <string>

#include <vantrel/Vantrel.h>

#include "run/VantrelImpl.h"

extern "C" {

__attribute__((visibility("default"))) tamo::vantrel::Vantrel* createTamoVantrel(const char* options)
{
    // A null pointer cannot build a std::string, so null options become an empty one.
    return new tamo::vantrel::VantrelImpl(options ? std::string(options) : std::string());
}

__attribute__((visibility("default"))) void destroyTamoVantrel(tamo::vantrel::Vantrel* checker)
{
    // The virtual destructor releases the whole VantrelImpl; null does nothing.
    delete checker;
}

} // extern "C"
