#include <Volume/Osko23Mode.h>

namespace OSKOCORE {

std::atomic<char> g_mediumType{0};
std::atomic<unsigned char> g_osko23ModeFlg{0};

bool isOsko23ModeTarget()
{
    const char medium = g_mediumType.load();
    return (medium == 'S' || medium == 'W') && g_osko23ModeFlg.load() != 0;
}

} // namespace OSKOCORE
