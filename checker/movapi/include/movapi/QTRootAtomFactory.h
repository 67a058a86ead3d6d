// The factory of the top level of a file: the only factory the rest of the system constructs.
#pragma once

#include <movapi/QTAtomFactory.h>

namespace movapi {

// No container and makes no atom; its children are tried as "moov", "mdat", "wide", "free",
// "ftyp", and anything else becomes a QTUnknownAtom. Read a file with readAtom from position 0
// until the stream's peek gives end of file.
class QTRootAtomFactory : public QTAtomFactory {
public:
    QTRootAtomFactory();
};

} // namespace movapi
