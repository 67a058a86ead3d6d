// Clip gathering on temporary folder layouts.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <klvmxf/ErrorHandler.h>

#include "clip/ClipStructure.h"

namespace {

// Checks how a clip is gathered from the paths around its metadata document, without running the
// validator on the result. Tests lay out small or empty files under a TempTree, call the path
// rules or the gathering functions, and compare what comes back. Problems that do not stop the
// gathering reach a Recorder, which stores them with level 1 for a warning, 2 for an error and 3
// for a fatal error. Documents are either parsed in memory and passed as a tree or written to disk
// and passed as a path.
struct Finding {
    int level;
    std::string text;
};

// Stores findings in order of arrival and never throws, so one run can yield several. The
// identifying code is dropped; the tests match on level and text alone.
class Recorder : public ErrorHandler {
public:
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const&, std::string const& text) override { findings.push_back({1, text}); }
    void error(util::uuid const&, std::string const& text) override { findings.push_back({2, text}); }
    void fatalError(util::uuid const&, std::string const& text) override { findings.push_back({3, text}); }
    // Gives one "level:text" line per finding, so a test can compare the complete set, as in
    // "1:Non standard NRT filename", or print it on failure.
    std::string texts() const
    {
        std::string all;
        for (const auto& f : findings)
            all += std::to_string(f.level) + ":" + f.text + "\n";
        return all;
    }
    std::vector<Finding> findings;
};

// Owns a uniquely named folder and deletes it with all its contents on destruction, so paths taken
// from it must not be used after the object is gone.
class TempTree {
public:
    TempTree()
    {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal. The result points into the same array and is copied into
        // root before the array goes away.
        char pattern[] = "/tmp/vnt_clip_XXXXXX";
        root = ::mkdtemp(pattern);
    }
    ~TempTree() { std::system(("rm -rf '" + root + "'").c_str()); }
    // Creates each folder along the relative path, since mkdir makes only the last level:
    // "vol/Clip" makes root/vol and then root/vol/Clip. For a folder that exists mkdir just fails,
    // and the result is ignored, so calls may overlap. The returned path ends in '/'.
    std::string dir(const std::string& relative) const
    {
        std::string path = root;
        std::size_t start = 0;
        while (start < relative.size()) {
            std::size_t end = relative.find('/', start);
            if (end == std::string::npos)
                end = relative.size();
            path += "/" + relative.substr(start, end - start);
            ::mkdir(path.c_str(), 0755);
            // Steps over the slash; after the last component start is one past the size, which
            // ends the loop.
            start = end + 1;
        }
        return path + "/";
    }
    // Makes the parent folders first because ofstream creates none. The stream is a temporary that
    // closes at the end of its statement, so the content is written out before the path is
    // returned.
    std::string file(const std::string& relative, const std::string& content = "x") const
    {
        const std::size_t slash = relative.rfind('/');
        if (slash != std::string::npos)
            dir(relative.substr(0, slash));
        std::ofstream(root + "/" + relative) << content;
        return root + "/" + relative;
    }
    // Has no trailing slash, so paths are joined to it with a leading '/'.
    std::string root;
};

// A libxml2 tree must be released with xmlFreeDoc and not with delete.
struct DocDeleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// Parses a small document in memory, with the given elements placed after Duration. No schema is
// applied, so it can do without elements that schemaValidNrt carries. The caller owns the tree and
// must keep it alive while its raw pointer is in use.
std::unique_ptr<xmlDoc, DocDeleter> nrtDocument(const std::string& children = "")
{
    const std::string text = "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.20\" "
                             "lastUpdate=\"2024-03-01T12:00:00+09:00\"><Duration value=\"50\"/>" +
                             children + "</NonRealTimeMeta>";
    return std::unique_ptr<xmlDoc, DocDeleter>(xmlReadMemory(text.data(), int(text.size()), "nrt.xml", nullptr, 0));
}

const std::string subStream =
    "<SubStream codec=\"AVC\" subStreamUmid=\"060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899\"/>";

