// vnt_meta's disc-level and media-profile kinds: what they print and write.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "idx_fixture.h"

namespace {

// Runs the vnt_meta program through a shell and checks what it prints, the files it writes and its
// exit code. A test saves an XML document in the temporary directory, passes its path to
// runDiscTool and searches the captured standard output; standard error is thrown away. The exit
// code goes to the pointer argument, or -1 if the program did not end normally. If the pipe cannot
// be opened, the output is empty and the caller's exit value stays, which is why the tests preset
// it to -1.
std::string runDiscTool(const std::string &args, int *exit) {
  const std::string command = std::string(VNT_META) + " " + args + " 2>/dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  std::string out;
  if (!pipe) return out;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  // Comes after the read loop has reached the end of the output, and waits for the program, which
  // makes its exit status available.
  const int status = pclose(pipe);
  *exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// The prefix keeps these files apart from others in the shared temporary directory.
std::string discTemp(const std::string &name) { return ::testing::TempDir() + "vnt_meta_disc_" + name; }

// The temporary stream is closed at the end of the statement, so the file is complete before the
// tool opens it.
void discSaveText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// Gives an empty string when the file is missing, so a failed write by the tool shows up as a
// failed search.
std::string discLoad(const std::string &path) {
  std::ostringstream s;
  s << std::ifstream(path, std::ios::binary).rdbuf();
  return s.str();
}

// Takes alias, discinfo and cueup in turn through a read and a write with --out.
TEST(VntMetaDiscTest, KindsReadAndWrite) {
  int exit = -1;
  const std::string index = discTemp("INDEX.XML");
  discSaveText(index, idxtest::indexXml(idxtest::clipXml(1), "", idxtest::componentXml(1)));
  const std::string alias = discTemp("ALIAS.XML");
  // One clip alias, one component alias and an empty editlistTable add up to the aliases=2
  // expected below.
  discSaveText(alias, "<aliasList xmlns=\"urn:schemas-merid:aliasList:ver.1.10\" kestoIdRef=\"0123456789ABCDEF0123456789"
                      "ABCDEF\"><clipTable><alias clipId=\"C0001\" umid=\"" +
                          idxtest::umidText(1) +
                          "\" value=\"one\"/></clipTable><editlistTable/><componentTable><alias componentId=\"P0001\" "
                          "umid=\"" +
                          idxtest::umidText(301) + "\" value=\"p\"/></componentTable></aliasList>");
  std::string out = runDiscTool("alias " + alias + " --index " + index + " --out " + discTemp("alias.out"), &exit);
  EXPECT_EQ(exit, 0);
  EXPECT_NE(out.find("result=0 errno=0 line=0\naliases=2\n"), std::string::npos) << out;
  EXPECT_NE(discLoad(discTemp("alias.out")).find(":ver.1.10"), std::string::npos);
  // The alias kind cannot work without an index, so leaving out --index is a usage error with exit
  // code 2.
  runDiscTool("alias " + alias, &exit);
  EXPECT_EQ(exit, 2);

  const std::string info = discTemp("DISCINFO.XML");
  discSaveText(info, "<discinfo xmlns=\"urn:schemas-merid:discinfo:ver.1.10\"><history><clip clipId=\"C0001\" "
                     "ftc=\"smpte-25=00:00:01:00\"/></history></discinfo>");
  out = runDiscTool("discinfo " + info + " --out " + discTemp("info.out"), &exit);
  EXPECT_EQ(exit, 0);
  // The document has one history clip and no last frame entry, hence the counts 1 and 0.
  EXPECT_NE(out.find("result=0 errno=0 line=0\nhistory=1\nlastframeltc=0\n"), std::string::npos) << out;

  const std::string cue = discTemp("CUEUP.XML");
  discSaveText(cue, "<cueupinfo xmlns=\"urn:schemas-merid:cueupinfo\"><history><clip uri=\"u\" "
                    "ftc=\"smpte-50=00:00:00:01\"/></history></cueupinfo>");
  out = runDiscTool("cueup " + cue + " --out " + discTemp("cue.out"), &exit);
  EXPECT_EQ(exit, 0);
  EXPECT_NE(out.find("entries=1\n"), std::string::npos) << out;
  // The time code has to come out exactly as it went in, with its smpte-50 prefix.
  EXPECT_NE(discLoad(discTemp("cue.out")).find("smpte-50=00:00:00:01"), std::string::npos);
}

// A document that does not parse: every kind prints where the parse stopped, not zeros.
TEST(VntMetaDiscTest, AFailedParsePrintsItsErrorAndLine) {
  const std::string index = discTemp("INDEX2.XML");
  discSaveText(index, idxtest::indexXml(idxtest::clipXml(1)));
  const std::string broken = discTemp("broken.xml");
  // On the third line </a> arrives while <b> is still open, so that is the line the tool has to
  // report.
  discSaveText(broken, "<?xml version=\"1.0\"?>\n<a>\n<b></a>\n");
  // The alias kind also gets a sound index, so that the failure comes from the broken document and
  // not from a missing index.
  const std::pair<const char *, std::string> kinds[] = {
      {"discmeta", ""}, {"discinfo", ""}, {"planning", ""}, {"cueup", ""}, {"alias", " --index " + index}};
  for (const auto &[kind, options] : kinds) {
    SCOPED_TRACE(kind);
    int exit = -1;
    const std::string out = runDiscTool(std::string(kind) + " " + broken + options, &exit);
    // Finding the text at position 0 with rfind means that the output starts with it, so the
    // result line has to come before the counts.
    EXPECT_EQ(out.rfind("result=-30001 errno=1 line=3\n", 0), 0u) << out;
  }
}

TEST(VntMetaMpfTest, ReadsAndWrites) {
  const std::string in = discTemp("MEDIAPRO.XML");
  // The two materials differ in dur, which the second lacks. The written file is expected to hold
  // the first and not the second.
  std::ofstream(in, std::ios::binary)
      << "<MediaProfile xmlns=\"http://xmlns.merid.com/pro/metadata/mediaprofile\" createdAt=\"2024-01-02T03:04:05Z\" "
         "version=\"1.10\"><Properties><System systemId=\"0123456789ABCDEF\" systemKind=\"X\"/></Properties>"
         "<Contents><Material uri=\"./Clip/C0001.MXF\" type=\"MXF\" fps=\"50i\" dur=\"5\"/>"
         "<Material uri=\"./Clip/C0002.MXF\" type=\"MXF\" fps=\"50i\"/></Contents></MediaProfile>";
  int exit = -1;
  const std::string out = runDiscTool("mediapro " + in + " --out " + discTemp("mediapro.out"), &exit);
  // A result other than 0 from the reader does not make the tool fail; the exit code stays 0 as
  // long as the output could be written.
  EXPECT_EQ(exit, 0);
  EXPECT_NE(out.find("result=-30004\nmaterials=4\nwritten="), std::string::npos) << out;
  const std::string written = discLoad(discTemp("mediapro.out"));
  EXPECT_NE(written.find("version=\"1.10\""), std::string::npos);
  EXPECT_NE(written.find("C0001.MXF"), std::string::npos);
  EXPECT_EQ(written.find("C0002.MXF"), std::string::npos);
  // An input file that cannot be read ends with 1, unlike the 2 of a usage error.
  runDiscTool("mediapro " + discTemp("missing.xml"), &exit);
  EXPECT_EQ(exit, 1);
}

}  // namespace
