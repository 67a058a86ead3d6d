/*
 * Lets osko23Mode take effect only for medium types 'S' and 'W'.
 */
#include <Volume/Osko23Mode.h>

namespace OSKOCORE {

bool isOsko23ModeTarget(char mediumType, bool osko23Mode)
{
    return (mediumType == 'S' || mediumType == 'W') && osko23Mode;
}

} // namespace OSKOCORE