// The directory keeps its trailing separator, so a name can be appended to it directly. A
// separator at the very end is not the point of division: "/vol/Clip/" splits into "/vol/" and
// "Clip/". A doubled separator shrinks to one, and a path with none comes back whole from both
// functions.
TEST(ClipPaths, DirectoryAndNameRules)
{
    struct Case {
        std::string path, directory, name;
    };
    for (const Case& c : std::vector<Case>{{"/vol/Clip/C0001M01.XML", "/vol/Clip/", "C0001M01.XML"},
                                           {"/vol/Clip/", "/vol/", "Clip/"},
                                           {"a//b", "a/", "b"},
                                           {"/x", "/", "x"},
                                           {"C:\\v\\C1M01.XML", "C:\\v\\", "C1M01.XML"},
                                           {"plain", "plain", "plain"}}) {
        EXPECT_EQ(clipDirectoryOf(c.path), c.directory) << c.path;
        EXPECT_EQ(clipNameOf(c.path), c.name) << c.path;
    }
}

// The ending is the letter, two characters that read as a number, and .XML, in either case. The
// clip name in front may be empty, as in M01.XML. A sign counts as part of a number, so "+1"
// passes, while "1A" fails because both characters must be used up.
TEST(ClipPaths, StandardNrtNames)
{
    struct Case {
        std::string name;
        bool standard;
    };
    for (const Case& c : std::vector<Case>{{"C0001M01.XML", true},
                                           {"c0001m01.xml", true},
                                           {"M01.XML", true},
                                           {"C0001M+1.XML", true},
                                           {"C0001M1A.XML", false},
                                           {"C0001X01.XML", false},
                                           {"C0001M01.TXT", false},
                                           {"01.XML", false}})
        EXPECT_EQ(isStandardNrtFileName(c.name, 'M'), c.standard) << c.name;
}

// Only a whole component equal to ".." is refused, at the start, in the middle or at the end, and
// with either separator; "..x" is an ordinary name.
TEST(ClipPaths, DocumentPathsWithParentComponentsAreRefused)
{
    EXPECT_TRUE(isSafeDocumentPath("/vol/./Sub/C0001S03.MXF"));
    EXPECT_TRUE(isSafeDocumentPath("/vol/..x/a"));
    EXPECT_FALSE(isSafeDocumentPath("/vol/../etc/a.MXF"));
    EXPECT_FALSE(isSafeDocumentPath("..\\a.MXF"));
    EXPECT_FALSE(isSafeDocumentPath("/vol/Sub/.."));
}

TEST(ClipPaths, MediaProfileOneFolderUpOrTwoForClipPerFolder)
{
    TempTree tree;
    tree.dir("vol/Clip/C0001");
    tree.dir("vol/Clip/Other");
    // The profile does not exist yet at this point, so the path is returned whether or not there
    // is a file behind it.
    EXPECT_EQ(findMediaProfilePath(tree.root + "/vol/Clip/C0001M01.XML"), tree.root + "/vol/MEDIAPRO.XML");
    tree.file("vol/MEDIAPRO.XML");
    EXPECT_EQ(findMediaProfilePath(tree.root + "/vol/Clip/C0001/C0001M01.XML"), tree.root + "/vol/MEDIAPRO.XML");
    // The folder Other does not bear the clip name C0001, so the search goes up one level only and
    // ends in vol/Clip; the folder C0001 above matches and goes up two.
    EXPECT_EQ(findMediaProfilePath(tree.root + "/vol/Clip/Other/C0001M01.XML"), tree.root + "/vol/Clip/MEDIAPRO.XML");
}

