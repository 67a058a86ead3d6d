// Opening files of the virtual tree and their attributes.
#include <Volume/FileStructureManager.h>
