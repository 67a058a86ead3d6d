// The factory of the top level of a file.
#include <movapi/QTRootAtomFactory.h>

#include <movapi/MovieAtoms.h>

namespace movapi {

QTRootAtomFactory::QTRootAtomFactory()
{
    addChildFactory(std::make_shared<QTUnknownAtomFactory>());
    addChildFactory(std::make_shared<FileTypeCompatibilityAtomFactory>());
    addChildFactory(std::make_shared<FreeSpaceAtomFactory>());
    addChildFactory(std::make_shared<ReservedSpaceAtomFactory>());
    addChildFactory(std::make_shared<MovieDataAtomFactory>());
    addChildFactory(std::make_shared<MovieAtomFactory>());
}

} // namespace movapi
