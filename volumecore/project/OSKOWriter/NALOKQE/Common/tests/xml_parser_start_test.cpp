// The XML parser is started once for the process and ended by none of the library's uses of it: an
// end under another thread's running call (its start and end are not safe beside other threads)
// broke that call. The parser's end is counted here as the library calls it.
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <xercesc/util/PlatformUtils.hpp>

#include <NALOKQE/TableInfoBase.h>
#include <OSKOCOREAPI/xstring.h>
#include <platform/plist.h>

namespace {

std::atomic<int> g_parserEnds{0};

#define XML_START_TEXT(x) #x
#define XML_START_NAME(x) XML_START_TEXT(x)

} // namespace

XERCES_CPP_NAMESPACE_BEGIN

void XMLPlatformUtils::Terminate()
{
    ++g_parserEnds;
    const char* const ns = XML_START_NAME(XERCES_CPP_NAMESPACE);
    const std::string name = "_ZN" + std::to_string(std::strlen(ns)) + ns + "16XMLPlatformUtils9TerminateEv";
    using End = void (*)();
    static const End end = reinterpret_cast<End>(::dlsym(RTLD_NEXT, name.c_str()));
    if (end)
        end();
}

XERCES_CPP_NAMESPACE_END

namespace {

TEST(XmlParserStart, NoUseOfTheLibraryEndsTheParser)
{
    g_parserEnds = 0;
    {
        const xercesc_x::XercesScope outer;
        const xercesc_x::XercesScope inner;
    }
    {
        const XercesInitializer xerces;
        EXPECT_TRUE(xerces.good());
    }
    EXPECT_TRUE(platform::PropertyList::parse("<plist version=\"1.0\"><dict><key>a</key><true/></dict></plist>"));
    EXPECT_EQ(g_parserEnds.load(), 0);
    EXPECT_EQ(xercesc_x::w2c(L"still"), "still");
}

} // namespace
