// rtf_streaming_test.cpp - the RTF written into its file as the input is
// read: the same document as in memory, the font table in the room kept for
// it, and memory that stays the same whatever the file's length.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tiskalo/engine/rtf/tests/rtf_tools.h"

namespace tiskalo::test {
namespace {

// The RTF of the file `input` written into `output` through the job's output file.
int WriteRtfFile(const std::string& input, const std::string& output) {
  CPrinting job;
  job.m_bSilent = 1;
  if (!job.m_fileIn.OpenRead(input, false) || !job.m_fileOut.OpenWrite(output)) return 0;
  PrescanDeviceCommands(job);
  const int written = WriteRtf(job, LetterCaps());
  job.m_fileOut.Close();
  return written;
}

std::string FacesInput(int rounds) {
  std::string input;
  for (int round = 0; round < rounds; ++round)
    for (int k = 0; k <= 16; ++k)
      input += "\x1bk" + std::string(1, static_cast<char>(k)) + "Lice " + std::to_string(k) + "\r\n";
  return input;
}

TEST(RtfStreaming, FileHoldsTheDocumentWithTheFontTableInItsRoom) {
  const std::string longLine(1500000, 'B');  // more than a paragraph held in memory
  const struct {
    const char* name;
    std::string input;
    bool roomLeft;  // the table leaves room over (line ends before the colour table)
  } cases[] = {
      {"one face", "\x1b@Racun br. 18\r\nIznos 10,00\r\n\x0c", true},
      {"seventeen faces: the room widened", FacesInput(3), false},
      {"a long first line of a page", "Prva\r\n\x0c" + longLine + "\r\nKraj\r\n", true},
      {"a long line of backspaces turning the page",
       "Prva\r\n\x0c\x1boL" + std::string(20000, '\b') + "x\r\n" + FacesInput(1), false},
  };
  PdfTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPrinting job;
    const std::string inMemory = RenderRtf(job, dir, c.input);
    ASSERT_EQ(WriteRtfFile(dir.Path("job.prn"), dir.Path("job.rtf")), 1);
    const std::string written = ReadFile(dir.Path("job.rtf"));
    EXPECT_TRUE(written == inMemory) << "sizes " << written.size() << " and " << inMemory.size();
    EXPECT_TRUE(BracesBalanced(written));

    const std::string start = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff2{\\fonttbl{\\f2\\fcharset";
    ASSERT_EQ(written.rfind(start, 0), 0u);
    const auto tableEnd = written.find(";}}");
    const auto colours = written.find("{\\colortbl");
    ASSERT_LT(tableEnd, colours);
    const std::string room = written.substr(tableEnd + 3, colours - tableEnd - 3);
    EXPECT_EQ(room, std::string(room.size(), '\n')) << "the room is no text";
    EXPECT_EQ(!room.empty(), c.roomLeft);
    if (c.input.size() > longLine.size()) {
      EXPECT_NE(written.find("\\page " + longLine.substr(0, 10)), std::string::npos);
    }
  }
}

// Peak memory of a child process writing the RTF of `input`, in kB.
long PeakKbWriting(const PdfTempDir& dir, const std::string& input) {
  const std::string in = dir.Write("peak.prn", input);
  const pid_t pid = ::fork();
  if (pid == 0) _exit(WriteRtfFile(in, dir.Path("peak.rtf")) == 1 ? 0 : 1);
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return usage.ru_maxrss;
}

// A long file costs no more memory than a short one: backspaces on one line
// (boxes of some 460 bytes each) and many short lines changing their face
// alike.
TEST(RtfStreaming, MemoryStaysTheSameWhateverTheFilesLength) {
  PdfTempDir dir;
  std::string report;
  for (int line = 0; line < 40; ++line)
    report += "\x1b" "EArtikl " + std::to_string(line) + "\x1b" "F\x1bk\x05  kom 1\x1bk" + std::string(1, '\0') +
              "  cijena 10,00 \xC4\xC4\xC4\r\n";
  const long shortPeak = PeakKbWriting(dir, report + std::string(100, '\b'));

  std::string longFile;
  for (int copy = 0; copy < 2500; ++copy) longFile += report;  // 100,000 lines
  longFile += std::string(120000, '\b');                       // one line of 55 MB in the RTF
  const long longPeak = PeakKbWriting(dir, longFile);
  ASSERT_GT(shortPeak, 0);
  ASSERT_GT(longPeak, 0);
  EXPECT_GT(std::filesystem::file_size(dir.Path("peak.rtf")), 60u << 20);
  EXPECT_LT(longPeak - shortPeak, 16 * 1024) << "short " << shortPeak << " kB, long " << longPeak << " kB";
}

}  // namespace
}  // namespace tiskalo::test
