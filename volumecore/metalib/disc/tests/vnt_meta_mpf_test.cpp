// vnt_meta's mediapro kind: what it prints and writes.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Runs the vnt_meta program on a media profile and checks its printed result, the file it writes
// and its exit code. The helper reads standard output to its end, then closes the pipe to learn
// the exit status, and gives -1 if the program did not exit normally.
std::string runMpfTool(const std::string &args, int *exit) {
  const std::string command = std::string(VNT_META) + " " + args + " 2>/dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  std::string out;
  if (!pipe) return out;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  const int status = pclose(pipe);
  *exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string mpfTemp(const std::string &name) { return ::testing::TempDir() + "vnt_meta_mpf_" + name; }

TEST(VntMetaMpfTest, ReadsAndWrites) {
  const std::string in = mpfTemp("MEDIAPRO.XML");
  std::ofstream(in, std::ios::binary)
      << "<MediaProfile xmlns=\"http://xmlns.merid.com/pro/metadata/mediaprofile\" createdAt=\"2024-01-02T03:04:05Z\" "
         "version=\"1.10\"><Properties><System systemId=\"0123456789ABCDEF\" systemKind=\"X\"/></Properties>"
         "<Contents><Material uri=\"./Clip/C0001.MXF\" type=\"MXF\" fps=\"50i\" dur=\"5\"/>"
         "<Material uri=\"./Clip/C0002.MXF\" type=\"MXF\" fps=\"50i\"/></Contents></MediaProfile>";
  int exit = -1;
  const std::string out = runMpfTool("mediapro " + in + " --out " + mpfTemp("out.xml"), &exit);
  EXPECT_EQ(exit, 0);
  // Both materials are counted here, although the checks below expect just C0001.MXF in the
  // written file.
  EXPECT_NE(out.find("result=-30004 errno=4 line=1\nmaterials=2\nwritten="), std::string::npos) << out;
  std::ostringstream written;
  written << std::ifstream(mpfTemp("out.xml"), std::ios::binary).rdbuf();
  EXPECT_NE(written.str().find("version=\"1.10\""), std::string::npos);
  EXPECT_NE(written.str().find("C0001.MXF"), std::string::npos);
  EXPECT_EQ(written.str().find("C0002.MXF"), std::string::npos);
  // The file was never created, so the tool has to end with 1.
  runMpfTool("mediapro " + mpfTemp("missing.xml"), &exit);
  EXPECT_EQ(exit, 1);
}

}  // namespace