// Siblings are looked for under the clip name C0001, taken from C0001M01.XML. The files are empty,
// so the storage kind has to come from their names.
TEST(ClipStructure, StorageKindFromSiblingFiles)
{
    struct Case {
        std::vector<std::string> files;
        ClipStorageKind kind;
        std::string essencePath;
    };
    // C0001.MXF wins over the C0001.SMI next to it. An edit list sets the kind but leaves the
    // essence path empty, and C0002.MXF belongs to another clip and is ignored.
    const std::vector<Case> cases{
        {{"C0001.MXF", "C0001.SMI"}, ClipStorageKind::MxfFile, "C0001.MXF"},
        {{"c0001.mp4"}, ClipStorageKind::Mp4File, "c0001.mp4"},
        {{"C0001.MOV"}, ClipStorageKind::MovFile, "C0001.MOV"},
        {{"C0001E01.SMI"}, ClipStorageKind::EditList, ""},
        {{"C0002.MXF"}, ClipStorageKind::None, ""},
    };
    for (const Case& c : cases) {
        TempTree tree;
        tree.dir("vol/Clip");
        for (const auto& f : c.files)
            tree.file("vol/Clip/" + f, "");
        Recorder recorder;
        const auto document = nrtDocument();
        auto essence = std::make_shared<ClipEssenceData>();
        merid::ClipStructure clip;
        try {
            clip = makeClipStructureFromNrtDocument(tree.root + "/vol/Clip/C0001M01.XML", document.get(), "", essence,
                                                    &recorder);
        } catch (const std::exception& e) {
            // The MP4/MOV reader is not there yet; its refusal passes through.
            EXPECT_TRUE(c.kind == ClipStorageKind::Mp4File || c.kind == ClipStorageKind::MovFile) << e.what();
            continue;
        }
        EXPECT_EQ(clip.storageKind, c.kind) << c.files.front();
        EXPECT_EQ(clip.essencePath, c.essencePath) << c.files.front();
        EXPECT_EQ(clip.clipName, "C0001");
        EXPECT_EQ(clip.parentDirectory, tree.root + "/vol/");
        // Compares the pointers: the clip must hold the very object that was passed in, not a copy
        // of its content.
        EXPECT_EQ(clip.essence, essence);
        // An empty SMI file cannot be parsed. That is reported as a finding and not thrown, so the
        // clip still comes back with its kind and names filled in.
        if (c.kind == ClipStorageKind::EditList) {
            EXPECT_NE(recorder.texts().find("cannot read SMI file - "), std::string::npos) << recorder.texts();
        }
    }
}

// A given essence path is stored without its folder and marked as given. The missing media profile
// raises no finding here.
TEST(ClipStructure, GivenEssencePathAndNonStandardName)
{
    TempTree tree;
    tree.file("vol/Clip/C0001.MXF", "");
    const auto document = nrtDocument();
    Recorder recorder;
    auto clip = makeClipStructureFromNrtDocument(tree.root + "/vol/Clip/C0001M01.XML", document.get(),
                                                 tree.root + "/vol/Clip/C0001.MXF",
                                                 std::make_shared<ClipEssenceData>(), &recorder);
    EXPECT_EQ(clip.essencePath, "C0001.MXF");
    EXPECT_TRUE(clip.essencePathGiven);
    EXPECT_EQ(clip.storageKind, ClipStorageKind::MxfFile);
    EXPECT_TRUE(recorder.findings.empty()) << recorder.texts();

    // X01 breaks the naming rule, so there is no clip name to match siblings with, and the
    // C0001.MXF in the same folder is not picked up. The null essence is accepted, and the warning
    // is the only finding.
    clip = makeClipStructureFromNrtDocument(tree.root + "/vol/Clip/C0001X01.XML", document.get(), "", nullptr,
                                            &recorder);
    EXPECT_TRUE(clip.clipName.empty());
    EXPECT_EQ(clip.storageKind, ClipStorageKind::None);
    EXPECT_EQ(recorder.texts(), "1:Non standard NRT filename\n");
}

// Builds a profile with one material, C0001.MXF, and puts the given Proxy elements inside it; an
// empty string gives a material without a proxy.
std::string mediaProfile(const std::string& proxies)
{
    return "<MediaProfile xmlns=\"http://xmlns.merid.com/pro/metadata/mediaprofile\" "
           "createdAt=\"2024-03-01T12:00:00Z\" version=\"2.30\"><Properties><System systemId=\"0011223344556677\" "
           "systemKind=\"XDS\"/></Properties><Contents><Material uri=\"./Clip/C0001.MXF\" type=\"MXF\" "
           "fps=\"25p\" dur=\"50\">" +
           proxies + "</Material></Contents></MediaProfile>";
}

