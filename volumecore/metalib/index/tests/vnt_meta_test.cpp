// vnt_meta: what it prints, what it writes, and its exit codes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "idx_fixture.h"

namespace {

// Runs the vnt_meta program as a child process and checks its standard output, the files it writes
// and its exit code. The tests save their input under the temporary directory, pass the paths to
// runTool and compare the captured text with the expected report lines. An exit code of 1 stands
// for input that is refused or fails post-processing, 2 for a wrong command line; a parse error of
// an index is reported in the output with exit code 0.
struct ToolRun {
  int exit;
  std::string out;
};

// The arguments go to the shell as they stand, so paths in them must be free of spaces and shell
// characters. Error output is dropped and only standard output is captured.
ToolRun runTool(const std::string &args) {
  // A tool that blocks ends by the timeout (exit 124), far above the slowest run.
  const std::string command = "timeout 300 " + std::string(VNT_META) + " " + args + " 2>/dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  ToolRun result{-1, ""};
  if (!pipe) return result;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.out.append(chunk, n);
  // The pipe has been read to its end by now, so the child cannot be stuck on a full pipe while
  // pclose waits for it.
  const int status = pclose(pipe);
  // pclose gives a wait status, not the code itself. A child that did not exit normally yields -1,
  // which no expected code equals.
  result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string temp(const std::string &name) { return ::testing::TempDir() + "vnt_meta_" + name; }

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before the tool is started.
void save(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(VntMetaTest, ReadsWritesAndConverts) {
  const std::string in = temp("INDEX.XML");
  save(in, idxtest::indexXml(idxtest::clipXml(1, 2, "fps=\"59.94p\" dur=\"100\"") + idxtest::clipXml(2, 2),
                             idxtest::editListXml(1)));
  // Version 110 shows up as ver.1.10 in the namespace. The discformat result of -30001 is only
  // reported and leaves the exit code at 0.
  const ToolRun parsed = runTool("index " + in + " --out " + temp("out.xml") + " --version 110");
  EXPECT_EQ(parsed.exit, 0);
  EXPECT_NE(parsed.out.find("result=0 errno=0 line=0\nencode=0\ndiscformat=-30001\nclips=2\neditlists=1\n"
                          "components=0\nwritten="),
            std::string::npos)
      << parsed.out;
  std::ifstream written(temp("out.xml"));
  // The extra parentheses are needed: without them this line would declare a function instead of a
  // string.
  const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(":ver.1.10"), std::string::npos);
  // The duration is written as it was read, 100, although the clip runs at a frame-pair rate.
  EXPECT_NE(text.find("fps=\"59.94p\" dur=\"100\""), std::string::npos);

  const ToolRun toBin = runTool("index " + in + " --as index-bin --out " + temp("out.bin"));
  EXPECT_EQ(toBin.exit, 0);
  const ToolRun fromBin = runTool("index-bin " + temp("out.bin"));
  // The whole output is compared, so the binary form has to preserve the clip and edit-list counts
  // and may print no further lines.
  EXPECT_EQ(fromBin.out, "result=0 errno=0 line=0\nclips=2\neditlists=1\ncomponents=0\n");

  const ToolRun limited = runTool("index " + in + " --clip-limit 1");
  // Reaching the limit is no total failure: the result says so and the first clip is kept.
  EXPECT_NE(limited.out.find("result=-30005 errno=246"), std::string::npos) << limited.out;
  EXPECT_NE(limited.out.find("clips=1\n"), std::string::npos);
}

TEST(VntMetaTest, EditListAgainstAnIndex) {
  // The clip has 100 frames, and clipEnd 00:00:01:40 at 60 frames a second is 60 + 40 = 100, so
  // the item uses exactly the whole clip.
  save(temp("INDEX59.XML"), idxtest::indexXml(idxtest::clipXml(5, 2, "fps=\"59.94p\" dur=\"100\"")));
  const std::string src = "urn:smpte:umid:060A2B34010101050101" + idxtest::umidText(5);
  save(temp("E01.SMI"), "<smil umid=\"060A2B340101010501010D4313" + std::string(38, 'A') +
                            "\" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\"><body><par><ref src=\"" + src +
                            "\" clipBegin=\"smpte-60=00:00:00:00\" clipEnd=\"smpte-60=00:00:01:40\" "
                            "begin=\"smpte-60=00:00:00:00\"/></par></body></smil>");
  const ToolRun run = runTool("smil " + temp("E01.SMI") + " --index " + temp("INDEX59.XML") + " --out " + temp("out.smi"));
  EXPECT_EQ(run.exit, 0);
  EXPECT_NE(run.out.find("result=0 errno=0 line=0\nitems=1\nindex=0\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("postprocess=0\nwritten="), std::string::npos) << run.out;
  std::ifstream written(temp("out.smi"));
  const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<ref src=\"" + src + "\" clipBegin=\"smpte-60=00:00:00:00\" clipEnd=\"smpte-60=00:00:01:40\""),
            std::string::npos)
      << text;

  const ToolRun alone = runTool("smil " + temp("E01.SMI"));
  // Without an index there is no post-processing, and without an output path nothing is written,
  // so the report ends after the items.
  EXPECT_EQ(alone.out, "result=0 errno=0 line=0\nitems=1\n");

  // A source the index does not hold, an out point beyond its clip: post-processing fails, nothing
  // is written and the exit code says so.
  const std::string edl = read(temp("E01.SMI"));
  const std::string unknown = "urn:smpte:umid:060A2B34010101050101" + idxtest::umidText(6);
  // Each row changes one spot of the good document. 00:00:09:40 is 9 * 60 + 40 = 580 frames, far
  // past the 100 of the clip; the 11 is the length of the replaced time.
  const std::pair<std::string, std::string> failing[] = {
      {"unknown source", edl.substr(0, edl.find(src)) + unknown + edl.substr(edl.find(src) + src.size())},
      {"out point beyond the clip", edl.substr(0, edl.find("00:00:01:40")) + "00:00:09:40" +
                                        edl.substr(edl.find("00:00:01:40") + 11)},
  };
  for (const auto &row : failing) {
    SCOPED_TRACE(row.first);
    save(temp("bad.smi"), row.second);
    // An output file left by an earlier run would make the check for its absence fail.
    std::remove(temp("bad_out.smi").c_str());
    const ToolRun bad = runTool("smil " + temp("bad.smi") + " --index " + temp("INDEX59.XML") + " --out " +
                                temp("bad_out.smi"));
    EXPECT_EQ(bad.exit, 1);
    EXPECT_NE(bad.out.find("postprocess=-30102\n"), std::string::npos) << bad.out;
    EXPECT_EQ(bad.out.find("written="), std::string::npos) << bad.out;
    struct stat info {};
    EXPECT_NE(stat(temp("bad_out.smi").c_str(), &info), 0);
  }
  // The index option belongs to smil input, so giving it with index input is a command-line error.
  EXPECT_EQ(runTool("index " + temp("INDEX59.XML") + " --index " + temp("INDEX59.XML")).exit, 2);
}

TEST(VntMetaTest, ExitCodes) {
  EXPECT_EQ(runTool("index " + temp("missing.xml")).exit, 1);
  EXPECT_EQ(runTool("index").exit, 2);
  EXPECT_EQ(runTool("media " + temp("INDEX.XML")).exit, 2);
  EXPECT_EQ(runTool("index " + temp("INDEX.XML") + " --version x").exit, 2);
  // What is no regular file below the libraries' limit is refused before it is read: a FIFO (else
  // the tool would wait for a writer), a device, a sparse file of 2 GiB; as IN and as --index.
  const std::string fifo = temp("fifo.xml");
  // The names stay the same from run to run, and mkfifo and symlink fail on an existing path, so
  // old entries are removed first.
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = temp("zero.xml");
  std::remove(zero.c_str());
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  const std::string large = temp("large.xml");
  save(large, "<");
  // Extending the file this way stores no data. The braces make the shift run in off_t; 2 << 30 is
  // 2147483648, one more than a 32-bit int can hold.
  ASSERT_EQ(truncate(large.c_str(), off_t{2} << 30), 0);
  save(temp("cut.smi"), "<smil/>");
  for (const std::string &path : {fifo, zero, large}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(runTool("index " + path).exit, 1);
    EXPECT_EQ(runTool("smil " + temp("cut.smi") + " --index " + path).exit, 1);
  }
  std::remove(large.c_str());
  save(temp("broken.xml"), "<indexFile");
  const ToolRun broken = runTool("index " + temp("broken.xml"));
  // A file that can be read but not parsed still counts as a completed run; the failure stands in
  // the result line.
  EXPECT_EQ(broken.exit, 0);
  EXPECT_NE(broken.out.find("result=-30001 errno=1"), std::string::npos) << broken.out;
}

}  // namespace
