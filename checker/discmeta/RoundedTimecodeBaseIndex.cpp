/*
 * Maps the rounded timecode bases 30, 25 and 24 to the indices 0, 1 and 2, throwing on others.
 */
#include <discmeta/RoundedTimecodeBaseIndex.h>

#include <util/assertion.h>

unsigned roundedTimecodeBaseIndex(unsigned roundedBase)
{
    switch (roundedBase) {
    case 30:
        return 0;
    case 25:
        return 1;
    case 24:
        return 2;
    default:
        throw util::assertion_failure("valid rounded timecode base");
    }
}