// Whatever is wrong with the proxy, gathering must return normally with an empty proxy and a
// finding that gives the reason.
TEST(ClipStructure, HostileOrMissingProxyIsAWarning)
{
    struct Case {
        std::string proxyUri;
        bool makeFifo;
        std::string expected;
    };
    // The first two cases share a URI and differ only in what lies on disk. The last two also have
    // no file behind them, yet the reason expected is the URI itself and not the missing file.
    const std::vector<Case> cases{
        {"/Sub/C0001S03.MXF", false, "file missing"},
        {"/Sub/C0001S03.MXF", true, "not a regular file"},
        {"/../Sub/C0001S03.MXF", false, "'..'"},
        {"/Sub/C0001S03.MOV", false, "Unsupported proxy file type"},
    };
    for (const Case& c : cases) {
        // A fresh tree for each case keeps the FIFO of one case out of the others.
        TempTree tree;
        tree.file("vol/Clip/C0001.MXF", "");
        tree.dir("vol/Sub");
        if (c.makeFifo) {
            ASSERT_EQ(::mkfifo((tree.root + "/vol/Sub/C0001S03.MXF").c_str(), 0644), 0);
        }
        tree.file("vol/MEDIAPRO.XML",
                  mediaProfile("<Proxy uri=\"" + c.proxyUri + "\" type=\"MXF\" dur=\"50\"/>"));
        const auto document = nrtDocument(subStream);
        Recorder recorder;
        const auto clip = makeClipStructureFromNrtDocument(tree.root + "/vol/Clip/C0001M01.XML", document.get(),
                                                           tree.root + "/vol/Clip/C0001.MXF",
                                                           std::make_shared<ClipEssenceData>(), &recorder);
        EXPECT_FALSE(clip.proxy);
        EXPECT_NE(recorder.texts().find(c.expected), std::string::npos) << c.proxyUri << "\n" << recorder.texts();
    }
}

// A document that the reader's schema check accepts.
const std::string schemaValidNrt =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.20\" lastUpdate=\"2024-01-01T00:00:00Z\">"
    "<TargetMaterial umidRef=\"060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899\"/>"
    "<Duration value=\"50\"/><LtcChangeTable tcFps=\"25\">"
    "<LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>"
    "<LtcChange frameCount=\"49\" value=\"24010010\" status=\"end\"/></LtcChangeTable>"
    "<CreationDate value=\"2024-01-01T00:00:00Z\"/><SubStream codec=\"MPEG2\" numOfVideoCh=\"1\"/>"
    "</NonRealTimeMeta>\n";

// The document, media profile and proxy named as files, as a volume's clip is checked from its
// document.
TEST(ClipStructure, FromFiles)
{
    struct Case {
        const char* name;
        std::string proxy;      // relative to the volume; empty: none given
        std::string expected;   // a warning that contains this
    };
    // The profile written below lists no proxy, so the first case has none from either source. The
    // last case leads by text to the same place as the second, but is refused for its ".."
    // component.
    const std::vector<Case> cases{
        {"no proxy given", "", "1:No appropriate proxy found"},
        {"proxy missing", "Sub/C0001S03.MXF", "file missing"},
        {"proxy path with '..'", "Sub/../Sub/C0001S03.MXF", "'..'"},
    };
    for (const Case& c : cases) {
        TempTree tree;
        tree.dir("vol/Sub");
        const std::string nrtPath = tree.file("vol/Clip/C0001M01.XML", schemaValidNrt);
        const std::string profilePath = tree.file("vol/MEDIAPRO.XML", mediaProfile(""));
        Recorder recorder;
        // An empty proxy must be passed on as empty; with the folder put in front it would count
        // as a given path.
        const merid::ClipStructure clip = makeClipStructureFromFiles(
            nrtPath, profilePath, c.proxy.empty() ? "" : tree.root + "/vol/" + c.proxy, &recorder);
        EXPECT_EQ(clip.clipName, "C0001") << c.name;
        EXPECT_EQ(clip.parentDirectory, tree.root + "/vol/") << c.name;
        EXPECT_EQ(clip.nrtMeta.duration.value, 50u) << c.name;
        EXPECT_TRUE(clip.nrtMeta.subStream) << c.name;
        // This has to be an ASSERT because the next line dereferences the profile.
        ASSERT_TRUE(clip.mediaProfile) << c.name << "\n" << recorder.texts();
        EXPECT_EQ(clip.mediaProfile->materials.size(), 1u) << c.name;
        EXPECT_FALSE(clip.proxy) << c.name;
        EXPECT_NE(recorder.texts().find(c.expected), std::string::npos) << c.name << "\n" << recorder.texts();
    }
}

} // namespace
