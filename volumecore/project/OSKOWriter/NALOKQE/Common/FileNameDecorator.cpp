// Temporary names of the update protocol.
#include "NALOKQE/FileNameDecorator.h"

// Marks names with a leading ~ or $, which isTilde and isDoll recognise by the first character
// alone.
std::wstring FileNameDecorator::toNewTempName(const std::wstring& name, std::wstring extra)
{
    return L"~" + extra + name;
}

std::wstring FileNameDecorator::toDelTempName(const std::wstring& name, std::wstring extra)
{
    return L"$" + extra + name;
}

std::wstring FileNameDecorator::toUpdateTempName(const std::wstring& name)
{
    return L"$~" + name;
}

bool FileNameDecorator::isTilde(const std::wstring& name)
{
    return !name.empty() && name.front() == L'~';
}

bool FileNameDecorator::isDoll(const std::wstring& name)
{
    return !name.empty() && name.front() == L'$';
}

// Drops one character whatever it is, so $~A from toUpdateTempName takes two calls to become A.
std::wstring FileNameDecorator::deleteInitial(const std::wstring& name)
{
    return name.empty() ? name : name.substr(1);
}
